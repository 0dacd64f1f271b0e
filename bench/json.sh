#!/usr/bin/env bash
# The catalog benchmark: 164 generated images of 1 to 32 Mbit, reported by one `ctlx --json` call
# against a loop of 164 single reports into a pipe, with hyperfine (medians, the ratio of the two),
# and the peak resident memory of one call over 16 and over 164 images, to show that it stays flat.
# Usage: bench/json.sh [BUILD_DIR]   (default "build"; run.sh calls it at its end)
# Environment: RUNS (default 20).
set -euo pipefail

build="${1:-build}"
runs="${RUNS:-20}"
images=164
ratio_goal=10

build="$(cd "$build" && pwd)" || { echo "bench: no build directory $1" >&2; exit 2; }
ctlx="$build/ctlx"
maker="$build/bench/make-bench-image"
for tool in hyperfine jq; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (Debian: apt-get install hyperfine jq)" >&2; exit 2; }
done
if [[ ! -x "$maker" ]]; then
    cmake --build "$build" --target make-bench-image >/dev/null
fi

work="$build/bench-json"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Sizes cycle through 1 to 32 Mbit: about 330 MiB in all.
names=()
for ((i = 0; i < images; i++)); do
    name=$(printf 'IMG%03d.MGD' "$i")
    "$maker" "$name" $((i % 32 + 1)) normal >/dev/null
    names+=("$name")
done
printf '%s\n' "${names[@]}" >list.txt

# One call over all of them, and the loop a script had to write before.
cat >loop.sh <<LOOP
while read -r f; do "$ctlx" "\$f"; done <list.txt | cat >/dev/null
LOOP
hyperfine -N --style none --warmup 3 --runs "$runs" --export-json json.json \
    -n "ctlx --json, $images images" "$ctlx --json ${names[*]}" \
    -n "loop of $images reports" "bash loop.sh" >/dev/null
one=$(jq '.results[0].median' json.json)
loop=$(jq '.results[1].median' json.json)
ratio=$(awk -v a="$loop" -v b="$one" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')

peak() {  # the peak resident memory in KiB of one call over the first N images
    /usr/bin/time -f %M -o peak.txt "$ctlx" --json "${names[@]:0:$1}" >/dev/null 2>&1 || true
    tail -n 1 peak.txt
}
small=$(peak 16)
large=$(peak "$images")

verdict=ok
if awk -v r="$ratio" -v g="$ratio_goal" 'BEGIN { exit !(r < g) }'; then verdict=MISSED; fi
echo
echo "ctlx --json benchmark: $images images of 1 to 32 Mbit ($(du -sm . | cut -f1) MiB), hyperfine medians of $runs runs"
awk -v a="$one" -v b="$loop" 'BEGIN { printf "one --json call %.2f ms, loop of single reports into a pipe %.2f ms\n", a * 1000, b * 1000 }'
echo "ratio ${ratio}x (goal at least ${ratio_goal}x): $verdict"
echo "peak memory: $small KiB over 16 images, $large KiB over $images images"
[[ "$verdict" == ok ]]
