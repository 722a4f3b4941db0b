#!/usr/bin/env bash
# Sets up a Debian 12 machine for lanternquill and builds it.
#   scripts/setup.sh            install the missing build packages (as root), configure and build
#                               the module (and the DICOM library it loads) only
#   scripts/setup.sh --test     also the packages and programs the tests need (scripts/test.sh
#                               passes it): the GoogleTest program, the fuzz replays and seeds
#   scripts/setup.sh --bench    also the benchmarks' peers and programs
#   LQ_SANITIZE=1 scripts/setup.sh   also build the ASan/UBSan tree in build-asan/
# Idempotent: packages already installed are not touched and an up-to-date build does no work.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

lists=(scripts/debian-packages-build.txt)
# The module and the DICOM library it loads; the test run adds the GoogleTest program, the
# fuzz replay runner and its seeds, the benchmarks their programs.
targets=(lq_module)
for arg in "$@"; do
  case $arg in
    --test) lists+=(scripts/debian-packages-test.txt); targets+=(lq_test_programs) ;;
    --bench) lists+=(scripts/debian-packages-bench.txt); targets+=(lq_bench_programs) ;;
    *) echo "usage: scripts/setup.sh [--test] [--bench]" >&2; exit 2 ;;
  esac
done
scripts/install-packages.sh "${lists[@]}"

jobs=${LQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The compiler cache lives outside the clone, so that a fresh clone of a commit this machine
# built before (as CI makes) finds its objects. Paths under the clone are hashed relative to
# it and the build directory is not hashed, so two clones at different paths share entries.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lanternquill/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
mkdir -p "$CCACHE_DIR"

configure() {  # dir, cmake args...
  # A tree is configured once for its arguments; a tree made with other arguments (an older
  # checkout's) is configured again with these, which keeps its other settings.
  local dir=$1; shift
  local settings="$*"
  if [[ -f "$dir/build.ninja" ]] && grep -qxF "LQ_TREE_SETTINGS:STRING=$settings" "$dir/CMakeCache.txt"; then
    return
  fi
  cmake -S . -B "$dir" -G Ninja -DLQ_WERROR=ON "-DLQ_TREE_SETTINGS:STRING=$settings" "$@"
}

# Line tables only (-g1): stack traces and profiles keep their file and line, and the
# objects, the archives and the links are a fraction of what full debug information costs.
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
ninja -C build -j "$jobs" "${targets[@]}"

# The module is copied into the package only when it is relinked. Should the copy there
# differ from the one built (replaced or removed by hand or by an older sanitizer tree),
# place it again, so that an up-to-date build always leaves an importable package.
# The package's Python files (every .py, .pyi and py.typed) are copied into a tree's own package
# whenever they differ, also when the module was not relinked, so that a sanitizer tree's
# package imports the current sources.
package_files=(python/lanternquill/*.py python/lanternquill/*.pyi python/lanternquill/py.typed)
sync_package() {  # tree
  local package
  package=$(sed -n 's/^LQ_MODULE_PACKAGE_DIR:INTERNAL=//p' "$1/CMakeCache.txt")
  [[ -n "$package" && "$(realpath -m "$package")" != "$(realpath python/lanternquill)" ]] || return 0
  cmake -E make_directory "$package"
  cmake -E copy_if_different "${package_files[@]}" "$package/"
}
# The DICOM toolkit's library (lq_dicom.so), loaded on the first DICOM file, goes with it.
package=$(sed -n 's/^LQ_MODULE_PACKAGE_DIR:INTERNAL=//p' build/CMakeCache.txt)
for module in $(find build -maxdepth 1 \( -name '_native*.so' -o -name 'lq_dicom.so' \) -print); do
  if [[ -n "$package" ]] && ! cmp -s "$module" "$package/$(basename "$module")"; then
    echo "placing $module in $package"
    cmake -E make_directory "$package"
    cmake -E copy "$module" "$package/"
  fi
done
sync_package build

if [[ "${LQ_SANITIZE:-0}" == 1 ]]; then
  # The sanitizer tree keeps its module in build-asan/python/lanternquill.
  # At -Og the sanitizer tree still reports every fault with its line; it compiles in two
  # thirds of the time -O1 takes (the instrumented tree is most of a cold build on few
  # cores), and its tests run within about a tenth of -O1's time, several times faster
  # than at -O0.
  configure build-asan -DLQ_SANITIZE=ON -DLQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-Og -g1" "-DCMAKE_C_FLAGS_DEBUG=-Og -g1"
  # The sanitizer tree has no benchmarks; it builds what the tests run under it.
  asan_targets=(lq_module)
  [[ " ${targets[*]} " == *" lq_test_programs "* ]] && asan_targets+=(lq_test_programs)
  ninja -C build-asan -j "$jobs" "${asan_targets[@]}"
  sync_package build-asan
fi
