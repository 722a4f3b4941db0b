#!/usr/bin/env bash
# Fetches JSON data files written elsewhere for trying the JSON data readers: proj.db of the
# PROJ data package (SQLite), the iso-codes JSON tables, an SBOM that the CycloneDX npm
# tool writes for its own install, a SARIF log that ESLint writes through the SARIF
# formatter, an LCOV tracefile that geninfo writes for a gcov build of the JSON reader's
# fuzz replay, and a large generic JSON file made from the iso-codes tables. Lays them out
# under ~/.cache/lanternquill-bench/json/files/<format>/. Nothing here is committed.
#
#     bench/fetch_json.sh            (run from the repository root)
set -euo pipefail
repo="$(pwd)"
dest="${HOME}/.cache/lanternquill-bench/json"
mkdir -p "$dest/deb" "$dest/npm" "$dest/gcov" "$dest/files"
cd "$dest/deb"
for p in proj-data iso-codes; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "skipped $p"
done
for d in *.deb; do dpkg-deb -x "$d" "x-${d%%_*}"; done

cd "$dest/npm"
if [ ! -f sbom/bom.json ]; then
  mkdir -p sbom && cd sbom
  [ -f package.json ] || echo '{"name": "lq-sbom-probe", "version": "1.0.0", "private": true}' > package.json
  npm install --no-audit --no-fund --ignore-scripts @cyclonedx/cyclonedx-npm@6.0.1 >/dev/null 2>&1 || echo "skipped cyclonedx-npm"
  npx --no-install cyclonedx-npm --output-format JSON --output-file bom.json >/dev/null 2>&1 || echo "no JSON SBOM"
  npx --no-install cyclonedx-npm --output-format XML --output-file bom.xml >/dev/null 2>&1 || echo "no XML SBOM"
  cd ..
fi
if [ ! -f lint/eslint.sarif ]; then
  mkdir -p lint && cd lint
  [ -f package.json ] || echo '{"name": "lq-sarif-probe", "version": "1.0.0", "private": true}' > package.json
  npm install --no-audit --no-fund --ignore-scripts eslint@8.57.0 @microsoft/eslint-formatter-sarif@3.1.0 >/dev/null 2>&1 ||
    echo "skipped eslint-formatter-sarif"
  # Lint ESLint's own sources (copied out of node_modules, which ESLint always ignores) with
  # a few core rules; the log is the figure, so ESLint's exit status (1 when it found
  # problems) is not an error here.
  rm -rf src && cp -r node_modules/eslint/lib src
  npx --no-install eslint --no-eslintrc --env node,es2022 --parser-options ecmaVersion:2022 \
    --rule 'no-unused-vars: warn' --rule 'no-undef: error' --rule 'eqeqeq: warn' --rule 'no-empty: warn' \
    -f @microsoft/eslint-formatter-sarif -o eslint.sarif src >/dev/null 2>&1 || true
  cd ..
fi

cd "$dest/gcov"
rm -f ./*.gcda
# The replay runner finds its targets in a table the build generates; this one has one row.
cat > registry.cpp <<'CPP'
#include "fuzz_registry.hpp"
extern "C" int lq_fuzz_entry_json_fuzz(const std::uint8_t*, std::size_t);
const LqFuzzTarget lq_fuzz_targets[] = {{"json_fuzz", lq_fuzz_entry_json_fuzz}};
const std::size_t lq_fuzz_target_count = 1;
CPP
g++ -std=c++20 -O1 --coverage -I"$repo/src" -I"$repo/fuzz" -DLLVMFuzzerTestOneInput=lq_fuzz_entry_json_fuzz \
  "$repo/fuzz/json_fuzz.cpp" "$repo/src/base/json_reader.cpp" "$repo/src/base/text_utf8.cpp" "$repo/src/base/ascii.cpp" -c
g++ -std=c++20 -O1 --coverage -I"$repo/fuzz" "$repo/fuzz/replay_main.cpp" registry.cpp -c
g++ --coverage ./*.o -o json_reader_replay
./json_reader_replay json_fuzz "$repo/fuzz/corpus/json_fuzz" "$repo/fuzz/corpus/json_data_fuzz" >/dev/null 2>&1 || true
# lcov --capture runs geninfo and adds the per-file totals (FNF/FNH, LF/LH, BRF/BRH).
lcov --quiet --capture --directory . --rc lcov_branch_coverage=1 -o json_reader.info >/dev/null 2>&1 || echo "no lcov output"

cd "$dest/files"
rm -rf sqlite json cyclonedx sarif lcov big
mkdir -p sqlite json cyclonedx sarif lcov big
find "$dest/deb/x-proj-data" -name 'proj.db' -exec cp {} sqlite/ \;
find "$dest/deb/x-iso-codes" -path '*json*' -name '*.json' -exec cp {} json/ \;
cp "$dest/npm/sbom/bom.json" cyclonedx/npm.cdx.json 2>/dev/null || true
cp "$dest/npm/sbom/bom.xml" cyclonedx/npm.cdx.xml 2>/dev/null || true
cp "$dest/npm/lint/eslint.sarif" sarif/ 2>/dev/null || true
cp "$dest/gcov/json_reader.info" lcov/ 2>/dev/null || true
# About 100 MB of generic JSON: the iso-codes tables repeated in one array, no repeated names.
# (It lies above the viewer's 64 MiB input budget; json_data_bench.py also builds the largest
# listing the budgets admit.)
python3 - json big/big.json <<'PY'
import json, pathlib, sys
tables = [json.loads(p.read_text(encoding="utf-8")) for p in sorted(pathlib.Path(sys.argv[1]).glob("*.json"))]
chunk = json.dumps(tables, ensure_ascii=False)
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("[")
    n = 0
    while out.tell() < 100_000_000:
        out.write(("," if n else "") + chunk)
        n += 1
    out.write("]")
PY
for d in */; do echo "$d $(ls "$d" | wc -l)"; done
