#!/usr/bin/env bash
# Fetches scientific container files written elsewhere for trying the NetCDF and HDF5 header
# converters: the NetCDF classic test files of python3-scipy and the HDF5 test files of
# python3-h5py-serial. Lays them out under ~/.cache/lanternquill-bench/sciheaders/ (nc/, h5/),
# one name per file with its package as prefix. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/sciheaders"
mkdir -p "$dest"/{deb,pkg,nc,h5}
cd "$dest/deb"
for p in python3-scipy python3-h5py-serial; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "download failed: $p"
done
for d in *.deb; do dpkg-deb -x "$d" "$dest/pkg"; done
cd "$dest"
while IFS= read -r f; do cp "$f" "nc/scipy-$(basename "$f")"; done < <(find pkg -path '*scipy/io/tests/data/*' -name '*.nc')
while IFS= read -r f; do cp "$f" "h5/h5py-$(basename "$f")"; done < <(find pkg -path '*h5py*' -name '*.h5')
ls nc h5
