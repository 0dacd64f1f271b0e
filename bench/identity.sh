#!/usr/bin/env bash
# The identity benchmark: 164 generated images of the sizes of a public test collection (125 of
# 32 KiB, the rest of 1 to 32 Mbit, a third of those LOCK ROM in the MGD order) hashed by one
# `ctlx --json` call (CRC32, MD5, SHA-1 and SHA-256 of each) against `sha1sum` alone over the same
# files, on every core and on one; the peak resident memory over 16, 164 and 1640 names; and the
# load of a 4,000-game dump list in each form (about 1 MB) against one --json call over ten images:
# alone (a call over one 32 KiB image with the list, less the call without it) and as the time
# the list adds to the call over the ten, which reads it while it hashes them.
# Usage: bench/identity.sh [BUILD_DIR]   (default "build"; run.sh calls it at its end)
# Environment: RUNS (default 20).
set -euo pipefail

build="${1:-build}"
runs="${RUNS:-20}"

build="$(cd "$build" && pwd)" || { echo "bench: no build directory $1" >&2; exit 2; }
ctlx="$build/ctlx"
maker="$build/bench/make-bench-image"
for tool in hyperfine jq python3 sha1sum taskset; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 2; }
done
if [[ ! -x "$maker" ]]; then
    cmake --build "$build" --target make-bench-image >/dev/null
fi

work="$build/bench-identity"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$maker" base.bin 1 normal >/dev/null
names=()
for ((i = 0; i < 125; i++)); do
    name=$(printf 'S%03d.SFC' "$i")
    head -c 32768 base.bin >"$name"
    names+=("$name")
done
rm base.bin
sizes=(1 2 4 8 16 24 32)
for ((i = 0; i < 39; i++)); do
    name=$(printf 'L%03d.MGD' "$i")
    kind=normal
    if ((i % 3 == 0)); then kind=lockrom; fi
    "$maker" "$name" "${sizes[i % ${#sizes[@]}]}" "$kind" >/dev/null
    names+=("$name")
done
ten=()
for ((i = 0; i < 164; i += 17)); do ten+=("${names[i]}"); done  # ten spread over the collection

# A 4,000-game list in each form, as the public ones are written (names with spaces and
# parentheses, one rom a game with size, CRC32, MD5 and SHA-1).
python3 - <<'LISTS'
import hashlib
games = []
for i in range(4000):
    h = hashlib.sha1(str(i).encode()).hexdigest()
    games.append(("Game %04d (USA) (Rev %d)" % (i, i % 3), 131072 << (i % 6), h[:8], hashlib.md5(h.encode()).hexdigest(), h))
with open("snes.xml", "w", newline="\r\n") as x:
    x.write('<?xml version="1.0"?>\n<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" '
            '"http://www.logiqx.com/Dats/datafile.dtd">\n<datafile>\n')
    x.write('\t<header>\n\t\t<name>Nintendo - Super Nintendo Entertainment System</name>\n\t</header>\n')
    for n, s, c, m, h in games:
        x.write('\t<game name="%s">\n\t\t<description>%s</description>\n' % (n, n))
        x.write('\t\t<rom name="%s.sfc" size="%d" crc="%s" md5="%s" sha1="%s"/>\n\t</game>\n' % (n, s, c, m, h))
    x.write('</datafile>\n')
with open("snes.dat", "w", newline="\r\n") as t:
    t.write('clrmamepro (\n\tname "Nintendo - Super Nintendo Entertainment System"\n)\n\n')
    for n, s, c, m, h in games:
        t.write('game (\n\tname "%s"\n\tdescription "%s"\n' % (n, n))
        t.write('\trom ( name "%s.sfc" size %d crc %s md5 %s sha1 %s )\n)\n\n' % (n, s, c, m, h))
LISTS

hyperfine -N --style none --warmup 3 --runs "$runs" --export-json hash.json \
    -n "ctlx --json" "$ctlx --json ${names[*]}" \
    -n "sha1sum" "sha1sum ${names[*]}" \
    -n "ctlx --json, one core" "taskset -c 0 $ctlx --json ${names[*]}" \
    -n "sha1sum, one core" "taskset -c 0 sha1sum ${names[*]}" >/dev/null
hyperfine -N --style none --warmup 3 --runs "$runs" --export-json lists.json \
    -n "ten images" "$ctlx --json ${ten[*]}" \
    -n "one image" "$ctlx --json ${names[0]}" \
    -n "one image, XML list" "$ctlx --json ${names[0]} --dat snes.xml" \
    -n "one image, text list" "$ctlx --json ${names[0]} --dat snes.dat" \
    -n "ten images, XML list" "$ctlx --json ${ten[*]} --dat snes.xml" \
    -n "ten images, text list" "$ctlx --json ${ten[*]} --dat snes.dat" >/dev/null
median() { jq ".results[$2].median * 1000" "$1"; }
json=$(median hash.json 0)
sha=$(median hash.json 1)
json_one=$(median hash.json 2)
sha_one=$(median hash.json 3)
ten_ms=$(median lists.json 0)
one_ms=$(median lists.json 1)
xml_ms=$(awk -v a="$(median lists.json 2)" -v b="$one_ms" 'BEGIN { print a - b }')
text_ms=$(awk -v a="$(median lists.json 3)" -v b="$one_ms" 'BEGIN { print a - b }')
xml_added=$(awk -v a="$(median lists.json 4)" -v b="$ten_ms" 'BEGIN { print a - b }')
text_added=$(awk -v a="$(median lists.json 5)" -v b="$ten_ms" 'BEGIN { print a - b }')

peak() {  # the peak resident memory in KiB of one call over N names (the collection repeated)
    local all=()
    while ((${#all[@]} < $1)); do all+=("${names[@]}"); done
    /usr/bin/time -f %M -o peak.txt "$ctlx" --json "${all[@]:0:$1}" >/dev/null 2>&1 || true
    tail -n 1 peak.txt
}

ratio=$(awk -v a="$json" -v b="$sha" 'BEGIN { printf "%.2f", a / b }')
goal=1
if (($(nproc) > 1)); then goal=0.5; fi
verdict=ok
if awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r > g) }'; then verdict=MISSED; fi
if awk -v x="$xml_added" -v t="$text_added" -v ten="$ten_ms" 'BEGIN { exit !(x > ten / 2 || t > ten / 2) }'; then
    verdict=MISSED
fi
echo
echo "ctlx identity benchmark: 164 images ($(du -sm --exclude='snes.*' . | cut -f1) MiB), $(nproc) CPUs, hyperfine medians of $runs runs"
printf 'ctlx --json %.1f ms, sha1sum %.1f ms: %sx (goal at most %s)\n' "$json" "$sha" "$ratio" "$goal"
printf 'on one core: ctlx --json %.1f ms, sha1sum %.1f ms: %.2fx\n' "$json_one" "$sha_one" \
    "$(awk -v a="$json_one" -v b="$sha_one" 'BEGIN { print a / b }')"
printf 'a 4,000-game list alone: %.2f ms (XML, %s KiB), %.2f ms (text, %s KiB)\n' \
    "$xml_ms" "$(($(stat -c %s snes.xml) / 1024))" "$text_ms" "$(($(stat -c %s snes.dat) / 1024))"
printf -- '--json over ten images %.1f ms; the list adds %.2f ms (XML), %.2f ms (text) (goal under half of it)\n' \
    "$ten_ms" "$xml_added" "$text_added"
echo "peak memory: $(peak 16) KiB over 16 names, $(peak 164) KiB over 164, $(peak 1640) KiB over 1640 (goal under 16384)"
echo "verdict: $verdict"
[[ "$verdict" == ok ]]
