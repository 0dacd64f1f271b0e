#!/usr/bin/env bash
# The conversion benchmark: times `ctlx /C` on a 32 Mbit normal image, a 32 Mbit LOCK ROM image and
# a 2048 Mbit (256 MiB) image against `cp` of the same file, first with the kernel's copy and then
# with the read and write forced (CTLX_COPY=readwrite), and reads the peak resident memory of each
# conversion, to show that it stays flat. Timing is hyperfine's (Debian package `hyperfine`): warm-up
# runs, the outputs removed before every run, the median and the ratio to cp.
# Usage: bench/run.sh [BUILD_DIR]   (default "build"; `make bench` passes $(BUILD))
# Environment: RUNS (default 30), LARGE_RUNS (default 10), KEEP=1 keeps the images and the
# hyperfine exports (bench-data/*.md, *.json).
set -euo pipefail

build="${1:-build}"
runs="${RUNS:-30}"
large_runs="${LARGE_RUNS:-10}"
ratio_goal="1.05"
memory_goal_kib=2560

build="$(cd "$build" && pwd)" || { echo "bench: no build directory $1" >&2; exit 2; }
ctlx="$build/ctlx"
if [[ ! -x "$ctlx" ]]; then
    echo "bench: $ctlx is not built; run make build first" >&2
    exit 2
fi
for tool in hyperfine jq; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing (Debian: apt-get install hyperfine jq)" >&2
        exit 2
    fi
done

work="$build/bench-data"
rm -rf "$work"
mkdir -p "$work"
cleanup() { if [[ "${KEEP:-0}" != 1 ]]; then rm -rf "$work"; fi; }
trap cleanup EXIT

# The image maker is a target of the build (it uses the tests' image builder); made here if missing.
maker="$build/bench/make-bench-image"
if [[ ! -x "$maker" ]]; then
    cmake --build "$build" --target make-bench-image >/dev/null
fi

have_time=0
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
    have_time=1
fi

# The arguments are upper-cased by ctlx, so the images get upper-case names in the work directory.
cd "$work"
"$maker" N32.MGD 32 normal >/dev/null
"$maker" L32.MGD 32 lockrom >/dev/null
"$maker" N2048.MGD 2048 normal >/dev/null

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

ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }

failed=0
peaks=()
rows=()
bench_image() {  # LABEL SOURCE TARGET RUNS PATH(kernel|readwrite)
    local label=$1 source=$2 target=$3 count=$4 path=$5 name
    local copy_env=()
    if [[ "$path" == readwrite ]]; then copy_env=(env CTLX_COPY=readwrite); fi
    name="${source%.MGD}-$path"
    rm -f "$target"
    if ! "${copy_env[@]}" "$ctlx" /C "$source" "$target" >/dev/null 2>&1 </dev/null || ! converts "$source" "$target"; then
        rows+=("$(printf '%-18s %-10s ctlx /C did not convert the image (status or size wrong)' "$label" "$path")")
        failed=1
        return
    fi
    # -N: no shell between hyperfine and the command; ctlx's output is not a terminal, so it makes
    # no pauses.
    hyperfine -N --style none --warmup 3 --runs "$count" --prepare "rm -f $target CP.OUT" \
        --export-json "$name.json" --export-markdown "$name.md" \
        -n "ctlx /C ($path)" "${copy_env[*]:+${copy_env[*]} }$ctlx /C $source $target" \
        -n cp "cp $source CP.OUT" >/dev/null
    local ctlx_s cp_s ratio peak size_mib verdict
    ctlx_s=$(jq '.results[0].median' "$name.json")
    cp_s=$(jq '.results[1].median' "$name.json")
    ratio=$(awk -v a="$ctlx_s" -v b="$cp_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    rm -f "$target"
    peak=$(peak_kib "${copy_env[@]}" "$ctlx" /C "$source" "$target")
    size_mib=$(( $(stat -c %s "$source") / 1048576 ))
    verdict=ok
    if [[ "$path" == kernel ]] && awk -v r="$ratio" -v g="$ratio_goal" 'BEGIN { exit !(r > g) }'; then
        verdict="MISSED"
    fi
    if [[ "$peak" =~ ^[0-9]+$ ]] && ((peak > memory_goal_kib)); then verdict="MISSED"; fi
    rows+=("$(printf '%-18s %-10s %7s %5d %11s %9s %7sx %10s   %s' "$label" "$path" "${size_mib} MiB" "$count" \
        "$(ms "$ctlx_s")" "$(ms "$cp_s")" "$ratio" "$peak KiB" "$verdict")")
    peaks+=("$peak")
    rm -f "$target" CP.OUT
}

for path in kernel readwrite; do
    bench_image "32 Mbit normal" N32.MGD N32.SMC "$runs" "$path"
    bench_image "32 Mbit LOCK ROM" L32.MGD L32.SMC "$runs" "$path"
    bench_image "2048 Mbit normal" N2048.MGD N2048.SMC "$large_runs" "$path"
done

# In a terminal the run draws the window as it goes (a frame at most every 17 ms while the copy runs)
# and makes its pauses: the opening slide alone is 40 pauses of 4 ms. A pseudo-terminal from
# script(1) stands for the user's; what it shows goes to /dev/null.
terminal_row=""
if command -v script >/dev/null; then
    hyperfine -N --style none --warmup 3 --runs "$runs" --prepare "rm -f N32.SMC" \
        --export-json terminal.json -n "ctlx /C in a terminal" \
        "script -qefc '$ctlx /C N32.MGD N32.SMC' /dev/null" >/dev/null
    terminal_row="$(printf '32 Mbit normal, in a terminal (pauses included): %s ms median of %d runs' \
        "$(ms "$(jq '.results[0].median' terminal.json)")" "$runs")"
    rm -f N32.SMC
fi

echo "ctlx conversion benchmark: $(nproc) CPUs, $(uname -sr), $(df -T . | awk 'NR == 2 { print $2 }'), hyperfine medians"
printf '%-18s %-10s %7s %5s %11s %9s %8s %10s   %s\n' "image" "copy" "size" "runs" "ctlx /C ms" "cp ms" \
    "ratio" "ctlx peak" "goal"
printf '%s\n' "${rows[@]}"
if [[ -n "$terminal_row" ]]; then echo "$terminal_row"; fi
echo "goals: the kernel copy within ${ratio_goal}x of cp; peak resident memory at most $memory_goal_kib KiB and flat"
if ((${#peaks[@]} >= 3)) && [[ "${peaks[0]}" =~ ^[0-9]+$ && "${peaks[2]}" =~ ^[0-9]+$ ]]; then
    echo "memory: ${peaks[0]} KiB converting 4 MiB, ${peaks[2]} KiB converting 256 MiB" \
        "(difference $((peaks[2] - peaks[0])) KiB)"
fi
echo
echo "hyperfine's tables (mean ± σ; the ratios above are of the medians):"
for f in N32-kernel L32-kernel N2048-kernel N32-readwrite L32-readwrite N2048-readwrite; do
    if [[ -f "$f.md" ]]; then
        echo
        echo "${f}:"
        cat "$f.md"
    fi
done
(cd "$OLDPWD" && "$(dirname "${BASH_SOURCE[0]}")/json.sh" "$build") || failed=1  # the --json figure
exit "$failed"
