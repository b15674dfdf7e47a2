#!/usr/bin/env bash
# A bounded libFuzzer run over the GIF decoder:  bash fuzz/run.sh [SECONDS]
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer), fuzzes a
# scratch copy of the seed corpus and the kept crashers for about SECONDS seconds, and exits non-zero
# on any crash, leak, slow input (over a second), out-of-memory or sanitizer report. The input that
# failed is left in build-fuzz/artifacts/; keep it as fuzz/crashers/<short-name>.gif once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_gifreader

scratch=build-fuzz/corpus-run
artifacts=build-fuzz/artifacts
rm -rf "$scratch" "$artifacts"
mkdir -p "$scratch" "$artifacts"
cp fuzz/corpus/*.gif "$scratch"/
find fuzz/crashers -maxdepth 1 -type f -name '*.gif' -exec cp {} "$scratch"/ \;

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
status=0
./build-fuzz/fuzz_gifreader -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
  -max_len=1048576 -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" || status=$?

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
  echo "fuzz/run.sh: the GIF fuzzer failed (status $status); inputs kept in $artifacts:" >&2
  ls -l "$artifacts" >&2
  exit 1
fi
echo "fuzz/run.sh: no findings in ${seconds}s"
