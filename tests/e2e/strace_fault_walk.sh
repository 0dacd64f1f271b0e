#!/usr/bin/env bash
# The outside fault walk: the built program under strace, every system call of a kind failed in
# turn. For each command (with and without old outputs) a clean run is counted first with
# `strace -c`; then for every kind of file call that the clean run makes, the 1st, 2nd, ... up to the
# counted last call of that kind fails with EIO (writes also with ENOSPC), each on a fresh copy of
# the directory. After each run:
#   - only the outputs that the command names may differ from before (the target of /C and /J,
#     the parts of /S, the source of /N); every other file, the source included, is byte-identical
#     with its mode as before, and no new file is there;
#   - each output is either as it was before the run or as the clean run leaves it;
#   - status 0 only when every output is as the clean run leaves it, and only when no write to
#     standard output or error failed; any status other than 0 or 1 is a finding;
#   - no CTLX*.TMP is left, nor any other file of the run's own (unless the failed call was its
#     own removal, and the run names it);
#   - strace saw the planned call fail (so the walk reached the counted last call), and one call
#     past the count fails nothing (so the count was the last).
# Findings are listed with the command, the call, N, the failed call as strace shows it and what
# broke. Usage: strace_fault_walk.sh CTLX MAKE_WALK_IMAGES
# WALK_JOBS sets how many runs go at once (default: twice the processors); WALK_CASES, a
# pattern, walks only the cases whose label it matches (for a quick loop by hand).
set -u

# label | arguments | standard input | the outputs the command names | old outputs are there (yes/no)
# (strace counts the calls of each thread apart: the catalog is walked where it hashes on one)
#   | a failure strace makes of every call of one kind in every run of the case (not walked itself)
cases=(
  "report|GAME.SWC|||no"
  "convert MGD to SWC|/C GAME.MGD OUT.SWC||OUT.SWC|no"
  "convert MGD to SWC over a target|/C GAME.MGD OUT.SWC||OUT.SWC|yes"
  "convert SWC to MGD|/C GAME.SWC OUT.MGD||OUT.MGD|no"
  "convert SWC to MGD over a target|/C GAME.SWC OUT.MGD||OUT.MGD|yes"
  "convert LOCK ROM|/C LOCK.MGD OUT.SWC||OUT.SWC|no"
  "convert LOCK ROM over a target|/C LOCK.MGD OUT.SWC||OUT.SWC|yes"
  "convert LOCK ROM SWC to MGD|/C LOCK.SWC OUT.MGD||OUT.MGD|no"
  "convert LOCK ROM SWC to MGD over a target|/C LOCK.SWC OUT.MGD||OUT.MGD|yes"
  "convert a set|/C PART.1 OUT.MGD||OUT.MGD|no"
  "convert a set over a target|/C PART.1 OUT.MGD||OUT.MGD|yes"
  "join|/J PART.1 OUT.SWC||OUT.SWC|no"
  "join over a target|/J PART.1 OUT.SWC||OUT.SWC|yes"
  "split|/S2 GAME.SWC OUT.1||OUT.1 OUT.2|no"
  "split over old parts|/S2 GAME.SWC OUT.1||OUT.1 OUT.2|yes"
  "split over old parts without hard links|/S2 GAME.SWC OUT.1||OUT.1 OUT.2|yes|link:error=EPERM"
  "card name from a pipe|/N GAME.SWC|NEW NAME|GAME.SWC|no"
  "plain form of a LOCK ROM image|--plain LOCK.MGD OUT.SFC||OUT.SFC|no"
  "plain form over a target|--plain LOCK.SWC OUT.SFC||OUT.SFC|yes"
  "plain form of a set|--plain PART.2 OUT.SFC||OUT.SFC|no"
  "catalog of a set and an image|--json PART.2 LOCK.MGD|||no"
)

# The kinds of call that touch files, streams or the run's own state; whichever of them a clean run
# makes is walked. The rest (memory, signals, the start of the process) are left alone.
file_calls=(openat open creat read pread64 readv preadv write pwrite64 writev pwritev lseek fstat
  newfstatat statx stat lstat close unlink unlinkat rename renameat renameat2 fchmod fchmodat fchown
  fchownat fcntl copy_file_range sendfile fallocate ftruncate fsync fdatasync getdents64 ioctl dup
  dup2 dup3 link linkat symlink symlinkat readlink readlinkat access faccessat faccessat2 chmod
  utimensat mkdir mkdirat flock fstatfs statfs pipe pipe2 splice)
# A full disk shows on the calls that write.
full_disk_calls=(write pwrite64 writev pwritev copy_file_range sendfile splice fallocate ftruncate)

listed() { # WORD LIST...: whether the word is one of the list
  local word=$1
  shift
  [[ " $* " == *" $word "* ]]
}

case_field() { # CASE_INDEX FIELD(1-6)
  local IFS='|'
  local fields
  read -r -a fields <<<"${cases[$1]}"
  printf '%s' "${fields[$(($2 - 1))]:-}"
}

# Every file of a directory as "name mode checksum", sorted (a checksum left empty where the
# file cannot be read). One stat and one cksum for the whole directory: the walk takes thousands.
snapshot() {
  (
    cd "$1" || exit
    local f names=() crc size mode name
    for f in * .[!.]*; do
      [ -e "$f" ] || [ -L "$f" ] || continue
      names+=("$f")
    done
    [ ${#names[@]} -gt 0 ] || exit 0
    local -A sums=()
    while read -r crc size name; do
      sums[$name]="$crc $size"
    done < <(cksum -- "${names[@]}" 2>/dev/null)
    while read -r mode name; do
      printf '%s %s %s\n' "$name" "$mode" "${sums[$name]-}"
    done < <(stat -c '%a %n' -- "${names[@]}")
  ) | sort
}

line_of() { # SNAPSHOT NAME: the file's line, or nothing
  awk -v n="$2" '$1 == n' <<<"$1"
}

# lines_by_name ARRAY SNAPSHOT: the snapshot's lines into the associative array, by name (what
# line_of finds, without a process per look).
# shellcheck disable=SC2034  # into refers to the caller's array
lines_by_name() {
  local -n into=$1
  local line
  while read -r line; do
    [ -n "$line" ] && into[${line%% *}]=$line
  done <<<"$2"
}

# Runs ctlx in DIRECTORY with the case's arguments and input; the rest of the words go to strace
# before the program. Status in $run_status.
run_case() {
  local index=$1 dir=$2
  shift 2
  local args input always=()
  args=$(case_field "$index" 2)
  input=$(case_field "$index" 3)
  [ -n "$(case_field "$index" 6)" ] && always=(-e inject="$(case_field "$index" 6)")
  # shellcheck disable=SC2086  # the arguments are words
  (cd "$dir" && printf '%s\n' "$input" | strace "$@" "${always[@]}" "$ctlx" $args >"$dir.out" 2>"$dir.err")
  run_status=$?
}

# The calls a run traces: the walked one, and the one the case fails throughout (strace fails only
# a call it traces).
traced() { # CASE_INDEX CALL
  local always
  always=$(case_field "$1" 6)
  printf '%s%s' "$2" "${always:+,${always%%:*}}"
}

# The first failure that the walk made of its call, as strace shows it.
injected_call() { # CALL TRACE_FILE
  grep -m1 -E "^([0-9]+ +)?$1\(.*INJECTED" "$2"
}

prepare() { # CASE_INDEX DIRECTORY
  local index=$1 dir=$2 name
  mkdir -p "$dir"
  cp -a "$images"/. "$dir"/
  printf 'not an image: a file that no run may touch\n' >"$dir/NOTES.TXT"
  if [ "$(case_field "$index" 5)" = yes ]; then
    for name in $(case_field "$index" 4); do
      printf 'an old %s that only a complete run may replace\n' "$name" >"$dir/$name"
      chmod 600 "$dir/$name"
    done
  fi
}

is_output() { # CASE_INDEX NAME
  local name
  for name in $(case_field "$1" 4); do
    [ "$name" = "$2" ] && return 0
  done
  return 1
}

# One faulty run: CASE_INDEX CALL ERROR N. Prints nothing when the run keeps the invariant, else
# one line per thing that broke, each headed by the case, the call and N.
walk_one() {
  local index=$1 call=$2 error=$3 nth=$4
  local base="$work/case$index"
  local dir="$base/run-$call-$error-$nth"
  local head
  head="$(case_field "$index" 1) | $(case_field "$index" 2) | $call $error #$nth"
  prepare "$index" "$dir"
  run_case "$index" "$dir" -f -o "$dir.trace" -e trace="$(traced "$index" "$call")" -e inject="$call:error=$error:when=$nth"
  local status=$run_status
  local before clean after
  before=$(<"$base/before")
  clean=$(<"$base/clean")
  after=$(snapshot "$dir")
  local -A was_of=() now_of=() complete_of=()
  lines_by_name was_of "$before"
  lines_by_name now_of "$after"
  lines_by_name complete_of "$clean"
  local outputs
  outputs=$(case_field "$index" 4)
  local injected
  injected=$(injected_call "$call" "$dir.trace" | cut -c1-110)
  local broke=()
  [ -n "$injected" ] || broke+=("the planned call never failed: the walk did not reach call $nth")
  case $status in
    0 | 1) ;;
    # The dynamic loader gave up before the program began: nothing of the program ran.
    127) grep -q 'error while loading shared libraries' "$dir.err" || broke+=("status $status") ;;
    *) broke+=("status $status") ;;
  esac
  local name all
  all=$(printf '%s\n%s\n' "$before" "$after" | awk 'NF {print $1}' | sort -u)
  for name in $all; do
    local was now complete
    was=${was_of[$name]-}
    now=${now_of[$name]-}
    complete=${complete_of[$name]-}
    # A file of the run's own whose removal was the call that failed cannot go; the run must
    # name it then.
    local kept=no
    if [[ -z $was && $injected == *unlink*"$name\""* ]] && grep -qF "$name: " "$dir.err"; then
      kept=yes
    fi
    case ${name^^} in
      CTLX*.TMP) [ $kept = yes ] || broke+=("$name left behind") ;;
    esac
    # shellcheck disable=SC2086  # the outputs are words
    if listed "$name" $outputs; then
      if [ "$now" != "$was" ] && [ "$now" != "$complete" ]; then
        broke+=("output $name is neither as it was nor complete (${now:-gone})")
      elif [ "$status" = 0 ] && [ "$now" != "$complete" ]; then
        broke+=("status 0 with output $name not complete (${now:-absent})")
      fi
    elif [ "$now" != "$was" ]; then
      case ${name^^} in CTLX*.TMP) continue ;; esac
      [ $kept = yes ] && continue
      if [ -z "$was" ]; then
        broke+=("a new file $name")
      else
        broke+=("$name changed (${now:-gone}), yet the command does not name it as an output")
      fi
    fi
  done
  for name in $outputs; do
    if [ "$status" = 0 ] && [ -z "${now_of[$name]-}" ]; then
      broke+=("status 0 with output $name missing")
    fi
  done
  if [ "$status" = 0 ] && grep -Eq '(^|^[0-9]+ +)write\([12],.*INJECTED' "$dir.trace"; then
    broke+=("status 0 though a write to a standard stream failed")
  fi
  if [ ${#broke[@]} -gt 0 ]; then
    local what
    for what in "${broke[@]}"; do
      printf '%s | status %s | %s | failed: %s | stderr: %s\n' "$head" "$status" "$what" "$injected" "$(head -c 150 "$dir.err" | tr '\n' ' ')"
    done
  fi
  rm -rf "$dir" "$dir.out" "$dir.err" "$dir.trace"
}

# One run past the count: CASE_INDEX CALL ERROR COUNT. Prints a line when the call after the
# counted last failed, so that the clean run made more than it counted.
past_one() {
  local index=$1 call=$2 error=$3 count=$4
  local dir="$work/case$index/past-$call"
  prepare "$index" "$dir"
  run_case "$index" "$dir" -f -o "$dir.trace" -e trace="$(traced "$index" "$call")" -e inject="$call:error=$error:when=$((count + 1))" \
    2>/dev/null
  if [ -n "$(injected_call "$call" "$dir.trace")" ]; then
    echo "FAIL [$(case_field "$index" 1)]: $call number $((count + 1)) failed: the clean run made more than $count"
  fi
}

# The clean run of a case, counted, with the directory before and after it: CASE_INDEX.
count_clean() {
  local index=$1
  local base="$work/case$index"
  prepare "$index" "$base/clean-run"
  snapshot "$base/clean-run" >"$base/before"
  run_case "$index" "$base/clean-run" -c -f -o "$base/counts"
  snapshot "$base/clean-run" >"$base/clean"
  echo "$run_status" >"$base/status"
}

case ${1:-} in
  --one | --past)
    mode=$1
    shift
    if [ "$mode" = --one ]; then walk_one "$@"; else past_one "$@"; fi
    exit 0
    ;;
esac

ctlx=$(realpath "$1")
make_images=$(realpath "$2")
self=$(realpath "$0")
if ! command -v strace >/dev/null; then
  echo "FAIL: strace is not installed: the outside fault walk needs it (the Debian package strace, in the README's set-up)"
  exit 1
fi
if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "FAIL: strace cannot trace a program here (ptrace is not permitted: $(strace -o /dev/null true 2>&1 | head -1))"
  exit 1
fi
# The runs wait on the tracer much of the time, so twice as many as there are processors.
jobs=${WALK_JOBS:-$((2 * $(nproc 2>/dev/null || echo 1)))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images="$work/images"
mkdir -p "$images"
"$make_images" "$images" || exit 1
export ctlx work images

failures=0
plan="$work/plan"
: >"$plan"
summary="$work/summary"
: >"$summary"
# The clean runs of the cases go at once, each in a directory of its own.
walked=()
for index in "${!cases[@]}"; do
  [[ $(case_field "$index" 1) =~ ${WALK_CASES:-.} ]] || continue
  walked+=("$index")
  count_clean "$index" &
done
wait
for index in "${walked[@]}"; do
  label=$(case_field "$index" 1)
  base="$work/case$index"
  run_status=$(cat "$base/status")
  if [ "$run_status" != 0 ]; then
    echo "FAIL [$label]: the clean run ended with status $run_status: $(cat "$base/clean-run.err")"
    failures=$((failures + 1))
    continue
  fi
  # The clean run itself changes only what the command names, and makes all of it.
  while read -r name; do
    if ! is_output "$index" "$name" && [ "$(line_of "$(cat "$base/before")" "$name")" != "$(line_of "$(cat "$base/clean")" "$name")" ]; then
      echo "FAIL [$label]: the clean run changed $name"
      failures=$((failures + 1))
    fi
  done < <(awk '{print $1}' "$base/before" "$base/clean" | sort -u)
  for name in $(case_field "$index" 4); do
    if [ -z "$(line_of "$(cat "$base/clean")" "$name")" ]; then
      echo "FAIL [$label]: the clean run did not make $name"
      failures=$((failures + 1))
    fi
  done
  # The summary's rows: % time, seconds, usecs/call, calls, errors (may be blank), name.
  awk '$NF != "total" && $4 ~ /^[0-9]+$/ {print $NF, $4}' "$base/counts" >"$base/calls"
  always=$(case_field "$index" 6)
  while read -r call count; do
    listed "$call" "${file_calls[@]}" || continue
    [ "$call" = "${always%%:*}" ] && continue
    errors=(EIO)
    listed "$call" "${full_disk_calls[@]}" && errors+=(ENOSPC)
    for error in "${errors[@]}"; do
      for nth in $(seq 1 "$count"); do
        echo "$index $call $error $nth" >>"$plan"
      done
      echo "$index $call $error $count" >>"$summary"
    done
  done <"$base/calls"
done

findings="$work/findings"
xargs -P "$jobs" -L 1 bash "$self" --one <"$plan" >"$findings"

# Past the count nothing fails: the count was the last call of its kind.
past="$work/past"
awk '$3 == "EIO"' "$summary" | xargs -P "$jobs" -L 1 bash "$self" --past | sort >"$past"
cat "$past"
failures=$((failures + $(wc -l <"$past")))

echo "The walk: $(wc -l <"$plan") runs, in $(df -T "$work" | awk 'NR == 2 { print $2 }')"
while read -r index call error count; do
  printf '  %-36s %-16s %-6s calls 1..%s failed in turn\n' "$(case_field "$index" 1)" "$call" "$error" "$count"
done <"$summary"
if [ -s "$findings" ]; then
  echo "Findings ($(wc -l <"$findings")):"
  sort "$findings" | sed 's/^/FAIL /'
  failures=$((failures + $(wc -l <"$findings")))
fi
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "every run kept the invariant"
