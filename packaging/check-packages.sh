#!/bin/sh
# Before CMake runs: the Debian packages a target needs, named with the one command that installs
# them when any is missing (CMake's own failure names a file, not the package). On a system
# without dpkg there is nothing to ask, and CMake says what it lacks.
# Usage: packaging/check-packages.sh PACKAGE...
command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=
for package in "$@"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)
  [ "$status" = installed ] || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
echo "ctlx needs these packages, which are not installed:$missing" >&2
echo "Install them with:" >&2
echo "    sudo apt-get install$missing" >&2
exit 1
