#!/usr/bin/env bash
# Fetches Markdown and R Markdown files written elsewhere for the reference-link, math and
# bracket measures of bench/markup_bench.py (--formats md-refs,rmd-math), from Debian
# packages: the READMEs and changelogs (many in the keep-a-changelog form, whose headings
# are shortcut references such as "## [1.2.0]" defined at the foot) that Rust crate and Go
# module source packages ship, and the R Markdown vignettes of R packages. Laid out under
# ~/.cache/lanternquill-bench/markdown-refs/files/{md,rmd}/; nothing here is committed.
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
cd "$dest/debs"
want=()
for c in "${crates[@]}"; do want+=("librust-$c-dev"); done
want+=("${goms[@]}" "${rpkgs[@]}")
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
for pkg in *; do
  while IFS= read -r -d '' f; do place md "$pkg" "$f"; done < <(find "$pkg" -type f \( -iname '*.md' -o -iname '*.md.gz' \) -size -400k -print0)
  while IFS= read -r -d '' f; do place rmd "$pkg" "$f"; done < <(find "$pkg" -type f \( -name '*.Rmd' -o -name '*.Rmd.gz' \) -print0)
done
echo "md: $(ls "$dest/files/md" | wc -l)  rmd: $(ls "$dest/files/rmd" | wc -l)"
