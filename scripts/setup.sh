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

jobs=${LQ_JOBS:-$(nproc 2>/dev/null || echo 2)}
export CCACHE_DIR="${CCACHE_DIR:-$here/.ccache}"

configure() {  # dir, extra cmake args...
  # A tree is configured once; a tree made before warnings became errors is configured
  # again with the same arguments, which keeps its other settings.
  local dir=$1; shift
  if [[ -f "$dir/build.ninja" ]] && grep -qx 'LQ_WERROR:BOOL=ON' "$dir/CMakeCache.txt"; then
    return
  fi
  cmake -S . -B "$dir" -G Ninja -DLQ_WERROR=ON "$@"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build -j "$jobs"

# The module is copied into the package only when it is relinked. Should the copy there
# differ from the one built (replaced or removed by hand or by an older sanitizer tree),
# place it again, so that an up-to-date build always leaves an importable package.
module=$(find build -maxdepth 1 -name '_native*.so' -print -quit)
package=$(sed -n 's/^LQ_MODULE_PACKAGE_DIR:INTERNAL=//p' build/CMakeCache.txt)
if [[ -n "$module" && -n "$package" ]] && ! cmp -s "$module" "$package/$(basename "$module")"; then
  echo "placing $module in $package"
  cmake -E make_directory "$package"
  cmake -E copy_if_different python/lanternquill/__init__.py "$package/"
  cmake -E copy "$module" "$package/"
fi

if [[ "${LQ_SANITIZE:-0}" == 1 ]]; then
  # The sanitizer tree keeps its module in build-asan/python/lanternquill.
  configure build-asan -DLQ_SANITIZE=ON -DLQ_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ninja -C build-asan -j "$jobs"
fi
