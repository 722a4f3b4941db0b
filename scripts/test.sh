#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite: the layout check of the changed
# C++ lines, then GoogleTest and the fuzz-target replays under ctest and pytest, first in the
# normal build, then again under AddressSanitizer and UndefinedBehaviorSanitizer. Exits
# non-zero when any of them fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lanternquill/ccache}"
mkdir -p "$CCACHE_DIR"
start=$SECONDS
ccache -z > /dev/null 2>&1 || true
# The include layering (scripts/layers.txt) is checked before anything is built: an include
# that points up, sideways or into another folder's internal header fails the run here.
echo "== include layering"
python3 scripts/check-layers.py || exit 1
echo "== the five longest functions (scripts/long-functions.py; not a failure)"
python3 scripts/long-functions.py --min 0 --top 5
LQ_SANITIZE=1 scripts/setup.sh --test || exit 1
echo "== built both trees in $(( SECONDS - start )) s; compiler cache of this run:"
ccache -s 2>/dev/null || true

status=0
run() {  # label, command...
  local label=$1; shift
  echo "== $label"
  "$@" || { echo "== $label FAILED"; status=1; }
}

jobs=${LQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
run "format of the changed lines" scripts/check-format.sh
run "ctest" ctest --test-dir build --output-on-failure -j "$jobs"
# pytest loads only the plugins the suite uses, named here, whatever else the machine has
# installed (a plugin can skip or change cases: one gives a plain "slow" marker its own
# meaning); it spreads the cases over the cores (pytest-xdist), the cases marked lq_slow first.
export PYTEST_DISABLE_PLUGIN_AUTOLOAD=1
pytest_options=(-p xdist -n "$jobs")
run "pytest" env PYTHONPATH="$here/python" /usr/bin/python3 -m pytest -q "${pytest_options[@]}" tests

asan_rt=$(gcc -print-file-name=libasan.so)
ubsan_rt=$(gcc -print-file-name=libubsan.so)
asan_common=abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Our own programs are held to leak checking; the interpreter keeps memory alive at exit
# by design, so pytest runs without it.
run "ctest (ASan/UBSan)" env ASAN_OPTIONS="detect_leaks=1:$asan_common" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
# Each sanitized worker holds its shadow memory and a quarantine of freed blocks (1.5 to 2 GB
# after the large-input cases), so at most eight run at once: fifteen filled the 24 GB machine
# and its kernel ended workers in the middle of their cases.
asan_jobs=$(( jobs < 8 ? jobs : 8 ))
run "pytest (ASan/UBSan)" env ASAN_OPTIONS="detect_leaks=0:$asan_common" LD_PRELOAD="$asan_rt:$ubsan_rt" \
  PYTHONPATH="$here/build-asan/python" /usr/bin/python3 -m pytest -q -p no:cacheprovider -p xdist -n "$asan_jobs" tests

echo "== whole run: $(( SECONDS - start )) s"

exit $status
