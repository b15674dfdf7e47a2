#!/usr/bin/env bash
# A bounded libFuzzer run over the GIF decoder and the picture loader:  bash fuzz/run.sh [SECONDS]
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer), fuzzes a
# scratch copy of each target's seed corpus and kept crashers, SECONDS in all (half each), and exits
# non-zero on any crash, leak, slow input (over three seconds, which leaves room for a busy machine),
# out-of-memory or sanitizer report. The
# input that failed is left in build-fuzz/artifacts/<target>/; keep it, once it is fixed, as
# fuzz/crashers/<short-name>.gif or fuzz/pictures-crashers/<short-name>.<ext>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_gifreader fuzz_pictures

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

# fuzz TARGET SECONDS SEED-FOLDER...
fuzz() {
  local target=$1 time=$2
  shift 2
  local scratch=build-fuzz/corpus-run/$target artifacts=build-fuzz/artifacts/$target
  rm -rf "$scratch" "$artifacts"
  mkdir -p "$scratch" "$artifacts"
  for folder in "$@"; do
    find "$folder" -maxdepth 1 -type f ! -name '*.md' ! -name '.*' -exec cp {} "$scratch"/ \;
  done
  local status=0
  ./build-fuzz/"$target" -max_total_time="$time" -timeout=3 -rss_limit_mb=2048 \
    -max_len=1048576 -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" || status=$?
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    echo "fuzz/run.sh: $target failed (status $status); inputs kept in $artifacts:" >&2
    ls -l "$artifacts" >&2
    return 1
  fi
}

first=$((seconds / 2))
fuzz fuzz_gifreader "$first" fuzz/corpus fuzz/crashers
fuzz fuzz_pictures "$((seconds - first))" fuzz/pictures-corpus fuzz/pictures-crashers
echo "fuzz/run.sh: no findings in ${seconds}s"
