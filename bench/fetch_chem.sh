#!/usr/bin/env bash
# Fetches molecule and structure files written elsewhere for trying the structure converters:
# the SD files, molfiles and ligand PDB files of rdkit-data, the PDB, mmCIF and ENT test files
# of python-biopython-doc (decompressed), the MOL2 example of openbabel, the PDB examples
# of xcrysden-data and the PDB templates and systems of python3-pdbfixer and python3-simtk.
# More MOL2 files are made by the peer (obabel) from the SD files, and RXN
# files (no Debian package ships any) by the peer from a few reaction SMILES. Lays them out
# under ~/.cache/lanternquill-bench/chem/ (sdf/, mol/, mol2/, pdb/, cif/, rxn/), one name per
# file with its package as prefix. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/chem"
mkdir -p "$dest"/{deb,pkg,sdf,mol,mol2,pdb,cif,rxn}
cd "$dest/deb"
for p in rdkit-data python-biopython-doc openbabel xcrysden-data python3-pdbfixer python3-simtk; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1 || echo "download failed: $p"
done
for d in *.deb; do dpkg-deb -x "$d" "$dest/pkg"; done
cd "$dest"
rdkit=pkg/usr/share/RDKit
bio=pkg/usr/share/doc/python-biopython-doc/Tests/PDB
take() {  # source file, folder, name
  case "$1" in
    *.gz) gzip -dc "$1" > "$2/$3" ;;
    *) cp "$1" "$2/$3" ;;
  esac
}
while IFS= read -r f; do take "$f" sdf "rdkit-$(basename "$f")"; done < <(find "$rdkit" -name '*.sdf')
while IFS= read -r f; do take "$f" mol "rdkit-$(basename "$f")"; done < <(find "$rdkit" -name '*.mol')
while IFS= read -r f; do take "$f" pdb "rdkit-$(basename "$f")"; done < <(find "$rdkit" -name '*.pdb')
for f in "$bio"/*.pdb "$bio"/*.pdb.gz "$bio"/*.ent; do take "$f" pdb "biopython-$(basename "${f%.gz}")"; done
for f in "$bio"/*.cif "$bio"/*.cif.gz; do take "$f" cif "biopython-$(basename "${f%.gz}")"; done
for f in pkg/usr/share/doc/xcrysden/examples/PDB/*; do take "$f" pdb "xcrysden-$(basename "${f%.gz}")"; done
# Residue templates and test systems of molecular-dynamics tools: atom names from column 13,
# no element columns.
for f in pkg/usr/lib/python3/dist-packages/pdbfixer/templates/*.pdb pkg/usr/lib/python3/dist-packages/pdbfixer/tests/data/*.pdb; do
  take "$f" pdb "pdbfixer-$(basename "$f")"
done
for f in pkg/usr/lib/python3/dist-packages/openmm/app/data/*.pdb; do take "$f" pdb "openmm-$(basename "$f")"; done
cp pkg/usr/share/doc/openbabel/examples/*.mol2 mol2/ 2>/dev/null || true
for f in mol2/dioxin.mol2; do [ -f "$f" ] && mv "$f" mol2/openbabel-dioxin.mol2; done
# MOL2 from the SD files, by the peer.
for f in sdf/*.sdf; do
  stem="$(basename "$f" .sdf)"
  [ -f "mol2/obabel-$stem.mol2" ] || obabel "$f" -O "mol2/obabel-$stem.mol2" >/dev/null 2>&1 || echo "obabel mol2 failed: $stem"
done
# RXN files from reaction SMILES, by the peer (with 2D coordinates).
i=0
while read -r smiles; do
  i=$((i + 1))
  [ -f "rxn/obabel-reaction-$i.rxn" ] || obabel -:"$smiles" -ismi -orxn --gen2D -O "rxn/obabel-reaction-$i.rxn" >/dev/null 2>&1 \
    || echo "obabel rxn failed: $smiles"
done <<'SMI'
CC(=O)O.OCC>>CC(=O)OCC
CC(=O)Cl.NCc1ccccc1>>CC(=O)NCc1ccccc1
C=CC=C.C=C>>C1=CCCCC1
c1ccccc1Br>>c1ccccc1[Mg]Br
OC(=O)c1ccccc1O.CC(=O)OC(C)=O>>CC(=O)Oc1ccccc1C(=O)O
[Na+].[Cl-]>>[Na]Cl
CCO>>C=C.O
O=C1CCCCC1.NO>>ON=C1CCCCC1
SMI
for d in sdf mol mol2 pdb cif rxn; do echo "$d: $(ls "$d" | wc -l) files"; done
