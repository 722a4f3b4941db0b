#!/usr/bin/env bash
# Lays out the real FITS and HDF5 files of bench/fits_hdf5_bench.py under DIR (default
# /tmp/lq-fits-hdf5): the FITS test data of Debian python3-ccdproc and python3-photutils (the
# gzip'd counts image unpacked), tile-compressed copies of three of them made with fpack
# (RICE_1 and GZIP_1; Debian libcfitsio-bin), and the HDF5 files of python3-h5py's tests and
# python3-sfepy's meshes. Nothing is committed.
set -euo pipefail
dir=${1:-/tmp/lq-fits-hdf5}
mkdir -p "$dir" && cd "$dir"
for p in python3-ccdproc python3-photutils python3-h5py-serial python3-sfepy; do
  ls ${p}_*.deb >/dev/null 2>&1 || apt-get download "$p"
  [ -d "x_$p" ] || dpkg-deb -x ${p}_*.deb "x_$p"
done
rm -rf fits h5 && mkdir -p fits h5
find x_python3-ccdproc -name '*.fits' -exec cp {} fits/ \;
find x_python3-photutils -name 'fermi_counts.fits.gz' -exec sh -c 'zcat "$1" > fits/fermi_counts.fits' _ {} \;
for f in a8280271 fermi_counts science-mef; do
  [ -f "fits/$f.fits" ] || continue
  for kind in r g; do
    cp "fits/$f.fits" "fits/$f-$kind.fits"
    fpack -$kind -D -Y "fits/$f-$kind.fits"
    mv "fits/$f-$kind.fits.fz" "fits/$f-tiled-$kind.fits"
  done
done
find x_python3-h5py-serial x_python3-sfepy \( -name '*.h5' -o -name '*.hdf5' \) -size -20M -exec cp {} h5/ \;
echo "$dir"
