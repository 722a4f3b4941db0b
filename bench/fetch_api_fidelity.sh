#!/usr/bin/env bash
# Fetches the real files of the API, schema and XML vocabulary fidelity bench
# (bench/api_fidelity_bench.py) and lays them out under
# ~/.cache/lanternquill-bench/api_fidelity/files/<kind>/: Swagger 2 and OpenAPI documents of
# three Go OpenAPI libraries (JSON and YAML), their JSON documents written again as flow-style
# YAML, the Kubernetes manifests of a merge library's test data with their JSON twins, the
# DocBook XSLT stylesheets, and CML molecules written by Open Babel from SMILES. Nothing here
# is committed. Needs python3-yaml and openbabel.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/api_fidelity"
mkdir -p "$dest/deb" "$dest/files"
cd "$dest/deb"
for p in golang-github-go-openapi-spec-dev golang-github-go-openapi-loads-dev golang-github-go-openapi-validate-dev \
         golang-github-getkin-kin-openapi-dev golang-k8s-sigs-structured-merge-diff-dev docbook-xsl; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "skipped $p"
done
for d in *.deb; do dpkg-deb -x "$d" x; done
cd "$dest/files"
rm -rf openapi flow k8s xslt cml
mkdir -p openapi flow k8s xslt cml
n=0
find "$dest/deb/x/usr/share/gocode/src" -type f \( -name '*.json' -o -name '*.yaml' -o -name '*.yml' \) \
  \( -path '*go-openapi*' -o -path '*kin-openapi*' \) | sort | while read -r f; do
  if grep -qE '^(swagger|openapi):|"(swagger|openapi)" *:' "$f"; then
    ext=${f##*.}; [[ $ext == yml ]] && ext=yaml
    base=$(echo "$f" | md5sum | cut -c1-8)-$(basename "${f%.*}" | tr -c 'A-Za-z0-9_\n-' '_')
    cp "$f" "openapi/${base}.openapi.${ext}"
  fi
done
# Every JSON document that YAML reads, written again in flow style (the flow-YAML twins).
python3 - "$dest/files" <<'PY'
import json, pathlib, sys, yaml
root = pathlib.Path(sys.argv[1])
for p in sorted((root / "openapi").glob("*.openapi.json")):
    try:
        doc = json.loads(p.read_text(encoding="utf-8"))
    except Exception:
        continue
    if isinstance(doc, dict):
        (root / "flow" / p.name.replace(".openapi.json", ".openapi.yaml")).write_text(
            yaml.safe_dump(doc, default_flow_style=True, width=100000), encoding="utf-8")
        (root / "flow" / p.name).write_text(json.dumps(doc, indent=1), encoding="utf-8")
PY
for f in "$dest"/deb/x/usr/share/gocode/src/sigs.k8s.io/structured-merge-diff/internal/testdata/*.yaml; do
  grep -q '^apiVersion:' "$f" && grep -q '^metadata:' "$f" || continue
  name=$(basename "${f%.yaml}")
  cp "$f" "k8s/${name}.k8s.yaml"
  python3 -c 'import sys,yaml,json;print(json.dumps(yaml.safe_load(open(sys.argv[1]))))' "$f" > "k8s/${name}.k8s.json"
done
find "$dest/deb/x/usr/share/xml/docbook/stylesheet" -name '*.xsl' | sort | while read -r f; do
  cp "$f" "xslt/$(echo "$f" | md5sum | cut -c1-8)-$(basename "$f")"
done
i=0
for smiles in CCO c1ccccc1 CC\(=O\)O CN1C=NC2=C1C\(=O\)N\(C\(=O\)N2C\)C O=C=O N CC\(C\)O C1CCCCC1 \
              OC\(=O\)c1ccccc1O CC\(=O\)Oc1ccccc1C\(=O\)O C=C C#N ClC\(Cl\)Cl OCC\(O\)CO \
              NC\(C\)C\(=O\)O c1ccncc1 CS\(=O\)C O; do
  i=$((i + 1))
  obabel -:"$smiles" -ocml -O "cml/m${i}.cml" >/dev/null 2>&1 || echo "obabel failed on $smiles"
done
for d in */; do echo "$d $(ls "$d" | wc -l)"; done
