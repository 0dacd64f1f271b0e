# Shared set-up of the terminal tests, sourced by them with CTLX and MAKE_SAMPLE_IMAGE as $1 and $2:
# the programs, a scratch directory, a private tmux server per case, the failure count, the share
# of the cases that this run makes, and a wait for text on the screen. Variables the tests read:
# ctlx, make_sample, work, sockets, socket, failures, case_name; paths added to extra_cleanup go
# with the scratch directory.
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

# Most of a case's time is the program's own pauses, so the cases are spread over several runs of
# a test that go at once: SHARD_COUNT runs (default 1), of which this is SHARD_INDEX (from 0),
# each make every SHARD_COUNT-th case in order, so that together they make every case once and
# a new case needs no new entry. CASES, a pattern, narrows a run to the names it matches (for a
# quick loop by hand).
shard_index=${SHARD_INDEX:-0}
shard_count=${SHARD_COUNT:-1}
if ! [[ $shard_count =~ ^[1-9][0-9]*$ && $shard_index =~ ^[0-9]+$ ]] || ((shard_index >= shard_count)); then
  echo "SHARD_INDEX=$shard_index is not one of SHARD_COUNT=$shard_count shards"
  exit 1
fi
case_ordinal=0
cases_made=0

# begin_case NAME: whether the case of that name is this run's to make; it becomes case_name.
begin_case() {
  case_name=$1
  case_ordinal=$((case_ordinal + 1))
  (((case_ordinal - 1) % shard_count == shard_index)) || return 1
  [[ $case_name =~ ${CASES:-.} ]] || return 1
  cases_made=$((cases_made + 1))
}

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

# start_shell_with LANG EXTRA COMMAND: a fresh 80 x 30 terminal with a plain interactive shell in
# the locale given, extra environment words after it, and the ctlx command line typed into it,
# followed by its status. Every signal starts at its default, whatever the test runner was started
# with, as from a user's terminal. SHELL_TERM (default xterm-256color; "none": unset) is its TERM.
start_shell_with() {
  local lang=$1 extra=$2 command=$3 term_words
  case ${SHELL_TERM:-xterm-256color} in
    none) term_words="-u TERM" ;;
    *) term_words="TERM=${SHELL_TERM:-xterm-256color}" ;;
  esac
  tmux -S "$socket" kill-server 2>/dev/null
  case_count=$((${case_count:-0} + 1))
  socket="$sockets/$case_count"
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 30 -c "$work" \
    "env --default-signal -u LC_ALL -u LC_CTYPE -u NO_COLOR $term_words LANG=$lang $extra PS1='$ ' bash --norc --noprofile -i"
  tmux -S "$socket" send-keys -l "$ctlx $command; echo STATUS=\$?"
  tmux -S "$socket" send-keys Enter
}

# The process id of the ctlx that the pane's shell runs, or a failure.
ctlx_pid_in_pane() {
  local shell_pid
  shell_pid=$(tmux -S "$socket" display-message -p '#{pane_pid}')
  pgrep -P "$shell_pid" -x ctlx
}

# The cursor is shown and the terminal's echo, line editing and signals are on, as the shell that
# the pane runs sees them.
expect_terminal_sane() {
  [ "$(tmux -S "$socket" display-message -p '#{cursor_flag}')" = 1 ] || fail "the cursor was left hidden"
  tmux -S "$socket" send-keys -l 'clear; stty -a | tr " " "\n" | grep -x -e echo -e icanon -e isig; echo TTY-DONE'
  tmux -S "$socket" send-keys Enter
  wait_for 'TTY-DONE' || return 1
  local flag
  for flag in echo icanon isig; do
    pane | grep -qx "$flag" || fail "$flag is not on after the run"
  done
}

# wait_gone TEXT: until the pane no longer shows the text (at most 10 seconds).
wait_gone() {
  local _
  for _ in $(seq 1 200); do
    pane | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  fail "the screen still showed '$1'"
  return 1
}
