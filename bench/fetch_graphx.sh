#!/usr/bin/env bash
# Fetches real graph exchange files (GraphML, GEXF, XGMML, bracketed graph text) and, for
# the suffix check, geographic GML, from Debian documentation packages, laid out under
# ~/.cache/lanternquill-bench/graphx/<package>/ with gzip members unpacked. Nothing fetched
# here is committed. Re-running skips the packages already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/graphx"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

packages=(
  libigraph-doc      # igraph examples: karate, celegansneural, weighted (.gml), test.graphml
  r-cran-igraph      # igraph R tests: football, power, celegansneural (.gml), zachary.graphml
  ant-doc            # yEd diagrams of the manual (.graphml)
  libtango-doc       # yEd layer maps (.graphml)
  nova-doc           # a yEd process diagram (.graphml)
  openqa-doc         # a yEd architecture diagram (.graphml)
  python-osmnx-doc   # a street network (.graphml)
  python3-pattern    # a small GraphML example
  qvge               # the graph editor's examples (.gexf, .graphml, .gml)
  ruby-graphviz      # GraphML examples: clusters, hyperedges, ports, nesting
  python3-stetl      # geographic GML, which shares the .gml suffix
)

for package in "${packages[@]}"; do
  [[ -d "$root/$package" ]] && continue
  if ! (cd "$work" && apt-get download "$package" >/dev/null 2>&1); then
    echo "skipped $package (not downloadable)" >&2
    continue
  fi
  mkdir -p "$work/$package" "$root/$package"
  dpkg-deb -x "$work"/"${package}"_*.deb "$work/$package"
  find "$work/$package" -type f \( -iname '*.graphml' -o -iname '*.graphml.gz' -o -iname '*.gexf' \
    -o -iname '*.gexf.gz' -o -iname '*.xgmml' -o -iname '*.xgmml.gz' -o -iname '*.gml' -o -iname '*.gml.gz' \) |
    while read -r f; do
      name=$(basename "$f")
      case "$name" in
        *.gz) gunzip -c "$f" > "$root/$package/${name%.gz}" ;;
        *) cp "$f" "$root/$package/$name" ;;
      esac
    done
  rm -f "$work"/"${package}"_*.deb
done
# The fetched network data once more as another writer lays it out: GEXF and GraphML as
# networkx writes them (skipped when networkx is not installed).
if [[ ! -d "$root/networkx-written" ]] && python3 -c 'import networkx' 2>/dev/null; then
  mkdir -p "$root/networkx-written"
  python3 - "$root" <<'PY'
import pathlib, sys
import networkx as nx
root = pathlib.Path(sys.argv[1])
for source in sorted(root.glob("*igraph*/*.gml")):
    try:
        graph = nx.read_gml(source, label="id")
    except nx.NetworkXError:
        continue
    stem = root / "networkx-written" / f"{source.parent.name}-{source.stem}"
    nx.write_gexf(graph, f"{stem}.gexf")
    nx.write_graphml(graph, f"{stem}.graphml")
PY
fi
echo "graph exchange files under $root: $(find "$root" -type f | wc -l)"
