#!/usr/bin/env bash
# Checks where each kind of build tree places the built module, by configuring scratch trees
# (nothing is compiled): a normal tree uses the source tree's package, a sanitizer or fuzz
# tree a package under its own build folder, an explicit directory wins, and a sanitizer
# tree pointed at the source tree's package is refused at configure time.
#   scripts/check-package-dir.sh SCRATCH_DIR    (the directory is emptied and then used)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:?usage: check-package-dir.sh SCRATCH_DIR}
rm -rf "$scratch"
mkdir -p "$scratch"

configure() {  # tree name, extra cmake args...
  local dir=$scratch/$1; shift
  cmake -S "$src" -B "$dir" -G Ninja -DLQ_BUILD_TESTS=OFF -DLQ_BUILD_BENCH=OFF "$@" > "$dir.log" 2>&1
}
placed() {  # tree name
  sed -n 's/^LQ_MODULE_PACKAGE_DIR:INTERNAL=//p' "$scratch/$1/CMakeCache.txt"
}
expect() {  # what, got, wanted
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1: the module goes to '$2', expected '$3'" >&2
    exit 1
  fi
  echo "ok: $1: $2"
}

configure normal
expect "normal tree" "$(placed normal)" "$src/python/lanternquill"

configure asan -DLQ_SANITIZE=ON
expect "sanitizer tree" "$(placed asan)" "$scratch/asan/python/lanternquill"

configure fuzz -DLQ_BUILD_FUZZ=ON
expect "fuzz tree" "$(placed fuzz)" "$scratch/fuzz/python/lanternquill"

configure explicit -DLQ_SANITIZE=ON -DLQ_PYTHON_PACKAGE_DIR="$scratch/elsewhere"
expect "sanitizer tree with its own directory" "$(placed explicit)" "$scratch/elsewhere"

if configure refused -DLQ_SANITIZE=ON -DLQ_PYTHON_PACKAGE_DIR="$src/python/lanternquill/"; then
  echo "FAIL: a sanitizer tree was allowed to place its module in the source tree's package" >&2
  exit 1
fi
grep -q "names the source tree's package" "$scratch/refused.log" || { cat "$scratch/refused.log" >&2; exit 1; }
echo "ok: a sanitizer tree aimed at the source tree's package is refused"

rm -rf "$scratch"
