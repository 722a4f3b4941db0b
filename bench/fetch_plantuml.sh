#!/usr/bin/env bash
# Fetches real PlantUML texts for the text diagram real-file check, laid out under
# ~/.cache/lanternquill-bench/plantuml/:
#   diagrams/  every file of npm @tmorin/plantuml-libs that holds a @startuml block (the
#              libraries' own example diagrams: C4, event storming, integration patterns...)
#   library/   every 20th of its other files: procedure and sprite definitions meant to be
#              included, which are no diagram on their own
# Nothing fetched here is committed. Re-running skips what is already there.
set -euo pipefail
root="${HOME}/.cache/lanternquill-bench/plantuml"
if [[ -d "$root/diagrams" ]]; then
  echo "plantuml files under $root: $(find "$root" -type f | wc -l)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent @tmorin/plantuml-libs >/dev/null && mkdir pkg && tar -xzf tmorin-plantuml-libs-*.tgz -C pkg)
mkdir -p "$root/diagrams" "$root/library"
n=0
find "$work/pkg/package/distribution" -type f -name '*.puml' | sort | while read -r f; do
  name=$(echo "${f#"$work/pkg/package/distribution/"}" | tr '/' '_')
  if grep -q '@startuml' "$f"; then
    cp "$f" "$root/diagrams/$name"
  else
    n=$((n + 1))
    if (( n % 20 == 0 )); then cp "$f" "$root/library/$name"; fi
  fi
done
echo "plantuml files under $root: $(find "$root" -type f | wc -l)"
