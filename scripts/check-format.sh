#!/usr/bin/env bash
# Checks the layout of the C++ lines a change touches against .clang-format, with
# clang-format 14 through git clang-format: untouched lines are never reported, so the
# check never asks for the whole tree to be reformatted. Exits 1 and prints the wanted
# diff when a touched line is misformatted. Files not yet added to git are not seen.
#
# The change is everything (committed or not) since the merge-base with main; on main
# itself (as CI sees a fresh clone) it is the last commit, for a merge what it brings in.
# For a branch whose commits are all on main, only uncommitted lines count. Set
# LQ_FORMAT_BASE to compare with another commit.
#   scripts/check-format.sh           check
#   git clang-format-14 <base>        reformat the touched lines in place
set -euo pipefail
cd "$(dirname "$0")/.."

if ! git rev-parse --git-dir > /dev/null 2>&1; then
  echo "format check: not a git checkout; nothing to compare with"
  exit 0
fi

base=${LQ_FORMAT_BASE:-}
if [[ -z "$base" ]]; then
  head=$(git rev-parse HEAD)
  for main in main origin/main; do
    main_commit=$(git rev-parse -q --verify "$main^{commit}") || continue
    if [[ "$main_commit" == "$head" ]]; then
      # On main itself (as CI sees a fresh clone): the last commit is the change; for a
      # merge, what it brings into its first parent.
      base=$(git rev-parse -q --verify 'HEAD~1^{commit}' || true)
    else
      # A branch whose commits are all on main already: only uncommitted lines are new.
      base=$(git merge-base HEAD "$main" || true)
    fi
    break
  done
  # Without main at all: the last commit.
  [[ -n "$base" ]] || base=$(git rev-parse -q --verify 'HEAD~1^{commit}' || true)
fi
if [[ -z "$base" ]]; then
  echo "format check: no parent commit to compare with (a root commit or a one-commit clone)"
  exit 0
fi

echo "format check: lines changed since $(git rev-parse --short "$base")"
# git clang-format exits 0 whether or not it would change anything; what it prints tells.
out=$(git clang-format-14 --binary clang-format-14 --extensions c,cc,cpp,h,hpp --style file --diff "$base" 2>&1) || {
  echo "$out" >&2
  exit 1
}
case "$out" in
  "no modified files to format" | "clang-format did not modify any files")
    echo "format check: $out"
    ;;
  *)
    echo "$out"
    echo "format check: the changed lines above are not laid out as .clang-format asks; run" >&2
    echo "    git clang-format-14 $(git rev-parse --short "$base")" >&2
    exit 1
    ;;
esac
