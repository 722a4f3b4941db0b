#!/usr/bin/env bash
# Fetches real graph diagram files for the graph bench and the real-file checks, laid out
# under ~/.cache/lanternquill-bench/graph/:
#   graphviz/   the example graphs of Debian's graphviz-doc (*.gv, *.dot)
#   mermaid/    the diagram texts of npm @mermaid-js/examples, one .mmd file per example
#   debtree/    dependency graphs of Debian packages as debtree writes them (alternatives
#               as record nodes, edges to them by quoted ports "alt1":"pkg"), two sets of
#               22 packages (a-*.dot, b-*.dot); made only where debtree is installed
#               (Debian debtree)
#   packages/   the DOT files shipped by other Debian packages (dot2tex, ruby-graphviz,
#               python-pygraphviz-doc, python3-graphviz, the gallery graphs of the Go
#               DOT parser's test data), named <package>--<file>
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
if [[ ! -d "$root/debtree" ]] && command -v debtree >/dev/null; then
  mkdir -p "$root/debtree"
  set_a="openssh-server apache2 postfix exim4 cron sudo vim git python3 curl gnupg mutt nginx rsyslog
    logrotate man-db debhelper dpkg-dev build-essential lighttpd emacs-nox wget"
  set_b="mariadb-server postgresql samba cups bind9 dovecot-imapd squid tomcat10 php-fpm ruby rsync tmux
    zsh nano less openssh-client xterm gdb valgrind cmake ninja-build openssl"
  for p in $set_a; do timeout 60 debtree "$p" > "$root/debtree/a-$p.dot" 2>/dev/null || rm -f "$root/debtree/a-$p.dot"; done
  for p in $set_b; do timeout 60 debtree "$p" > "$root/debtree/b-$p.dot" 2>/dev/null || rm -f "$root/debtree/b-$p.dot"; done
fi

if [[ ! -d "$root/packages" ]]; then
  mkdir -p "$root/packages"
  for p in dot2tex ruby-graphviz python-pygraphviz-doc python3-graphviz golang-github-awalterschulze-gographviz-dev; do
    (cd "$work" && apt-get download "$p" >/dev/null 2>&1 && dpkg-deb -x "$p"_*.deb "x-$p") || continue
    find "$work/x-$p" -type f \( -name '*.dot' -o -name '*.gv' -o -name '*.gv.txt' -o -name '*.dot.gz' -o -name '*.gv.gz' \) |
      while read -r f; do
        name=$(basename "$f")
        name=${name%.txt}
        case "$name" in
          *.gz) gunzip -c "$f" > "$root/packages/$p--${name%.gz}" ;;
          *) cp "$f" "$root/packages/$p--$name" ;;
        esac
      done
  done
fi
echo "graph files under $root: $(find "$root" -type f | wc -l)"
