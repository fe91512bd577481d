#!/usr/bin/env bash
# Builds the libFuzzer programs of the model reader and of the guarded mesh
# import with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) in
# build-fuzz/ and runs each for a bounded time, seeded with the hostile
# corpus and tests/fuzz/importer_seeds. Fails on any crash, leak, sanitizer
# report or time-out; the input that caused it is left in
# build-fuzz/fuzz-findings/ (copy it to tests/fuzz/findings/ to keep it
# checked by every test run).
#
# Usage: tools/ci/fuzz.sh [SECONDS]   (default 60)
# Needs: clang and libclang-rt-14-dev (libFuzzer), plus the build's usual
# packages (tools/setup.sh installs those).
set -euo pipefail
seconds="${1:-60}"
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$top/build-fuzz"
jobs="${FINLINES_JOBS:-4}"

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
. "$top/tools/lib.sh"
[ ${#need[@]} -eq 0 ] || install_missing "${need[@]}"

CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFINLINES_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target reader_fuzzer importer_fuzzer

# The fuzzer adds what it learns to a working corpus of its own; the seeds
# in the repository stay as they are.
corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
mkdir -p "$corpus" "$findings"
seeds=("$top/tests/hostile/corpus")
[ -d "$top/tests/fuzz/findings" ] && seeds+=("$top/tests/fuzz/findings")

echo "fuzzing the model reader for $seconds s"
cd "$build"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  ./tests/fuzz/reader_fuzzer "$corpus" "${seeds[@]}" \
    -dict="$top/tests/fuzz/model.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$build/fuzz.log" 2>&1 || status=$?
tail -n 25 "$build/fuzz.log"

# The import forks a child per input, so it runs far fewer inputs a second;
# a crash of assimp in the child is a refusal, not a finding.
if [ "$status" -eq 0 ]; then
  echo "fuzzing the guarded mesh import for $seconds s"
  mkdir -p "$build/fuzz-importer-corpus"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ./tests/fuzz/importer_fuzzer "$build/fuzz-importer-corpus" "$top/tests/fuzz/importer_seeds" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$build/fuzz-importer.log" 2>&1 || status=$?
  tail -n 25 "$build/fuzz-importer.log"
fi
if [ "$status" -ne 0 ]; then
  echo "fuzz: FAILED (status $status); the input is in $findings/:"
  ls -l "$findings"
  exit 1
fi
echo "fuzz: no crash in $seconds s"
