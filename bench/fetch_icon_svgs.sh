#!/usr/bin/env bash
# Icon-style SVGs from Debian's icon themes (Breeze, Papirus, Adwaita), downloaded with
# apt-get and unpacked without installing, sampled into sets of files for
# bench/svg_page_changes.py --peer: each set takes the same number of files from each theme,
# drawn by a seeded shuffle of the theme's regular files (links left out); the sets of one run
# share no file, so a set named after the one mended against holds only files it never saw.
# Nothing here is committed.
#
#     bench/fetch_icon_svgs.sh DEST [SET_NAME:SEED:PER_THEME ...]
#
# (default sets: dev:1:100 and fresh:2:100, each 300 files, in DEST/dev/svg and DEST/fresh/svg)
set -euo pipefail
dest="${1:?usage: fetch_icon_svgs.sh DEST [NAME:SEED:PER_THEME ...]}"
shift
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(dev:1:100 fresh:2:100)
themes=(breeze-icon-theme papirus-icon-theme adwaita-icon-theme)
mkdir -p "$dest/deb"
for p in "${themes[@]}"; do
  (cd "$dest/deb" && { compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null; })
  [ -d "$dest/deb/x-$p" ] || dpkg-deb -x "$dest/deb/${p}"_*.deb "$dest/deb/x-$p"
done
python3 - "$dest" "${themes[@]}" -- "${sets[@]}" <<'EOF'
import pathlib, random, shutil, sys
args = sys.argv[1:]
cut = args.index("--")
dest, themes, sets = pathlib.Path(args[0]), args[1:cut], args[cut + 1:]
taken = set()
for theme in themes:
    files = sorted(p for p in (dest / "deb" / f"x-{theme}").rglob("*.svg") if p.is_file() and not p.is_symlink())
    for spec in sets:
        name, seed, count = spec.split(":")
        order = files[:]
        random.Random(f"{theme}:{seed}").shuffle(order)
        out = dest / name / "svg" / theme
        if out.exists():
            shutil.rmtree(out)
        out.mkdir(parents=True)
        picked = 0
        for f in order:
            if picked == int(count):
                break
            if f in taken:
                continue
            taken.add(f)
            picked += 1
            rel = f.relative_to(dest / "deb" / f"x-{theme}")
            shutil.copy(f, out / "_".join(rel.parts))
for spec in sets:
    name = spec.split(":")[0]
    print(f"{name}: {sum(1 for _ in (dest / name / 'svg').rglob('*.svg'))} files in {dest / name / 'svg'}")
EOF
