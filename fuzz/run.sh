#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds from the seed corpus, with its growing
# corpus and any crash kept in the build directory. Fails when a target finds a crash.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail
build=$1
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(analysis_fuzz run_fuzz)
here=$(cd "$(dirname "$0")" && pwd)

status=0
for target in "${targets[@]}"; do
  seeds="$here/corpus/${target%_fuzz}"
  corpus="$build/corpus/$target"
  # Absolute: a run works in its scratch directory, and a crash is written from there.
  artifacts="$(cd "$build" && pwd)/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $target for ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$seeds" 2>"$build/$target.log"; then
    status=1
    echo "$target found a failure: $(ls "$artifacts")"
  fi
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
  tail -n 3 "$build/$target.log"
done
exit $status
