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
# fuzz NAME PROGRAM WHAT LAYOUT SEEDS... -- OPTIONS...: runs tests/fuzz/PROGRAM
# for $seconds s on a working corpus of its own (build-fuzz/NAME-corpus), with
# FINLINES_FUZZ_LAYOUT=LAYOUT and the libFuzzer OPTIONS; a finding goes to
# build-fuzz/NAME-findings/.
fuzz() {
  local name="$1" program="$2" what="$3" layout="$4"
  shift 4
  local seeds=()
  while [ "$1" != "--" ]; do seeds+=("$1"); shift; done
  shift
  local corpus="$build/$name-corpus" findings="$build/$name-findings" status=0
  mkdir -p "$corpus" "$findings"
  echo "fuzzing $what for $seconds s"
  FINLINES_FUZZ_LAYOUT="$layout" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "./tests/fuzz/$program" "$corpus" "${seeds[@]}" "$@" \
      -max_total_time="$seconds" -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$name.log" 2>&1 || status=$?
  tail -n 25 "$build/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "fuzz ($name): FAILED (status $status); the input is in $findings/:"
    ls -l "$findings"
    failed=1
  fi
}

seeds=("$top/tests/hostile/corpus")
[ -d "$top/tests/fuzz/findings" ] && seeds+=("$top/tests/fuzz/findings")
fuzz fuzz reader_fuzzer "the model reader (fuzz mode)" 0 "${seeds[@]}" -- \
  -dict="$top/tests/fuzz/model.dict" -timeout=10 -max_len=8192
layout_seeds=("$top/tests/fuzz/layout_seeds" "${seeds[@]}")
[ -d "$top/tests/fuzz/layout_findings" ] && layout_seeds+=("$top/tests/fuzz/layout_findings")
fuzz layout reader_fuzzer "the model reader (layout mode)" 1 "${layout_seeds[@]}" -- \
  -dict="$build/layout.dict" -timeout=10 -max_len=8192
# The import forks a child per input, so it runs far fewer inputs a second;
# a crash of assimp in the child is a refusal, not a finding.
fuzz importer importer_fuzzer "the guarded mesh import" 0 "$top/tests/fuzz/importer_seeds" -- \
  -timeout=30 -max_len=65536

[ "$failed" -eq 0 ] || exit 1
echo "fuzz: no crash in $seconds s of each"
