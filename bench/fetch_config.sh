#!/usr/bin/env bash
# Fetches API and configuration files written elsewhere for trying the API/config summary
# readers: the .proto files of the protocol buffers development package, the OpenAPI test
# documents of a Go OpenAPI library, the Cargo.toml files of a few Rust crates, one large
# GraphQL schema and the AsyncAPI JSON schemas of two npm packages. Lays them out under
# ~/.cache/lanternquill-bench/config/files/<format>/. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/config"
mkdir -p "$dest/deb" "$dest/npm" "$dest/files"
cd "$dest/deb"
for p in libprotobuf-dev golang-github-getkin-kin-openapi-dev librust-serde-dev librust-tokio-dev \
         librust-regex-dev librust-clap-dev librust-rand-dev librust-log-dev librust-syn-dev; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "skipped $p"
done
for d in *.deb; do dpkg-deb -x "$d" "x-${d%%_*}"; done
cd "$dest/npm"
compgen -G "octokit-graphql-schema-*.tgz" >/dev/null || npm pack @octokit/graphql-schema@15.26.1 >/dev/null 2>&1
compgen -G "asyncapi-specs-*.tgz" >/dev/null || npm pack @asyncapi/specs@6.11.1 >/dev/null 2>&1
for t in *.tgz; do mkdir -p "x-${t%.tgz}"; tar xzf "$t" -C "x-${t%.tgz}"; done
cd "$dest/files"
rm -rf proto openapi toml graphql jsonschema yaml
mkdir -p proto openapi toml graphql jsonschema yaml
find "$dest/deb/x-libprotobuf-dev" -name '*.proto' -exec cp {} proto/ \;
find "$dest/deb/x-golang-github-getkin-kin-openapi-dev" -type f \( -name '*.json' -o -name '*.yaml' -o -name '*.yml' \) \
  -path '*testdata*' | while read -r f; do
  cp "$f" "openapi/$(echo "${f#*kin-openapi/}" | tr '/' '_')"
done
find "$dest/deb" -name Cargo.toml | while read -r f; do
  crate=$(basename "$(dirname "$f")"); cp "$f" "toml/${crate}.toml"
done
find "$dest/npm/x-octokit-graphql-schema-"* -name 'schema.graphql' -exec cp {} graphql/ \;
find "$dest/npm/x-asyncapi-specs-"* -name '*.json' ! -name package.json | while read -r f; do
  cp "$f" "jsonschema/$(echo "${f#*package/}" | tr '/' '_')"
done
# YAML files for the loader: every .yaml/.yml of the fetched packages.
find "$dest/deb" "$dest/npm" -type f \( -name '*.yaml' -o -name '*.yml' \) | while read -r f; do
  cp "$f" "yaml/$(echo "$f" | md5sum | cut -c1-8)-$(basename "$f")"
done
for d in */; do echo "$d $(ls "$d" | wc -l)"; done
