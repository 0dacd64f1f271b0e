#!/usr/bin/env bash
# The package as a user gets it: lintian finds no error in it, it installs into a scratch root
# (dpkg --root, so that the machine's own system is left alone), the installed program, manual
# page and completion are there and run, and removing the package leaves nothing of it behind.
# Usage: packaging/try-deb.sh ctlx_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# Errors fail; warnings and notes are shown for the record.
lintian --tag-display-limit 0 -I "$deb" | tee "$root.lintian" || true
if grep -q '^E:' "$root.lintian"; then
  rm -f "$root.lintian"
  echo "lintian reports errors in $deb" >&2
  exit 1
fi
rm -f "$root.lintian"

# A dpkg database of its own; the scratch root has no libc6 package to depend on, the machine's
# libraries are the program's.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless -i "$deb" >/dev/null

version=$("$root/usr/bin/ctlx" --version)
echo "installed: $version"
expected="ctlx $(dpkg-deb -f "$deb" Version)"
[ "$version" = "$expected" ] || { echo "ctlx --version says '$version', the package is '$expected'" >&2; exit 1; }
for file in usr/share/man/man1/ctlx.1.gz usr/share/doc/ctlx/copyright usr/share/doc/ctlx/changelog.gz \
            usr/share/bash-completion/completions/ctlx; do
  [ -f "$root/$file" ] || { echo "the package lacks /$file" >&2; exit 1; }
done
zgrep -q '^\.TH CTLX 1' "$root/usr/share/man/man1/ctlx.1.gz" || { echo "the manual page is not ctlx(1)" >&2; exit 1; }
bash -n "$root/usr/share/bash-completion/completions/ctlx"

dpkg --root="$root" --force-not-root --force-script-chrootless --purge ctlx >/dev/null
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[ -z "$left" ] || { echo "removing the package left: $left" >&2; exit 1; }
echo "installed, ran and removed cleanly"
