#!/usr/bin/env bash
# Fetches real graph diagram files for the graph bench and the real-file checks, laid out
# under ~/.cache/lanternquill-bench/graph/:
#   graphviz/   the example graphs of Debian's graphviz-doc (*.gv, *.dot)
#   mermaid/    the diagram texts of npm @mermaid-js/examples, one .mmd file per example
# Nothing fetched here is committed. Re-running skips what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/graph"
mkdir -p "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -d "$root/graphviz" ]]; then
  (cd "$work" && apt-get download graphviz-doc >/dev/null && dpkg-deb -x graphviz-doc_*.deb doc)
  mkdir -p "$root/graphviz"
  find "$work/doc" -type f \( -name '*.gv' -o -name '*.dot' -o -name '*.gv.gz' \) | while read -r f; do
    case "$f" in
      *.gz) gunzip -c "$f" > "$root/graphviz/$(basename "${f%.gz}")" ;;
      *) cp "$f" "$root/graphviz/" ;;
    esac
  done
fi

if [[ ! -d "$root/mermaid" ]]; then
  (cd "$work" && npm pack --silent @mermaid-js/examples >/dev/null && mkdir pkg && tar -xzf mermaid-js-examples-*.tgz -C pkg)
  mkdir -p "$root/mermaid"
  # The examples module holds each diagram text as a template literal after "code:", in
  # sections that start with a "// src/examples/NAME.ts" comment.
  python3 - "$work/pkg/package" "$root/mermaid" <<'PY'
import pathlib, re, sys
src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
module = next(src.rglob("mermaid-examples.core.mjs"))
text = module.read_text(encoding="utf-8", errors="replace")
count = 0
for section in re.split(r"\n// src/examples/", text)[1:]:
    name = re.match(r"[\w-]+", section).group(0)
    for match in re.finditer(r"code:\s*`((?:[^`\\]|\\.)*)`", section):
        code = match.group(1).replace("\\`", "`").replace("\\\\", "\\")
        count += 1
        (out / f"{name}-{count:03d}.mmd").write_text(code, encoding="utf-8")
print(f"{count} mermaid examples")
PY
fi
echo "graph files under $root: $(find "$root" -type f | wc -l)"
