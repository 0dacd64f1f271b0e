#!/usr/bin/env bash
# ctlx in a real terminal: tmux runs it on a sample image, capture-pane reads the screen back.
# Usage: terminal_test.sh CTLX MAKE_SAMPLE_IMAGE
set -u
ctlx=$(realpath "$1")
make_sample=$(realpath "$2")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

work=$(mktemp -d)
trap 'for s in "$work"/*.sock; do tmux -S "$s" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
"$make_sample" "$work/GAME.SMC"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs ctlx in a fresh 80 x 30 terminal under the given locale and prints the final screen.
screen_after() {
  local lang=$1; shift
  # A server of its own for each run: restarting one on the same socket races with its exit.
  local socket="$work/$lang.sock"
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 30 -c "$work" \
    "env LANG=$lang LC_ALL= LC_CTYPE= TERM=xterm-256color $ctlx $*; echo CTLX-DONE-\$?; sleep 30"
  for _ in $(seq 1 100); do
    tmux -S "$socket" capture-pane -p 2>/dev/null | grep -q 'CTLX-DONE-' && break
    sleep 0.1
  done
  tmux -S "$socket" capture-pane -p 2>/dev/null
}

english=$(screen_after C.UTF-8 GAME.SMC)
grep -q '^╔═*╗' <<<"$english" || fail "English: no window top edge"
grep -q 'Cartolux Ver 1.61 by Brenwick' <<<"$english" || fail "English: no title"
grep -q 'Information Access 100% !!' <<<"$english" || fail "English: no report"
grep -q 'Card Name is : CTLX SAMPLE IMAGE' <<<"$english" || fail "English: no card name"
grep -q '^ *Memory Used [0-9]* K Bytes' <<<"$english" || fail "English: no memory line"
[ "$(sed -n 22p <<<"$english" | sed 's/^ *//')" = "$(grep -m1 -o 'Memory Used [0-9]* K Bytes' <<<"$english")" ] \
  || fail "English: memory line is not on row 22"
grep -q 'CTLX-DONE-0' <<<"$english" || fail "English: status was not 0"
[ "$(sed -n 23p <<<"$english" | grep -c 'CTLX-DONE-0')" = 1 ] || fail "English: the prompt is not below the screen"

chinese=$(screen_after zh_TW.UTF-8 GAME.SMC)
grep -q 'Cartolux    版本:1.61   作者:Brenwick' <<<"$chinese" || fail "Chinese: no title"
grep -q '取得檔案資訊百分率 100% !!' <<<"$chinese" || fail "Chinese: no report"
grep -q '本程式記憶體使用了 [0-9]* K Bytes' <<<"$chinese" || fail "Chinese: no memory line"
grep -q 'CTLX-DONE-0' <<<"$chinese" || fail "Chinese: status was not 0"

if [ "$failures" -ne 0 ]; then
  echo "--- English screen"; echo "$english"; echo "--- Chinese screen"; echo "$chinese"
  echo "0 passed, $failures failed"
  exit 1
fi
echo "terminal report checks passed"
