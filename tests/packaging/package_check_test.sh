#!/usr/bin/env bash
# make demo and make test on a machine that lacks a package: before CMake runs, they name what is
# missing and the one apt-get line that installs it, and configure nothing. The package list is
# pointed at a name no archive has, so that nothing needs uninstalling.
# Usage: package_check_test.sh SOURCE_DIR
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Run from make test, the outer make's flags (its job server) are not this one's.
unset MAKEFLAGS MFLAGS MAKELEVEL
fake=ctlx-no-such-package
for target in demo test; do
  variable=DEMO_PACKAGES
  [ "$target" = test ] && variable=TEST_PACKAGES
  output=$(make -s -C "$source_dir" "$target" "$variable=cmake $fake" BUILD="$scratch/build-$target" 2>&1)
  status=$?
  [ "$status" -ne 0 ] || fail "make $target with $fake missing ended with status 0"
  grep -qx "ctlx needs these packages, which are not installed: $fake" <<<"$output" ||
    fail "make $target does not name the missing package: $output"
  grep -qx "    sudo apt-get install $fake" <<<"$output" ||
    fail "make $target does not give the apt-get line: $output"
  grep -q "cmake\|CMake" <<<"$output" && fail "make $target went on to CMake: $output"
  [ -e "$scratch/build-$target" ] && fail "make $target configured a build tree"
done

# Installed packages pass without a word.
output=$("$source_dir/packaging/check-packages.sh" cmake make 2>&1)
[ $? -eq 0 ] && [ -z "$output" ] || fail "the check refuses installed packages: $output"

# The README's set-up line is the list the Makefile checks for the tests.
packages=$(make -s -C "$source_dir" --no-print-directory -f - print-packages <<'MAKE'
include Makefile
print-packages:
	@echo $(TEST_PACKAGES)
MAKE
)
grep -qF "    sudo apt-get install $packages" "$source_dir/README.md" ||
  fail "the README's set-up does not show: sudo apt-get install $packages"

[ "$failures" -eq 0 ] && echo "the package check names what is missing"
exit $((failures > 0))
