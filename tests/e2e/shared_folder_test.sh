#!/usr/bin/env bash
# A folder shared by a group (owner 1001, group 2000, 0775): a second member of the group (1002)
# replaces files the first made. The owner cannot be kept by an unprivileged run, the group can
# and must be, so the first owner still reads through the group what the second wrote; the
# permission bits are the old file's. A real second user, through setpriv.
# Skipped (status 77) where the test cannot change user.
# Usage: shared_folder_test.sh CTLX MAKE_SAMPLE_IMAGE
set -u
ctlx=$(realpath "$1")
make_sample=$(realpath "$2")

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "changing user needs root"
command -v setpriv >/dev/null || skip "setpriv is not installed (Debian: util-linux)"

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The program must be reachable for the second user: a copy beside the folder.
chmod 0755 "$top"
cp "$ctlx" "$top/ctlx"
chmod 0755 "$top/ctlx"
shared="$top/shared"
mkdir "$shared"
"$make_sample" "$shared/GAME.SMC"
(cd "$shared" && "$ctlx" /C GAME.SMC GAME.SWC >/dev/null)
chmod 0644 "$shared/GAME.SMC" "$shared/GAME.SWC"
as_first() { setpriv --reuid 1001 --regid 2000 --groups 2000 "$@"; }
as_second() { setpriv --reuid 1002 --regid 1002 --groups 2000 "$@"; }
chown 1001:2000 "$shared"
chmod 0775 "$shared"

# What the first member made, replaced by the second: a conversion, a join, a split.
(cd "$shared" && as_first "$top/ctlx" /S2 GAME.SWC PART.1 >/dev/null) || fail "the first member's split failed"
for name in OUT.SWC JOINED.SWC; do
  printf 'old' >"$shared/$name"
done
chown 1001:2000 "$shared"/OUT.SWC "$shared"/JOINED.SWC "$shared"/PART.*
chmod 0660 "$shared"/OUT.SWC "$shared"/JOINED.SWC "$shared"/PART.*

for step in "/C GAME.SMC OUT.SWC" "/J PART.1 JOINED.SWC" "/S2 GAME.SWC PART.1"; do
  # shellcheck disable=SC2086
  (cd "$shared" && as_second "$top/ctlx" $step >/dev/null 2>"$top/err")
  status=$?
  [ "$status" -eq 0 ] || fail "$step as the second member ended with status $status: $(cat "$top/err")"
done
for name in OUT.SWC JOINED.SWC PART.1 PART.2 PART.3 PART.4; do
  seen=$(stat -c '%u:%g %a' "$shared/$name")
  [ "$seen" = "1002:2000 660" ] || fail "$name is $seen, not 1002:2000 660 (the group and the bits kept)"
  as_first cat "$shared/$name" >/dev/null 2>&1 || fail "the first member can no longer read $name"
done
cmp -s "$shared/JOINED.SWC" "$shared/GAME.SWC" || fail "the join as the second member is not the image"

# A folder that denies a new file is named as what refused, not the target it would replace; a
# folder that may be written but not listed (a drop box, 0733) takes the names as typed.
mkdir "$top/ro" "$top/box"
printf 'old' >"$top/ro/OUT.SWC"
chmod 0666 "$top/ro/OUT.SWC"
chmod 0555 "$top/ro"
chmod 0733 "$top/box"
(cd "$shared" && as_second "$top/ctlx" /C GAME.SMC ../ro/OUT.SWC >/dev/null 2>"$top/err")
status=$?
[ "$status" -eq 1 ] || fail "a conversion into a read-only folder ended with status $status"
grep -q "the folder ../ro/ lets no new file be made in it (Permission denied)" "$top/err" ||
  fail "a read-only folder is not named as what refused: $(cat "$top/err")"
[ "$(cat "$top/ro/OUT.SWC")" = old ] || fail "the target in the read-only folder changed"
for step in "/C GAME.SMC ../box/Out.Mgd" "/S2 GAME.SWC ../box/part.1" "/S2 GAME.SWC ../box/part.1"; do
  # shellcheck disable=SC2086
  (cd "$shared" && as_second "$top/ctlx" $step >/dev/null 2>"$top/err")
  status=$?
  [ "$status" -eq 0 ] || fail "$step into a folder that cannot be listed ended with status $status: $(cat "$top/err")"
done
for name in Out.Mgd part.1 part.2 part.3 part.4; do
  [ -f "$top/box/$name" ] || fail "$name was not made in the folder that cannot be listed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "shared folder: a conversion, a join and a split by a second member kept the group and the bits;"
echo "a read-only folder was named as what refused; a folder that cannot be listed took its new files"
