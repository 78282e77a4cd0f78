#!/usr/bin/env bash
# Runs every fuzz target of a sanitizer build on its corpus for a bounded time:
#     scripts/fuzz.sh [seconds per target, default 30] [build folder, default build-asan]
# The corpus in fuzz/corpus/<target> is only read (every input in it runs first, so a kept failing input
# fails at once); new inputs go to <build>/fuzz-runs/<target>/corpus. An input that makes a target fail is
# written to <build>/fuzz-runs/<target>/ and named in the output: keep it in fuzz/corpus/<target>/ with the mend.
# FUZZ_SEED fixes libFuzzer's random seed, so that a gate reruns the inputs a developer's run with the same seed
# and at least as much time went through; without it every run tries new ground.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
build="${2:-build-asan}"
source scripts/sanitizer-env.sh
# Full stacks for every allocation (slower): libraries built without frame pointers then still show who made
# a leak, which the known ones of fuzz/lsan.supp are recognised by.
export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"

failed=()
for target in "$build"/bin/*_fuzz; do
  name="$(basename "$target")"
  work="$build/fuzz-runs/$name"
  mkdir -p "$work/corpus"
  echo "== $name: ${seconds} s"
  seed=()
  if [ -n "${FUZZ_SEED:-}" ]; then
    seed=(-seed="$FUZZ_SEED")
  fi
  if ! "$target" "${seed[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/corpus" "fuzz/corpus/$name" >"$work/log" 2>&1; then
    failed+=("$name")
    tail -n 60 "$work/log"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $build/fuzz-runs/<target>/)"
  exit 1
fi
