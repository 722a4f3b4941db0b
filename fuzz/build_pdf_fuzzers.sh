#!/usr/bin/env bash
# Builds the PDF fuzz targets (pdf_*_fuzz.cpp) with clang, libFuzzer, ASan and UBSan.
#
# clang 14 cannot compile the object library's headers in C++20 mode together with
# libstdc++ 12 (a vector of an incomplete type in its JSON header), so the three files of
# the object layer that include them are compiled with g++ (without instrumentation) and
# linked into the clang-built targets; everything else is instrumented as usual.
#   fuzz/build_pdf_fuzzers.sh [out-dir]       (default build-fuzz/bin)
# Run for example:
#   build-fuzz/bin/pdf_content_fuzz -dict=fuzz/pdf_content_fuzz.dict -max_total_time=600 corpus/
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
out=${1:-build-fuzz/bin}
jobs=${LQ_FUZZ_JOBS:-4}
mkdir -p "$out" build-fuzz/gcc-objects

if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLQ_BUILD_FUZZ=ON -DLQ_SANITIZE=ON -DLQ_BUILD_TESTS=OFF -DLQ_BUILD_BENCH=OFF
fi
# The object-layer files fail here by design; every other object is built.
ninja -C build-fuzz -k 0 -j "$jobs" lq_core >/dev/null 2>&1 || true

layer=(pdf_object pdf_document pdf_decode)
for f in "${layer[@]}"; do
  g++ -std=c++20 -O1 -g -fPIC -Isrc -Ibindings/python -DPOINTERHOLDER_TRANSITION=4 \
    -c "src/pdf/$f.cpp" -o "build-fuzz/gcc-objects/$f.o"
done
exclude=$(printf '%s\\.cpp\\.o$|' "${layer[@]}")
mapfile -t objects < <(find build-fuzz/CMakeFiles/lq_core.dir -name '*.o' | grep -v -E "/pdf/(${exclude%|})")
libs=$(pkg-config --libs libqpdf libzip spng libturbojpeg)
for src in fuzz/pdf_*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  # shellcheck disable=SC2086
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer \
    -Isrc -Ibindings/python -DPOINTERHOLDER_TRANSITION=4 "$src" "${objects[@]}" build-fuzz/gcc-objects/*.o \
    $libs -lz -lpthread -o "$out/$name"
  echo "built $out/$name"
done
