#!/usr/bin/env bash
# The terminal around a run as a shell user meets it: tmux runs an interactive shell, the shell
# runs ctlx. Ctrl-Z at the name prompt and `fg` (raw mode was lost after fg, and what was typed
# next, a shell command line, went into the image); keys typed past the end of the name (they
# reached the shell as a command line); and a terminal that cannot be drawn on (TERM=dumb or no
# TERM), which gets the transcript as a pipe does.
# Usage: job_control_test.sh CTLX MAKE_SAMPLE_IMAGE
set -u
. "$(dirname "$0")/tmux_support.sh"
"$make_sample" "$work/GAME.SMC"

# The card name that the report of GAME.SMC shows, read through a pipe.
card_name() {
  "$ctlx" "$work/GAME.SMC" | sed -n 's/^║ Card Name is : \(.\{21\}\).*/\1/p'
}

# wait_for_status: until the shell has printed a status line of its own (the command lines typed
# hold the text "STATUS=" too).
wait_for_status() {
  local _
  for _ in $(seq 1 200); do
    pane | grep -q '^STATUS=[0-9]' && return 0
    sleep 0.05
  done
  fail "the shell never showed a status"
  return 1
}

show_screen_on_failure() {
  if [ "$failures" -ne "$1" ]; then
    echo "--- screen of [$case_name]"
    pane
  fi
}

# Ctrl-Z while the name is asked for, `fg`, then the name typed and Enter: the name is what was
# typed after fg, the whole screen is there again after fg, and the terminal is sane at the end.
stop_and_go_on() {
  case_name="Ctrl-Z at the name prompt, fg, a name typed"
  local before=$failures
  start_shell_with C.UTF-8 "" "/N GAME.SMC"
  wait_for 'Input The Name' || return
  tmux -S "$socket" send-keys C-z
  wait_for 'Stopped' || return
  # The shell went on with the rest of the line: the status of a stopped job.
  wait_for_status || return
  pane | grep -q "^STATUS=$((128 + 20))" || fail "the job was not stopped by SIGTSTP: $(pane | grep '^STATUS=')"
  tmux -S "$socket" send-keys -l 'fg; echo STATUS=$?'
  tmux -S "$socket" send-keys Enter
  # The screen drawn again from a clear terminal: the shell's lines are gone, the prompt is back.
  wait_gone 'Stopped' || return
  wait_for 'Input The Name' || return
  pane | grep -q '^STATUS=[0-9]' && fail "the shell's lines were not cleared away"
  tmux -S "$socket" send-keys -l 'AFTER FG'
  tmux -S "$socket" send-keys Enter
  wait_for_status || return
  pane | grep -q '^STATUS=0' || fail "the run did not end with status 0: $(pane | grep '^STATUS=')"
  [ "$(card_name)" = "AFTER FG             " ] || fail "the card name is '$(card_name)', not what was typed after fg"
  expect_terminal_sane
  show_screen_on_failure "$before"
}

# 26 letters and a command line typed at once at the prompt: the name takes 21, and the rest is
# dropped when the run ends, never run by the shell.
keys_past_the_end() {
  case_name="keys typed past the end of the name"
  local before=$failures
  start_shell_with C.UTF-8 "" "/N GAME.SMC"
  wait_for 'Input The Name' || return
  tmux -S "$socket" send-keys -l 'ABCDEFGHIJKLMNOPQRSTUVWXYZ; echo LEAKED'
  tmux -S "$socket" send-keys Enter
  wait_for_status || return
  pane | grep -q '^STATUS=0' || fail "the run did not end with status 0: $(pane | grep '^STATUS=')"
  # The shell's next line runs only once everything before it has been read.
  tmux -S "$socket" send-keys -l 'echo NEXT-LINE'
  tmux -S "$socket" send-keys Enter
  wait_for 'NEXT-LINE' || return
  sleep 0.2
  if pane | grep -q -e 'LEAKED' -e 'command not found'; then
    fail "keys past the end reached the shell"
  fi
  [ "$(card_name)" = "ABCDEFGHIJKLMNOPQRSTU" ] || fail "the card name is '$(card_name)'"
  show_screen_on_failure "$before"
}

# No drawing, no clearing: the command line stays on the screen and the transcript follows it.
undrawable_terminal() {
  local term=$1
  case_name="TERM $term"
  local before=$failures
  SHELL_TERM=$term start_shell_with C.UTF-8 "" "GAME.SMC"
  wait_for_status || return
  pane | grep -q '^STATUS=0' || fail "the report did not end with status 0"
  pane | grep -qF "$ctlx GAME.SMC; echo STATUS=" || fail "the command line was cleared away"
  pane | grep -q '^║ Card Name is : ' || fail "no transcript of the report"
  local capture
  capture=$(tmux -S "$socket" capture-pane -p -e)
  if printf '%s' "$capture" | grep -q $'\x1b\[[0-9;]*[34][0-9]m'; then
    fail "colours were drawn"
  fi
  show_screen_on_failure "$before"
}

stop_and_go_on
keys_past_the_end
undrawable_terminal dumb
undrawable_terminal none

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "job control and terminal end checks passed"
