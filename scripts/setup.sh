#!/usr/bin/env bash
# Sets up a Debian 12 machine for lanternquill and builds it.
#   scripts/setup.sh            install missing packages (as root), configure and build
#   LQ_SANITIZE=1 scripts/setup.sh   also build the ASan/UBSan tree in build-asan/
# Idempotent: packages already installed are not touched and an up-to-date build does no work.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < scripts/debian-packages.txt

if (( ${#missing[@]} )); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "need root to install packages: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_DIR="${CCACHE_DIR:-$here/.ccache}"

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
}

configure build
ninja -C build -j "$jobs"

if [[ "${LQ_SANITIZE:-0}" == 1 ]]; then
  configure build-asan -DLQ_SANITIZE=ON -DLQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DLQ_PYTHON_PACKAGE_DIR="$here/build-asan/python/lanternquill"
  ninja -C build-asan -j "$jobs"
fi
