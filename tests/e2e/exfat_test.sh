#!/usr/bin/env bash
# The program on a real exFAT volume, the file system of a flash cart's SD card, which has no hard
# links: a volume made in a file, attached through a loop device and mounted with exfat-fuse. /C,
# /J and /S over files and sets already there give what they give on any disk, leave none of the
# run's own files, and a run that fails (the volume full) leaves the old set as it was.
# Skipped (status 77) where the machine has no loop device, no FUSE or not the tools.
# Usage: exfat_test.sh CTLX MAKE_SAMPLE_IMAGE
set -u
ctlx=$(realpath "$1")
make_sample=$(realpath "$2")

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "attaching a loop device needs root"
for tool in mkfs.exfat mount.exfat-fuse losetup; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: exfatprogs, exfat-fuse)"
done
[ -e /dev/fuse ] || skip "no /dev/fuse on this machine"
[ -e /dev/loop-control ] || skip "no loop devices on this machine"

work=$(mktemp -d)
volume="$work/mnt"
loop=""
cleanup() {
  if mountpoint -q "$volume" 2>/dev/null; then
    fusermount3 -u "$volume" 2>/dev/null || fusermount -u "$volume" 2>/dev/null || umount "$volume" 2>/dev/null
  fi
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

truncate -s 24M "$work/volume.img"
mkfs.exfat "$work/volume.img" >/dev/null 2>&1 || skip "mkfs.exfat could not make a volume"
loop=$(losetup -f --show "$work/volume.img" 2>/dev/null) || skip "no loop device could be attached"
mkdir -p "$volume"
mount.exfat-fuse "$loop" "$volume" >/dev/null 2>&1 || skip "exfat-fuse could not mount the volume"
touch "$volume/probe" && ! ln "$volume/probe" "$volume/probe2" 2>/dev/null ||
  fail "the volume takes hard links: the test would not show the fallback"
rm -f "$volume/probe" "$volume/probe2"

# The same runs on the scratch disk give the bytes to expect.
reference="$work/ref"
mkdir -p "$reference"
run() { (cd "$1" && shift && "$ctlx" "$@" >/dev/null 2>"$work/err"); }
images() {
  "$make_sample" "$1/GAME.SMC"                       # 8 Mbit, MGD family
  (cd "$1" && "$ctlx" /C GAME.SMC GAME.SWC >/dev/null) # its SWC form
}
images "$reference"
images "$volume"

# Each command twice: the second replaces what the first made.
steps=(
  "/S2 GAME.SWC PART.1"
  "/S2 GAME.SWC PART.1"
  "/S2 GAME.SMC SFA"
  "/S2 GAME.SMC SFA"
  "/C GAME.SMC OUT.SWC"
  "/C GAME.SMC OUT.SWC"
  "/C GAME.SWC OUT.MGD"
  "/J PART.1 JOINED.SWC"
  "/J PART.1 JOINED.SWC"
  "/J SFA JOINED.MGD"
  "/S1 GAME.SWC PART.1"
  "/S4 GAME.SWC PART.1"
  "/J PART.1 JOINED.SWC"
)
for step in "${steps[@]}"; do
  # shellcheck disable=SC2086
  run "$reference" $step || fail "on the scratch disk, $step: $(cat "$work/err")"
  # shellcheck disable=SC2086
  run "$volume" $step
  status=$?
  [ "$status" -eq 0 ] || fail "on exFAT, $step ended with status $status: $(cat "$work/err")"
  for file in "$reference"/*; do
    name=$(basename "$file")
    cmp -s "$file" "$volume/$name" || fail "after $step, $name on exFAT is not what it is on the scratch disk"
  done
  left=$(cd "$volume" && ls | grep -i '^CTLX' || true)
  [ -z "$left" ] || fail "after $step, files of the run's own left on exFAT: $left"
done

# A split that cannot complete (the volume full) leaves the old set whole.
for name in PART.1 PART.2 PART.3 PART.4 PART.5 PART.6 PART.7 PART.8; do
  [ -e "$volume/$name" ] && cp "$volume/$name" "$work/kept.$name"
done
free=$(df --output=avail -B1 "$volume" | tail -1)
filler=$((free - 600000))
[ "$filler" -gt 0 ] && head -c "$filler" /dev/zero >"$volume/FILLER" 2>/dev/null
if run "$volume" /S1 GAME.SWC PART.1; then
  fail "a split onto a full volume ended with status 0"
fi
grep -q "No space left on device" "$work/err" || fail "the full volume's split gave no reason: $(cat "$work/err")"
kept_any=0
for kept in "$work"/kept.*; do
  [ -e "$kept" ] || continue
  kept_any=1
  name=${kept##*/kept.}
  cmp -s "$kept" "$volume/$name" || fail "the full volume's split changed $name"
done
[ "$kept_any" = 1 ] || fail "no old set was there to keep"
left=$(cd "$volume" && ls | grep -i '^CTLX' || true)
[ -z "$left" ] || fail "the full volume's split left files of its own: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "exFAT: ${#steps[@]} runs over existing files and sets, each as on the scratch disk; a full volume left the old set"
