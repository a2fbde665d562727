#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# Inputs found go to BUILD_DIR/corpus/<target>; the seeds in fuzz/corpus/<target> are only read.
# A crash, hang, leak or sanitizer report leaves its input in BUILD_DIR/artifacts/<target>/ and
# fails the run; it then becomes a regression input in fuzz/regressions/<target>/.
set -uo pipefail
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reply_decoding receive_handler verdicts comm_set numeric_text sensor_model sensor_bus)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/../tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  seeds=("$here/corpus/$t")
  [ -d "$here/regressions/$t" ] && seeds+=("$here/regressions/$t")
  # The window target allocates Qt caches on the fly, so libFuzzer's leak check would run on
  # nearly every input and slow it twentyfold; its inputs are replayed with leak checking by
  # the sanitizer pass of `make test` instead.
  leaks=1
  [ "$t" = receive_handler ] && leaks=0
  echo "== $t: ${seconds}s"
  "$build/fuzz_$t" -detect_leaks=$leaks -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" \
      > "$build/$t.log" 2>&1
  rc=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+.*DONE' "$build/$t.log"
  echo "   corpus: $(ls "$corpus" | wc -l) inputs"
  if [ $rc -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    failed+=("$t")
    grep -m 20 -E 'ERROR|SUMMARY|property broken|runtime error' "$build/$t.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (see $build/<target>.log and $build/artifacts/)"
  exit 1
fi
echo "fuzzing: no crash, hang, leak or sanitizer report"
