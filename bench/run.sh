#!/usr/bin/env bash
# The conversion benchmark: times `ctlx /C` both ways (MGD to SWC and SWC to MGD), on normal and LOCK
# ROM images of 32 Mbit and 2048 Mbit (256 MiB), against `cp` of the same file and against the
# bench's own write-only floor (write-floor: the target's bytes from a hot buffer, nothing read).
# The three run in rounds, each round in another order (see time_rounds.cpp), so that the machine's drift
# reaches them alike; each is started directly (no shell, no env), its output removed before each
# run; the ratios are medians over the rounds of each round's own ratio to cp. The source must be
# in the page cache before and after. Peak resident memory is the largest of every run.
# Usage: bench/run.sh [BUILD_DIR]   (default "build"; `make bench` passes $(BUILD))
# Environment: RUNS (rounds on 32 Mbit, default 60), LARGE_RUNS (on 256 MiB, default 16),
# BENCH_DIR (where the images go, default BUILD_DIR/bench-data: give a tmpfs directory to measure
# there), KEEP=1 keeps the images, BEFORE=PROGRAM times another build of ctlx (an earlier commit's)
# in the same rounds, as a fourth command, so that a change is measured against the same drift;
# SIZES (default "32 2048") the image sizes in Mbit, JSON=0 leaves out the --json figures.
set -euo pipefail

build="${1:-build}"
runs="${RUNS:-60}"
large_runs="${LARGE_RUNS:-16}"
memory_goal_kib=3072

build="$(cd "$build" && pwd)" || { echo "bench: no build directory $1" >&2; exit 2; }
ctlx="$build/ctlx"
helpers="$build/bench"
for tool in "$ctlx" "$helpers/make-bench-image" "$helpers/time-rounds" "$helpers/write-floor"; do
    if [[ ! -x "$tool" ]]; then
        echo "bench: $tool is not built; run make bench" >&2
        exit 2
    fi
done
cp_path="$(command -v cp)"
before="${BEFORE:-}"
if [[ -n "$before" ]]; then
    before="$(cd "$(dirname "$before")" && pwd)/$(basename "$before")"
    [[ -x "$before" ]] || { echo "bench: BEFORE=$BEFORE is no program" >&2; exit 2; }
fi

work="${BENCH_DIR:-$build/bench-data}"
rm -rf "$work"
mkdir -p "$work"
cleanup() { if [[ "${KEEP:-0}" != 1 ]]; then rm -rf "$work"; fi; }
trap cleanup EXIT
cd "$work"
fs_type="$(df -T . | awk 'NR == 2 { print $2 }')"
# A conversion must be faster than cp of the same file, on every file system.
ratio_goal=1.00

# The MGD images from the maker, the SWC ones from ctlx itself (arguments are upper-cased, so the
# names are upper case).
for size in ${SIZES:-32 2048}; do
    "$helpers/make-bench-image" "N$size.MGD" "$size" normal >/dev/null
    "$helpers/make-bench-image" "L$size.MGD" "$size" lockrom >/dev/null
    "$ctlx" /C "N$size.MGD" "N$size.SWC" >/dev/null
    "$ctlx" /C "L$size.MGD" "L$size.SWC" >/dev/null
done

ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }
over() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

failed=0
rows=()
bench_row() {  # LABEL SOURCE TARGET ROUNDS
    local label=$1 source=$2 target=$3 count=$4
    local bytes out ctlx_line cp_line floor_line before_line
    # The target's size: 512 bytes of copier header more or less than the source.
    if [[ "$source" == *.MGD ]]; then bytes=$(($(stat -c %s "$source") + 512)); else bytes=$(($(stat -c %s "$source") - 512)); fi
    rm -f "$target"
    if ! "$ctlx" /C "$source" "$target" >/dev/null 2>&1 </dev/null || (($(stat -c %s "$target") != bytes)); then
        rows+=("$(printf '%-28s ctlx /C did not convert the image (status or size wrong)' "$label")")
        failed=1
        return
    fi
    rm -f "$target"
    cat "$source" >/dev/null  # into the page cache; time-rounds checks that it stays there
    local before_command=()
    if [[ -n "$before" ]]; then before_command=(-- "$before" /C "$source" "$target"); fi
    if ! out=$("$helpers/time-rounds" "$count" 3 --remove "$target" --remove CP.OUT --remove FLOOR.OUT \
        --cached "$source" -- "$ctlx" /C "$source" "$target" -- "$cp_path" "$source" CP.OUT \
        -- "$helpers/write-floor" FLOOR.OUT "$bytes" "${before_command[@]}"); then
        rows+=("$(printf '%-28s the timing failed' "$label")")
        failed=1
        return
    fi
    ctlx_line=($(sed -n 1p <<<"$out"))
    cp_line=($(sed -n 2p <<<"$out"))
    floor_line=($(sed -n 3p <<<"$out"))
    local verdict=ok
    if over "${ctlx_line[5]}" "$ratio_goal" || ((ctlx_line[4] > memory_goal_kib)); then verdict=MISSED; fi
    local before_columns=""
    if [[ -n "$before" ]]; then
        before_line=($(sed -n 4p <<<"$out"))
        before_columns="$(printf ' %9s %9s' "$(ms "${before_line[1]}")" "${before_line[5]}")"
    fi
    rows+=("$(printf '%-28s %5d %9s %9s %9s %7s %7s %9s   %-6s%s' "$label" "$count" "$(ms "${ctlx_line[1]}")" \
        "$(ms "${cp_line[1]}")" "$(ms "${floor_line[1]}")" "${ctlx_line[5]}" "${floor_line[5]}" \
        "${ctlx_line[4]} KiB" "$verdict" "$before_columns")")
}

for size in ${SIZES:-32 2048}; do
    count=$runs
    if ((size == 2048)); then count=$large_runs; fi
    name="$size Mbit"
    if ((size == 2048)); then name="256 MiB"; fi
    bench_row "$name normal, MGD to SWC" "N$size.MGD" OUT.SWC "$count"
    bench_row "$name normal, SWC to MGD" "N$size.SWC" OUT.MGD "$count"
    bench_row "$name LOCK ROM, MGD to SWC" "L$size.MGD" OUT.SWC "$count"
    bench_row "$name LOCK ROM, SWC to MGD" "L$size.SWC" OUT.MGD "$count"
done

# In a terminal the run draws the window as it goes (a frame at most every 17 ms while the copy runs)
# and makes its pauses: the opening slide alone is 40 pauses of 4 ms. A pseudo-terminal from
# script(1) stands for the user's; what it shows goes to /dev/null.
terminal_row=""
if command -v script >/dev/null; then
    if out=$("$helpers/time-rounds" "$runs" 3 --remove N32.OUT -- "$(command -v script)" -qefc \
        "$ctlx /C N32.MGD N32.OUT" /dev/null); then
        read -r _ median _ <<<"$out"
        terminal_row="$(printf '32 Mbit normal, in a terminal (pauses included): %s ms median of %d runs' \
            "$(ms "$median")" "$runs")"
    fi
fi

echo "ctlx conversion benchmark: $(nproc) CPUs, $(uname -sr), $fs_type, medians of interleaved rounds"
before_header=""
if [[ -n "$before" ]]; then before_header="$(printf ' %9s %9s' "before ms" "before/cp")"; fi
printf '%-28s %5s %9s %9s %9s %7s %7s %9s   %-6s%s\n' "image, direction" "runs" "ctlx ms" "cp ms" "floor ms" \
    "ctlx/cp" "floor/cp" "ctlx peak" "goal" "$before_header"
printf '%s\n' "${rows[@]}"
if [[ -n "$terminal_row" ]]; then echo "$terminal_row"; fi
echo "goals: ctlx /C at most ${ratio_goal} of cp's time on $fs_type; peak resident memory at most $memory_goal_kib KiB and flat"
if [[ "${JSON:-1}" != 0 ]]; then
    (cd "$OLDPWD" && "$(dirname "${BASH_SOURCE[0]}")/json.sh" "$build") || failed=1  # the --json figure
    (cd "$OLDPWD" && "$(dirname "${BASH_SOURCE[0]}")/identity.sh" "$build") || failed=1  # its hashes and lists
fi
exit "$failed"
