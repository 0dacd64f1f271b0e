#!/usr/bin/env bash
# The installed program: cmake --install into a scratch prefix puts ctlx and its manual page in
# place, the installed ctlx runs, and the manual page renders without a warning.
# Usage: install_test.sh CMAKE SOURCE_DIR BUILD_DIR MAKE_SAMPLE_IMAGE
set -u
cmake=$1
source_dir=$2
build_dir=$3
make_sample=$4

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- The manual page's source -------------------------------------------------------------------

page="$source_dir/ctlx.1"
if command -v groff >/dev/null; then
  warnings=$(groff -ww -man -z "$page" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "groff -ww -man -z ctlx.1 ended with status $status"
  [ -z "$warnings" ] || fail "groff warns about ctlx.1: $warnings"
else
  echo "groff is not installed: the warning check is left out"
fi

# What a user looks the program up for must be in the page.
topics=(
  '^\.SH SYNOPSIS'
  '^\.SH EXIT STATUS'
  '^\.SH ENVIRONMENT'
  '^\.SH FILES'
  '^\.SH THE INFORMATION REPORT'
  '^\.SH PART NAMING'
  '/C '
  '/F '
  '/J '
  '/S4 '
  '/N '
  '/M '
  'CTLX_DRIVE_A'
  'zh_TW'
  'NO_COLOR'
  'brenwick\.sfc'
  'LOCK ROM'
  '^\.B 254'
  '^\.BR 128 + n'
  'Information Access'
  'CheckSum Use'
  'Image Format'
)
for topic in "${topics[@]}"; do
  grep -q -- "$topic" "$page" || fail "the manual page has nothing that matches '$topic'"
done

# --- Installing ---------------------------------------------------------------------------------

if ! install_log=$("$cmake" --install "$build_dir" --prefix "$prefix" 2>&1); then
  echo "$install_log"
  fail "cmake --install failed"
fi
installed_ctlx="$prefix/bin/ctlx"
installed_page=$(find "$prefix" -path '*/man1/ctlx.1' | head -1)
[ -x "$installed_ctlx" ] || fail "no executable ctlx under $prefix/bin"
[ -n "$installed_page" ] || fail "no man1/ctlx.1 under $prefix"
case "$installed_page" in
  "$prefix"/share/man/man1/ctlx.1 | "$prefix"/man/man1/ctlx.1) ;;
  *) fail "the manual page went to an unusual place: ${installed_page#"$prefix"/}" ;;
esac
[ -z "$installed_page" ] || cmp -s "$installed_page" "$page" || fail "the installed manual page differs from ctlx.1"

# --- The installed program runs -----------------------------------------------------------------

if [ -x "$installed_ctlx" ]; then
  "$make_sample" "$prefix/GAME.SMC"
  report=$(cd "$prefix" && env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 "$installed_ctlx" GAME.SMC)
  status=$?
  [ "$status" -eq 0 ] || fail "the installed ctlx ended the report with status $status"
  grep -q 'Information Access 100% !!' <<<"$report" || fail "the installed ctlx printed no report: $report"
  usage=$("$installed_ctlx" </dev/null)
  status=$?
  [ "$status" -eq 0 ] || fail "the installed ctlx ended the usage screen with status $status"
  grep -q '<Usage>CTLX \[Command\] SourceFileName  TargetFileName' <<<"$usage" || fail "no usage screen: $usage"
fi

# --- The installed manual page renders ----------------------------------------------------------

if [ -n "$installed_page" ] && command -v man >/dev/null; then
  rendered=$(MANWIDTH=80 man -l -P cat "$installed_page" 2>"$prefix/man.err")
  status=$?
  [ "$status" -eq 0 ] || fail "man -l ended with status $status"
  [ ! -s "$prefix/man.err" ] || fail "man -l complained: $(cat "$prefix/man.err")"
  for heading in NAME SYNOPSIS DESCRIPTION COMMANDS ENVIRONMENT 'EXIT STATUS' FILES; do
    grep -q "^$heading\$" <<<"$rendered" || fail "the rendered page has no heading $heading"
  done
  grep -q 'ctlx /C GAME.MGD GAME.SMC' <<<"$rendered" || fail "the rendered page lost the /C example"
  grep -q 'Rom  Type' <<<"$rendered" || fail "the report line 'Rom  Type' lost its two blanks"
elif [ -n "$installed_page" ]; then
  echo "man is not installed: the rendering check is left out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures install checks failed"
  exit 1
fi
echo "install checks passed"
