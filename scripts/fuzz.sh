#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan/UBSan in build-fuzz/ and, when a target
# is named, runs it for the given seconds over a corpus in build-fuzz/corpus/<target>
# (seeded from the target's seed script when there is one, and from the crash inputs kept
# under fuzz/regressions/<target>/, which are replayed first).
#
#   scripts/fuzz.sh                          # build only
#   scripts/fuzz.sh pdf_document_fuzz 600    # build, then fuzz for 600 s
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
seconds=${2:-60}
jobs=${LQ_FUZZ_BUILD_JOBS:-4}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLQ_BUILD_FUZZ=ON -DLQ_SANITIZE=ON -DLQ_BUILD_TESTS=OFF -DLQ_BUILD_BENCH=OFF \
  -DLQ_PYTHON_PACKAGE_DIR="$PWD/build-fuzz/python/lanternquill" >/dev/null
ninja -C build-fuzz -j"$jobs"
[ -n "$target" ] || exit 0

corpus=build-fuzz/corpus/$target
mkdir -p "$corpus" build-fuzz/artifacts
case "$target" in
  pdf_document_fuzz) python3 fuzz/make_pdf_seeds.py "$corpus" ;;
esac
regressions=fuzz/regressions/$target
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  build-fuzz/"$target" "$regressions"/*
fi
dict=()
[ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
[ "$target" = pdf_document_fuzz ] && dict=(-dict=fuzz/pdf_content_fuzz.dict)
ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  build-fuzz/"$target" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3000 \
  -max_len=20000 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1
