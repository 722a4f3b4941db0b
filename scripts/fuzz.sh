#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ (all of them in one program, build-fuzz/lq_fuzz, which LQ_FUZZ_TARGET points
# at one target) and runs one target, or each in turn, for a while.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]     e.g. scripts/fuzz.sh csv_fuzz 600
#   scripts/fuzz.sh --all SECONDS [libFuzzer options...]       every target in turn, SECONDS each;
#                                                              exits non-zero if any found a fault
#   scripts/fuzz.sh --list                                     the targets
#
# The run starts from the committed seeds (fuzz/corpus/TARGET), the generated ones
# (fuzz/make_seeds.py) and the kept crash inputs (fuzz/regressions/TARGET), and grows its
# own corpus in build-fuzz/corpus/TARGET, which later runs resume from. A crash, a leak, a
# timeout or an out-of-memory input is written to fuzz/regressions/TARGET/, where the test
# suite replays it from then on. The final statistics (runs, executions per second) end
# the output. The exit status is libFuzzer's: non-zero when the run found a fault.
#
# The tree is configured as
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#     -DLQ_BUILD_FUZZ=ON -DLQ_SANITIZE=ON -DLQ_WERROR=ON -DLQ_BUILD_TESTS=OFF -DLQ_BUILD_BENCH=OFF
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

if [[ "${1:-}" == --list ]]; then
  for src in fuzz/*_fuzz.cpp; do basename "$src" .cpp; done
  exit 0
fi
if (( $# < 2 )); then
  echo "usage: scripts/fuzz.sh TARGET|--all SECONDS [libFuzzer options...]   (scripts/fuzz.sh --list)" >&2
  exit 2
fi
if [[ "$1" == --all ]]; then
  shift
  failed=()
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    "$0" "$name" "$@" || failed+=("$name")
  done
  if (( ${#failed[@]} )); then
    echo "== fuzzing found faults in: ${failed[*]}"
    exit 1
  fi
  echo "== every target ran clean"
  exit 0
fi
target=$1
seconds=$2
shift 2
[[ -f "fuzz/$target.cpp" && "$target" == *_fuzz ]] || { echo "no fuzz target $target (see --list)" >&2; exit 2; }
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "SECONDS must be a whole number" >&2; exit 2; }

# clang, libFuzzer and the sanitizer runtimes (the developer tools).
scripts/install-packages.sh scripts/debian-packages-dev.txt
tree=build-fuzz
mkdir -p "$tree"
# Two runs may start together: the configure, the build and the seed generation of one
# finish before the other's begin, so neither links against a library being rewritten.
{
  flock 9
  if [[ ! -f "$tree/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLQ_BUILD_FUZZ=ON -DLQ_SANITIZE=ON -DLQ_WERROR=ON -DLQ_BUILD_TESTS=OFF -DLQ_BUILD_BENCH=OFF
  fi
  ninja -C "$tree" -j "${LQ_JOBS:-4}" lq_fuzz
  python3 fuzz/make_seeds.py "$tree/fuzz-seeds"
} 9> "$tree/.fuzz-build.lock"
corpus=$tree/corpus/$target
regressions=fuzz/regressions/$target
mkdir -p "$corpus" "$regressions"
seeds=("$corpus")
for dir in "fuzz/corpus/$target" "$tree/fuzz-seeds/$target" "$regressions"; do
  [[ -d "$dir" ]] && seeds+=("$dir")
done
options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1
  -artifact_prefix="$regressions/")
[[ -f "fuzz/$target.dict" ]] && options+=(-dict="fuzz/$target.dict")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "== fuzzing $target for $seconds s from ${seeds[*]}"
LQ_FUZZ_TARGET=$target exec "$tree/lq_fuzz" "${options[@]}" "$@" "${seeds[@]}"
