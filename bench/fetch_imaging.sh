#!/usr/bin/env bash
# Lays out the real DICOM and JPEG 2000 files of the imaging bench under DIR (default
# /work/realfiles/imaging): Debian test-data packages, unpacked; a DICOMDIR media set made with
# dcmmkdir over copies of some images; deflated copies of four images made with dcmconv; an
# encapsulated PDF made with pdf2dcm. Nothing is committed.
set -euo pipefail
dir=${1:-/work/realfiles/imaging}
mkdir -p "$dir" && cd "$dir"
for p in octave-dicom dicomscope heudiconv dicom3tools python3-glymur; do
  ls ${p}_*.deb >/dev/null 2>&1 || apt-get download "$p"
  [ -d "x_$p" ] || dpkg-deb -x ${p}_*.deb "x_$p"
done
rm -rf files && mkdir -p files
find x_* \( -name '*.dcm' -o -name '*.jp2' -o -name '*.j2k' -o -name '*.jpx' \) -exec cp {} files/ \;
# Deflated data sets (dcmconv +td) of four uncompressed images.
for f in 0051.dcm phantom.dcm axasc35.dcm 0001.dcm; do
  [ -f "files/$f" ] && dcmconv +td "files/$f" "files/deflated-$f" >/dev/null 2>&1 || true
done
rm -rf mediaset && mkdir -p mediaset/IMG
i=0
for f in files/0051.dcm files/phantom.dcm files/axasc35.dcm files/0001.dcm; do
  i=$((i + 1))
  cp "$f" "mediaset/IMG/F$i"
done
(cd mediaset && dcmmkdir --general-purpose +r IMG >/dev/null 2>&1 || true)
pdf=$(find /usr/share/doc -name '*.pdf' -size -200k 2>/dev/null | head -1)
if [ -n "$pdf" ]; then pdf2dcm "$pdf" files/encapsulated-pdf.dcm >/dev/null 2>&1 || true; fi
echo "$dir"
