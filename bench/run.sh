#!/usr/bin/env bash
# The conversion benchmark: times `ctlx /C` on a 32 Mbit normal and a 32 Mbit LOCK ROM image against
# `cp` of the same file in the same run (interleaved, median of RUNS runs each), then converts a
# 256 MiB image and reads the peak resident memory of each conversion, to show that it stays flat.
# Usage: bench/run.sh [BUILD_DIR]   (default "build"; `make bench` passes $(BUILD))
# Environment: RUNS (default 9, at least 7), LARGE_RUNS (default 3), KEEP=1 keeps the images.
set -euo pipefail

build="${1:-build}"
runs="${RUNS:-9}"
large_runs="${LARGE_RUNS:-3}"
ratio_goal="1.50"
memory_goal_kib=$((8 * 1024))

if ((runs < 7)); then
    echo "bench: RUNS must be at least 7" >&2
    exit 2
fi
build="$(cd "$build" && pwd)" || { echo "bench: no build directory $1" >&2; exit 2; }
ctlx="$build/ctlx"
if [[ ! -x "$ctlx" ]]; then
    echo "bench: $ctlx is not built; run make build first" >&2
    exit 2
fi

work="$build/bench-data"
rm -rf "$work"
mkdir -p "$work"
cleanup() { if [[ "${KEEP:-0}" != 1 ]]; then rm -rf "$work"; fi; }
trap cleanup EXIT

# The image maker comes with the build when the bench directory is part of it; else it is compiled
# here, so that the script works on any build of ctlx.
maker="$build/bench/make-bench-image"
if [[ ! -x "$maker" ]]; then
    maker="$work/make-bench-image"
    "${CXX:-c++}" -std=c++20 -O2 -o "$maker" "$(dirname "$0")/make_bench_image.cpp"
fi

have_time=0
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
    have_time=1
fi

# The arguments are upper-cased by ctlx, so the images get upper-case names in the work directory.
cd "$work"
"$maker" N32.MGD 32 normal
"$maker" L32.MGD 32 lockrom
"$maker" N2048.MGD 2048 normal

# Microseconds of one run of the command, output thrown away (not a terminal, so no pauses).
time_once() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null || return 1
    end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Peak resident set size in KiB of one run, from the kernel's accounting.
peak_kib() {
    if ((have_time == 0)); then
        echo "n/a"
        return
    fi
    /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1 </dev/null || { echo "fail"; return; }
    tail -n 1 "$work/peak.txt"
}

converts() {  # SOURCE TARGET: ctlx wrote an SWC target 512 bytes longer than the MGD source
    [[ -f "$2" ]] && (( $(stat -c %s "$2") == $(stat -c %s "$1") + 512 ))
}

# Interleaved timing: the order alternates each round so that neither side always runs on a warm
# cache the other just left.
bench_image() {  # LABEL SOURCE TARGET COUNT
    local label=$1 source=$2 target=$3 count=$4 i t
    local ctlx_times=() cp_times=()
    rm -f "$target"
    if ! "$ctlx" /C "$source" "$target" >/dev/null 2>&1 </dev/null || ! converts "$source" "$target"; then
        printf '%-18s ctlx /C did not convert the image (status or size wrong)\n' "$label"
        failed=1
        return
    fi
    for ((i = 0; i < count; i++)); do
        if ((i % 2 == 0)); then
            rm -f "$target"; t=$(time_once "$ctlx" /C "$source" "$target"); ctlx_times+=("$t")
            rm -f CP.OUT; t=$(time_once cp "$source" CP.OUT); cp_times+=("$t")
        else
            rm -f CP.OUT; t=$(time_once cp "$source" CP.OUT); cp_times+=("$t")
            rm -f "$target"; t=$(time_once "$ctlx" /C "$source" "$target"); ctlx_times+=("$t")
        fi
    done
    local ctlx_us cp_us ratio peak size_mib verdict
    ctlx_us=$(median "${ctlx_times[@]}")
    cp_us=$(median "${cp_times[@]}")
    ratio=$(awk -v a="$ctlx_us" -v b="$cp_us" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    rm -f "$target"
    peak=$(peak_kib "$ctlx" /C "$source" "$target")
    size_mib=$(( $(stat -c %s "$source") / 1048576 ))
    verdict=ok
    if awk -v r="$ratio" -v g="$ratio_goal" 'BEGIN { exit !(r > g) }'; then verdict="MISSED"; fi
    if [[ "$peak" =~ ^[0-9]+$ ]] && ((peak >= memory_goal_kib)); then verdict="MISSED"; fi
    printf '%-18s %7s %5d %11.2f %11.2f %7sx %12s   %s\n' "$label" "${size_mib} MiB" "$count" \
        "$(awk -v u="$ctlx_us" 'BEGIN { print u / 1000 }')" "$(awk -v u="$cp_us" 'BEGIN { print u / 1000 }')" \
        "$ratio" "$peak KiB" "$verdict"
    peaks+=("$peak")
    rm -f "$target" CP.OUT
}

failed=0
peaks=()
echo "ctlx conversion benchmark: $(nproc) CPUs, $(uname -sm), median of the runs"
printf '%-18s %7s %5s %11s %11s %8s %12s   %s\n' "image" "size" "runs" "ctlx /C ms" "cp ms" "ratio" \
    "ctlx peak" "goal"
bench_image "32 Mbit normal" N32.MGD N32.SMC "$runs"
bench_image "32 Mbit LOCK ROM" L32.MGD L32.SMC "$runs"
bench_image "2048 Mbit normal" N2048.MGD N2048.SMC "$large_runs"

echo "goals: each conversion within ${ratio_goal}x of cp; peak resident memory under 8 MiB and flat"
if ((${#peaks[@]} >= 2)) && [[ "${peaks[0]}" =~ ^[0-9]+$ && "${peaks[-1]}" =~ ^[0-9]+$ ]]; then
    echo "memory: ${peaks[0]} KiB converting 4 MiB, ${peaks[-1]} KiB converting 256 MiB" \
        "(difference $((peaks[-1] - peaks[0])) KiB)"
fi
exit "$failed"
