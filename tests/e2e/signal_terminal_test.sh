#!/usr/bin/env bash
# An interrupt in the middle of a conversion in a real terminal: tmux runs a shell, the shell runs
# ctlx, and once the progress bar is on the screen the pane gets Ctrl-C (or ctlx gets SIGTERM). The
# shell must then show status 128 + signal, the terminal must be usable as before (echo and line
# editing on, the cursor shown), and no temporary file may be left, an old target as it was.
# The Chinese display system makes the conversion pause at each step of the bar, so that it is
# still running when the signal comes. A second set of cases ends a conversion of a set while it
# waits at a disk prompt, with its temporary target and its work file made and the keyboard in raw
# mode, by a closed terminal (SIGHUP) or Ctrl-\ (SIGQUIT).
# Usage: signal_terminal_test.sh CTLX MAKE_SAMPLE_IMAGE (SHARD_INDEX, SHARD_COUNT and CASES pick
# the cases to make, as tmux_support.sh says).
set -u
. "$(dirname "$0")/tmux_support.sh"
"$make_sample" "$work/BIG.MGD"
cp "$work/BIG.MGD" "$work/BIG.MGD.orig"

# After the signal: the shell shows the status, the cursor is shown, the terminal's echo, line
# editing and signals are back on, and no file of the run's own is left.
expect_terminal_restored() {
  local expected=$1
  wait_for 'STATUS=' || return 1
  # The shell goes on where ctlx left the cursor: column 1 of the row below its last, over the frame.
  pane | grep -q "^STATUS=$expected\([^0-9]\|\$\)" || fail "the shell did not show STATUS=$expected: $(pane | grep STATUS=)"
  expect_terminal_sane || return 1
  if ls "$work"/CTLX*.TMP >/dev/null 2>&1; then
    fail "a file of the run's own was left: $(ls "$work")"
  fi
}

# One case: a fresh 80 x 30 terminal with a plain interactive shell, ctlx started from it, the
# signal sent once the heading is drawn. HOW is "C-c" (a key in the pane) or "TERM" (kill).
interrupt_case() {
  local how=$1 expected=$2 old_target=$3
  begin_case "$how, old target: $old_target" || return 0
  rm -f "$work"/CTLX*.TMP "$work/OUT.SMC"
  if [ "$old_target" = yes ]; then
    printf 'an old target' >"$work/OUT.SMC"
  fi
  start_shell_with zh_TW.UTF-8 "" "/C BIG.MGD OUT.SMC"
  # The heading of the conversion: 遊戲博士格式 ===> 超魔寶格式 (MGD to SWC).
  wait_for '===>' || return
  ls "$work"/CTLX*.TMP >/dev/null 2>&1 || fail "no temporary target while the bar was drawn"
  if [ "$how" = C-c ]; then
    tmux -S "$socket" send-keys C-c
  else
    local ctlx_pid
    ctlx_pid=$(ctlx_pid_in_pane) || { fail "ctlx was no longer running"; return; }
    kill -TERM "$ctlx_pid"
  fi
  expect_terminal_restored "$expected" || return
  if [ "$old_target" = yes ]; then
    [ "$(cat "$work/OUT.SMC" 2>/dev/null)" = 'an old target' ] || fail "the old target changed"
  else
    [ ! -e "$work/OUT.SMC" ] || fail "an incomplete OUT.SMC was left"
  fi
  cmp -s "$work/BIG.MGD" "$work/BIG.MGD.orig" || fail "the source changed"
  if [ "$failures" -ne 0 ]; then
    echo "--- screen of [$case_name]"
    pane
  fi
}

interrupt_case C-c 130 no
interrupt_case C-c 130 yes
interrupt_case TERM 143 no
interrupt_case TERM 143 yes

# A set on drive A: whose second part is missing: the join copies the first part into its work
# file, then asks for the disk and waits for a key.
mkdir -p "$work/floppy"
"$ctlx" /C "$work/BIG.MGD" "$work/BIG.SWC" >/dev/null
"$ctlx" /S4 "$work/BIG.SWC" "$work/floppy/PART.1" >/dev/null
rm -f "$work/floppy/PART.2" "$work/BIG.SWC"
cp "$work/floppy/PART.1" "$work/PART.1.orig"

prompt_case() {
  local how=$1 expected=$2
  begin_case "disk prompt, $how" || return 0
  rm -f "$work"/CTLX*.TMP "$work/OUT.MGD"
  printf 'an old target' >"$work/OUT.MGD"
  start_shell_with C.UTF-8 "CTLX_DRIVE_A='$work/floppy'" "/C A:PART.1 OUT.MGD"
  wait_for 'Change Disk' || return
  [ "$(ls "$work"/CTLX*.TMP 2>/dev/null | wc -l)" -eq 2 ] || fail "expected the temporary target and the work file: $(ls "$work")"
  local ctlx_pid
  ctlx_pid=$(ctlx_pid_in_pane) || { fail "ctlx was no longer running"; return; }
  if [ "$how" = quit-key ]; then
    tmux -S "$socket" send-keys -H 1c  # Ctrl-\, which the terminal turns into SIGQUIT
  else
    kill -HUP "$ctlx_pid"
  fi
  expect_terminal_restored "$expected" || return
  [ "$(cat "$work/OUT.MGD" 2>/dev/null)" = 'an old target' ] || fail "the old target changed"
  cmp -s "$work/floppy/PART.1" "$work/PART.1.orig" || fail "the first part changed"
  if [ "$failures" -ne 0 ]; then
    echo "--- screen of [$case_name]"
    pane
  fi
}

prompt_case quit-key 131
prompt_case HUP 129

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
[ "$cases_made" -gt 0 ] || { echo "no case is this run's to make (shard $shard_index of $shard_count, CASES '${CASES:-}')"; exit 1; }
echo "terminal interrupt checks passed ($cases_made cases)"
