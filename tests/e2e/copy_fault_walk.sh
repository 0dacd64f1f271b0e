#!/usr/bin/env bash
# Fails the copy's system calls from outside, one at a time: for each command that moves image
# data (/C both ways, LOCK ROM, /C of a two-part set, /S, /J) and each kind of call, the Nth call of
# that kind fails with EIO (ENOSPC for the reservation) under strace, for every N up to the last
# call of the kind in a clean run, counted first with strace -c. After every run: status 0 only when
# the directory is exactly as the clean run left it; otherwise status 1, every file as before or as
# the clean run made it, the old target as it was, and no file of the run's own (CTLX*.TMP, or
# CTLX*.OLD, the second name an old part keeps while a split replaces its set) left.
# Usage: copy_fault_walk.sh CTLX MAKE_BENCH_IMAGE [CALL ...]   (skips with status 77 when strace
# is missing). The calls walked are those named, by default every kind the runs make that touches
# their files.
set -uo pipefail

ctlx="$1"
maker="$2"
shift 2
calls=("$@")
if ((${#calls[@]} == 0)); then
    calls=(pread64 preadv pwrite64 fallocate fstatfs lseek newfstatat fstat ftruncate read write openat close rename unlink)
fi
if ! command -v strace >/dev/null || ! strace -f -e inject=getpid:error=EIO:when=1 true >/dev/null 2>&1; then
    echo "copy_fault_walk: strace with inject is not available here" >&2
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
seed="$work/seed"
mkdir -p "$seed"
(
    cd "$seed" || exit 1
    "$maker" N.MGD 4 normal >/dev/null &&
        "$maker" L.MGD 4 lockrom >/dev/null &&
        "$ctlx" /C N.MGD N.SWC >/dev/null &&
        "$ctlx" /C L.MGD L.SWC >/dev/null &&
        "$ctlx" /S2 N.SWC PART.1 >/dev/null
) || { echo "copy_fault_walk: could not make the images" >&2; exit 1; }
printf 'an old file that only a complete run may replace\n' >"$seed/OLD"

# label | words | the target that an old file stands in for
commands=(
    "MGD to SWC|/C N.MGD OUT.SWC|OUT.SWC"
    "SWC to MGD|/C N.SWC OUT.MGD|OUT.MGD"
    "LOCK ROM MGD to SWC|/C L.MGD OUT.SWC|OUT.SWC"
    "LOCK ROM SWC to MGD|/C L.SWC OUT.MGD|OUT.MGD"
    "a two-part set converted|/C PART.1 OUT.MGD|OUT.MGD"
    "split|/S2 N.SWC OUT.1|OUT.1"
    "join|/J PART.1 OUT.SWC|OUT.SWC"
)
fresh() {  # DIR: the seed images and an old file under the target's name
    rm -rf "$1"
    cp -r "$seed" "$1"
    cp "$seed/OLD" "$1/$2"
}

listing() {  # DIR: each file's name and checksum, sorted
    (cd "$1" && for f in *; do printf '%s %s\n' "$f" "$(cksum <"$f")"; done)
}

failures=0
runs=0
failed_runs=0
report=()
for entry in "${commands[@]}"; do
    IFS='|' read -r label words target <<<"$entry"
    read -r -a args <<<"$words"
    clean="$work/clean"
    fresh "$clean" "$target"
    before="$(listing "$clean")"
    counts="$work/counts"
    (cd "$clean" && strace -f -c -o "$counts" "$ctlx" "${args[@]}" >/dev/null 2>&1)
    status=$?
    if ((status != 0)); then
        echo "FAIL $label: the clean run ended with $status" >&2
        failures=$((failures + 1))
        continue
    fi
    after_clean="$(listing "$clean")"
    summary=""
    for call in "${calls[@]}"; do
        count=$(awk -v c="$call" '$NF == c { print $4 }' "$counts")
        count=${count:-0}
        if ((count == 0)); then
            continue
        fi
        error=EIO
        if [[ "$call" == fallocate ]]; then error=ENOSPC; fi
        for ((n = 1; n <= count; ++n)); do
            dir="$work/run"
            fresh "$dir" "$target"
            (cd "$dir" && strace -f -o /dev/null -e trace="$call" -e inject="$call:error=$error:when=$n" \
                "$ctlx" "${args[@]}" >"$work/out" 2>"$work/err")
            status=$?
            runs=$((runs + 1))
            if ((status != 0)); then failed_runs=$((failed_runs + 1)); fi
            now="$(listing "$dir")"
            problem=""
            if ((status == 127)) && grep -q "error while loading shared libraries" "$work/err"; then
                # The dynamic loader's own call failed before the program started.
                [[ "$now" == "$before" ]] || problem="the loader failed, yet the files changed"
            elif ((status == 0)); then
                [[ "$now" == "$after_clean" ]] || problem="status 0 but the files are not those of a clean run"
            elif ((status != 1)); then
                problem="status $status"
            else
                # A file of the run's own whose removal failed stays, and the run says so; the job
                # itself may then be done.
                left_said=0
                for own in $(ls "$dir" | grep -E '^CTLX[0-9]+\.(TMP|OLD)$'); do
                    if [[ "$call" == unlink ]] && grep -q "$own: " "$work/err"; then
                        left_said=1
                    else
                        problem="$own was left"
                    fi
                done
                while read -r name sum; do
                    [[ "$name" =~ ^CTLX[0-9]+\.(TMP|OLD)$ ]] && continue
                    grep -qxF "$name $sum" <<<"$before" || grep -qxF "$name $sum" <<<"$after_clean" ||
                        problem="$name is neither as before nor as a clean run leaves it"
                done <<<"$now"
                # A job done whose report then failed (a write or close of standard output or
                # error) ends with status 1 and leaves the clean run's files.
                report_failed=0
                if [[ "$call" == write || "$call" == close ]] && [[ "$now" == "$after_clean" ]]; then
                    report_failed=1
                fi
                if [[ "$target" != OUT.1 ]] && ((left_said == 0 && report_failed == 0)) &&
                    ! cmp -s "$dir/$target" "$seed/OLD"; then
                    problem="the old target changed"
                fi
            fi
            if [[ -n "$problem" ]]; then
                echo "FAIL $label, $call number $n ($error): $problem" >&2
                sed 's/^/    /' "$work/err" >&2
                failures=$((failures + 1))
            fi
        done
        summary+=" $call:$count"
    done
    report+=("$label:$summary")
done

printf '%s\n' "${report[@]}"
echo "copy_fault_walk: $runs runs ($failed_runs ended with status 1), $failures failures"
# A walk in which no injected failure took effect has tested nothing.
if ((failed_runs == 0)); then
    echo "FAIL no injected call failed a run: strace did not inject" >&2
    failures=$((failures + 1))
fi
((failures == 0))
