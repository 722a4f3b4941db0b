#!/usr/bin/env bash
# Fetches real bioinformatics files for bench/bio_bench.py, laid out under
# ~/.cache/lanternquill-bench/bio/<package>/ (the path inside the package flattened into the
# name). The packages are Debian's test and example data of the peer tools and libraries.
# Nothing fetched here is committed. Re-running skips what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/bio"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() {  # package, then the find expression of the files kept
  local pkg=$1
  shift
  [[ -d "$root/$pkg" ]] && return
  (cd "$work" && apt-get download "$pkg" >/dev/null && dpkg-deb -x "$pkg"_*.deb "$pkg")
  mkdir -p "$root/$pkg"
  find "$work/$pkg" -type f \( "$@" \) -size -64M | while read -r f; do
    rel=${f#"$work/$pkg/"}
    cp "$f" "$root/$pkg/$(echo "$rel" | tr '/ ' '__')"
  done
  rm -rf "$work/$pkg" "$work/$pkg"_*.deb
}

ext() {  # the find expression matching the given name patterns, in any case
  local first=1
  for p in "$@"; do
    [[ $first == 1 ]] || printf '%s\n' -o
    printf '%s\n%s\n' -iname "$p"
    first=0
  done
}

mapfile -t tracks < <(ext '*.bed' '*.bedgraph' '*.wig' '*.gff' '*.gff3' '*.gtf' '*.vcf' '*.sam' '*.maf' '*.fa' '*.fasta' '*.fq' '*.fastq')
fetch samtools-test "${tracks[@]}"
fetch bedtools-test "${tracks[@]}"
fetch r-bioc-rtracklayer "${tracks[@]}"
fetch python3-gffutils "${tracks[@]}"
fetch r-bioc-variantannotation "${tracks[@]}"
fetch python3-bx "${tracks[@]}"
fetch python3-pybedtools "${tracks[@]}"
fetch r-bioc-genomicfeatures "${tracks[@]}"
fetch r-bioc-gviz "${tracks[@]}"
fetch python3-htseq "${tracks[@]}"
fetch r-bioc-rsamtools "${tracks[@]}"
mapfile -t records < <(ext '*.gb' '*.gbk' '*.genbank' '*.embl' '*.em' '*.swiss' '*.txt' '*.dat' '*.aln' '*.sth' '*.sto' \
  '*.stockholm' '*.fastq' '*.fq' '*.fa' '*.fasta' '*.nwk' '*.newick' '*.tre' '*.nex' '*.nexus')
fetch python-biopython-doc "${records[@]}"
fetch hmmer-examples "${records[@]}"
fetch mrbayes "${records[@]}"
mapfile -t arff < <(ext '*.arff')
fetch weka "${arff[@]}"
fetch python3-scipy "${arff[@]}"
find "$root" -type f | sed "s|$root/||" | cut -d/ -f1 | sort | uniq -c
