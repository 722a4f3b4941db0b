#!/usr/bin/env bash
# Fetches Markdown and R Markdown files written elsewhere for the reference-link, math and
# bracket measures of bench/markup_bench.py (--formats md-refs,rmd-math), from Debian
# packages: the READMEs and changelogs (many in the keep-a-changelog form, whose headings
# are shortcut references such as "## [1.2.0]" defined at the foot) that Rust crate and Go
# module source packages ship, and the R Markdown vignettes of R packages. Laid out under
# ~/.cache/lanternquill-bench/markdown-refs/files/{md,rmd}/. A second, fresh group (fresh/)
# holds the READMEs and changelogs that Node.js module packages ship, and changelogs made
# here in the keep-a-changelog form with seeded random releases, labels in any letter case
# and definitions above or below their use. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/markdown-refs"
mkdir -p "$dest/debs" "$dest/unpacked" "$dest/files/md" "$dest/files/rmd"
crates=(log clap hashbrown rand rand-core getrandom nix strsim pin-project-lite winnow toml-edit
        time chrono once-cell bitflags indexmap semver anstyle anstream clap-lex sha2 digest
        block-buffer hmac cipher aes crossbeam-utils crossbeam-channel rayon itertools either
        serde-yaml thiserror anyhow textwrap termcolor env-logger humantime uuid bumpalo
        tracing tracing-core regex regex-syntax memchr libc smallvec bytes mio socket2 tokio
        futures-util http url walkdir tempfile rustix signal-hook console indicatif dirs
        gimli object flate2 miniz-oxide crc32fast unicode-width petgraph heck arrayvec)
goms=(golang-github-spf13-cobra-dev golang-github-sirupsen-logrus-dev golang-github-stretchr-testify-dev
      golang-github-google-uuid-dev golang-github-pelletier-go-toml-dev golang-github-fsnotify-fsnotify-dev
      golang-github-mattn-go-isatty-dev golang-github-urfave-cli-dev golang-github-go-chi-chi-dev
      golang-github-gorilla-mux-dev golang-github-prometheus-client-golang-dev golang-github-masterminds-semver-dev
      golang-github-hashicorp-go-version-dev golang-github-klauspost-compress-dev golang-github-cespare-xxhash-dev)
rpkgs=(r-cran-rmarkdown r-cran-knitr r-cran-msm r-cran-expm r-cran-loo r-cran-posterior r-cran-glmnet
       r-cran-phangorn r-cran-emmeans r-cran-brms r-cran-bayesplot r-cran-dplyr r-cran-tidyr r-cran-deSolve
       r-cran-markovchain r-cran-distributional r-cran-sf r-cran-lavaan r-cran-mgcv r-cran-tibble r-cran-purrr
       r-cran-rstantools r-cran-bookdown r-cran-ggplot2 r-cran-insight r-cran-parameters r-cran-performance
       r-cran-bayestestr r-cran-effectsize r-cran-mcmcpack r-cran-ape r-cran-fitdistrplus r-cran-actuar)
nodes=(node-yargs node-chalk node-commander node-semver node-debug node-glob node-minimatch node-uuid
       node-ws node-express node-axios node-lodash node-async node-mkdirp node-rimraf node-which
       node-tap node-yaml node-acorn node-ajv node-browserslist node-postcss node-webpack node-eslint
       node-prettier node-rollup node-typescript node-undici node-esquery node-micromatch)
cd "$dest/debs"
want=()
for c in "${crates[@]}"; do want+=("librust-$c-dev"); done
want+=("${goms[@]}" "${rpkgs[@]}" "${nodes[@]}")
for p in "${want[@]}"; do
  compgen -G "${p,,}_*.deb" >/dev/null || flock /tmp/apt.lock apt-get download "${p,,}" >/dev/null 2>&1 || echo "could not download $p" >&2
done
for deb in *.deb; do
  name="${deb%%_*}"
  [ -d "$dest/unpacked/$name" ] || dpkg-deb -x "$deb" "$dest/unpacked/$name"
done
cd "$dest/unpacked"
# Each file is named after its package and its path inside it, so names never collide.
place() {  # place KIND PACKAGE FILE
  local rel="${3#"$2"/}"
  local name="$2--$(echo "$rel" | tr '/' '_')"
  case "$name" in
    *.gz) gunzip -c "$3" > "$dest/files/$1/${name%.gz}" ;;
    *) cp "$3" "$dest/files/$1/$name" ;;
  esac
}
mkdir -p "$dest/files/fresh"
for pkg in node-*; do
  [ -d "$pkg" ] || continue
  while IFS= read -r -d '' f; do place fresh "$pkg" "$f"; done < <(find "$pkg" -type f \( -iname '*.md' -o -iname '*.md.gz' \) -size -400k -print0)
done
for pkg in *; do
  [[ "$pkg" == node-* ]] && continue
  while IFS= read -r -d '' f; do place md "$pkg" "$f"; done < <(find "$pkg" -type f \( -iname '*.md' -o -iname '*.md.gz' \) -size -400k -print0)
  while IFS= read -r -d '' f; do place rmd "$pkg" "$f"; done < <(find "$pkg" -type f \( -name '*.Rmd' -o -name '*.Rmd.gz' \) -print0)
done
python3 - "$dest/files/fresh" <<'PY'
import pathlib, random, sys
out = pathlib.Path(sys.argv[1])
for n in range(40):
    rng = random.Random(n)
    versions = [f"{rng.randint(0, 3)}.{rng.randint(0, 20)}.{rng.randint(0, 9)}" for _ in range(rng.randint(2, 12))]
    kinds = ["Added", "Changed", "Fixed", "Removed", "Deprecated", "Security"]
    lines = ["# Changelog", "", "All notable changes to this project are documented in this file.", ""]
    defs = [f"[Unreleased]: https://example.org/compare/v{versions[0]}...HEAD", "[The Docs]: https://example.org/docs"]
    if rng.random() < 0.5:
        lines += ["## [Unreleased]", ""]
    for i, v in enumerate(versions):
        label = v if rng.random() < 0.7 else f"v{v}"
        lines += [f"## [{label}] - 20{rng.randint(10, 24)}-{rng.randint(1, 12):02}-{rng.randint(1, 28):02}", ""]
        for kind in rng.sample(kinds, rng.randint(1, 3)):
            lines += [f"### {kind}", ""]
            for _ in range(rng.randint(1, 4)):
                issue = rng.randint(1, 900)
                ref = rng.choice([f"[#{issue}]", f"[#{issue}][]", f"[PR {issue}][#{issue}]", "[the docs]"])
                lines.append(f"- A change to `x` in {ref} by [user{issue % 7}].")
                defs.append(f"[#{issue}]: https://example.org/pull/{issue}")
                defs.append(f"[user{issue % 7}]: https://example.org/user{issue % 7}")
            lines.append("")
        nxt = versions[i + 1] if i + 1 < len(versions) else "0.0.0"
        defs.append(f"[{label.upper() if rng.random() < 0.2 else label}]: https://example.org/compare/v{nxt}...v{v}")
    rng.shuffle(defs)
    lines = defs + [""] + lines if rng.random() < 0.3 else lines + defs
    (out / f"made--keep-a-changelog-{n:02}.md").write_text("\n".join(lines) + "\n", encoding="utf-8")
PY
echo "md: $(ls "$dest/files/md" | wc -l)  rmd: $(ls "$dest/files/rmd" | wc -l)  fresh: $(ls "$dest/files/fresh" | wc -l)"
