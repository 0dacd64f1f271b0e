#!/usr/bin/env bash
# The bash completion as bash calls it: the command words first (in the case begun), the
# program's own options, file names for every name, and only file names after "--".
# Usage: completion_test.sh COMPLETION_SCRIPT
set -u
script=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
touch -- GAME.SMC GAME.1 -x.sfc
mkdir SETS
# shellcheck source=/dev/null
source "$script"
failures=0

# Completes the words typed (the last is the one being completed) and compares the sorted answers.
expect() {
  local want=$1
  shift
  COMP_WORDS=(ctlx "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _ctlx
  local got
  # The paths of the machine's own root (a word starting with "/" may be one) are no concern here.
  local answer answers=()
  for answer in "${COMPREPLY[@]}"; do
    [[ $answer == /* && -e $answer ]] || answers+=("$answer")
  done
  got=$(printf '%s\n' "${answers[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$want" ]; then
    echo "FAIL: ctlx $* -> '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

expect "/C /F /J /M /N /S"          "/"
expect "/c"                         "/c"
expect "/S"                         "/S"
expect "-- --dat --help --json --plain --version" "--"
expect "--json"                     "--j"
expect "--version"                  "--VER"
expect "GAME.1 GAME.SMC"            "GA"
expect "GAME.1 GAME.SMC"            /C "GA"
expect "SETS"                       /S4 GAME.SMC "SE"
expect "GAME.1 GAME.SMC"            --json "G"
expect "-x.sfc"                     -- "-"
expect "-x.sfc"                     /C -- "-x"

# Installed where bash-completion looks for a command's completion.
complete -p ctlx | grep -q -- '-F _ctlx' || { echo "FAIL: no completion registered for ctlx"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all completions as expected"
exit $((failures > 0))
