# Shared set-up of the terminal tests, sourced by them with CTLX and MAKE_SAMPLE_IMAGE as $1 and $2:
# the programs, a scratch directory, a private tmux server per case, the failure count, and a wait
# for text on the screen. Variables the tests read: ctlx, make_sample, work, sockets, socket,
# failures, case_name; paths added to extra_cleanup go with the scratch directory.
ctlx=$(realpath "$1")
make_sample=$(realpath "$2")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
# The tests' own reading of the captures counts characters, not bytes.
export LC_ALL=C.UTF-8

work=$(mktemp -d)
# A private server per case, its socket in a scratch directory of its own: a server being killed
# cannot race the next case's start, and no socket file outlives the test.
sockets=$(mktemp -d)
socket="$sockets/0"
extra_cleanup=()
cleanup() {
  local s
  for s in "$sockets"/*; do
    [ -S "$s" ] && tmux -S "$s" kill-server 2>/dev/null
  done
  rm -rf "$work" "$sockets" "${extra_cleanup[@]}"
}
trap cleanup EXIT
failures=0
case_name=""

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

pane() { tmux -S "$socket" capture-pane -p 2>/dev/null; }

# wait_for TEXT: until the pane shows the text (at most 10 seconds).
wait_for() {
  local _
  for _ in $(seq 1 200); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed '$1'"
  return 1
}
