#!/usr/bin/env bash
# Builds the libFuzzer programs of the model reader and of the guarded mesh
# import with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) in
# build-fuzz/ and runs each for a bounded time: the reader in its two modes,
# plain (the input is the file, seeded with the hostile corpus) and layout
# (FINLINES_FUZZ_LAYOUT=1: runs and holes make files of gigabytes from
# inputs of a few kilobytes, seeded with tests/fuzz/layout_seeds/ too), then
# the import, seeded with tests/fuzz/importer_seeds. Fails on any crash,
# leak, sanitizer report or time-out; the input that caused it is left in
# build-fuzz/*-findings/ (copy it to tests/fuzz/findings/ or
# tests/fuzz/layout_findings/ to keep it checked by every test run).
#
# Usage: tools/ci/fuzz.sh [SECONDS]   (default 60, for each mode)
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
cd "$build"
cat "$top/tests/fuzz/model.dict" "$top/tests/fuzz/layout.dict" >"$build/layout.dict"
failed=0
# fuzz MODE LAYOUT DICT SEEDS...
fuzz() {
  local mode="$1" layout="$2" dict="$3"
  shift 3
  local corpus="$build/$mode-corpus" findings="$build/$mode-findings" status=0
  mkdir -p "$corpus" "$findings"
  echo "fuzzing the model reader ($mode mode) for $seconds s"
  FINLINES_FUZZ_LAYOUT="$layout" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ./tests/fuzz/reader_fuzzer "$corpus" "$@" \
      -dict="$dict" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$mode.log" 2>&1 || status=$?
  tail -n 25 "$build/$mode.log"
  if [ "$status" -ne 0 ]; then
    echo "fuzz ($mode): FAILED (status $status); the input is in $findings/:"
    ls -l "$findings"
    failed=1
  fi
}

seeds=("$top/tests/hostile/corpus")
[ -d "$top/tests/fuzz/findings" ] && seeds+=("$top/tests/fuzz/findings")
fuzz fuzz 0 "$top/tests/fuzz/model.dict" "${seeds[@]}"
layout_seeds=("$top/tests/fuzz/layout_seeds" "${seeds[@]}")
[ -d "$top/tests/fuzz/layout_findings" ] && layout_seeds+=("$top/tests/fuzz/layout_findings")
fuzz layout 1 "$build/layout.dict" "${layout_seeds[@]}"

# The import forks a child per input, so it runs far fewer inputs a second;
# a crash of assimp in the child is a refusal, not a finding.
echo "fuzzing the guarded mesh import for $seconds s"
mkdir -p "$build/importer-corpus" "$build/importer-findings"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  ./tests/fuzz/importer_fuzzer "$build/importer-corpus" "$top/tests/fuzz/importer_seeds" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/importer-findings/" -print_final_stats=1 >"$build/importer.log" 2>&1 || status=$?
tail -n 25 "$build/importer.log"
if [ "$status" -ne 0 ]; then
  echo "fuzz (importer): FAILED (status $status); the input is in $build/importer-findings/:"
  ls -l "$build/importer-findings"
  failed=1
fi

[ "$failed" -eq 0 ] || exit 1
echo "fuzz: no crash in $seconds s of each"
