#!/usr/bin/env bash
# Fetches maps written elsewhere for trying the map readers: the shapefiles and the ESRI
# ASCII grid that two R packages of Debian ship, turned by the peer tools into GeoJSON
# (ogr2ogr, reprojected to WGS 84 longitude/latitude where the shapefile has a projection),
# TopoJSON (mapshaper, quantized and not) and WKT (ogr2ogr's CSV with a WKT column, the rows
# merged into one GEOMETRYCOLLECTION). Lays them out under ~/.cache/lanternquill-bench/maps/
# (shp/, geojson/, topojson/, wkt/, grid/). The XML map files the packages ship (KML, GML,
# GPX), a KMZ zipped from the KML, and KML, GML and GPX written by ogr2ogr from every
# shapefile (in WGS 84) go to xml/, beside GeoRSS feeds (RSS and Atom) ogr2ogr wrote from
# them. Nothing here is committed.
set -euo pipefail
dest="${HOME}/.cache/lanternquill-bench/maps"
peers="${HOME}/.cache/lanternquill-peers/node_modules/.bin"
mkdir -p "$dest"/{deb,pkg,shp,geojson,topojson,wkt,grid,xml}
cd "$dest/deb"
compgen -G "r-cran-rgdal_*.deb" >/dev/null || apt-get download r-cran-rgdal >/dev/null 2>&1
compgen -G "r-cran-maptools_*.deb" >/dev/null || apt-get download r-cran-maptools >/dev/null 2>&1
compgen -G "r-cran-terra_*.deb" >/dev/null || apt-get download r-cran-terra >/dev/null 2>&1
# GeoPackages in several systems: NAD27, NAD83, British National Grid, a UTM zone, WGS 84.
for p in r-cran-sf r-cran-spdata r-cran-stars; do
  compgen -G "${p}_*.deb" >/dev/null || apt-get download "$p" >/dev/null 2>&1
done
for d in *.deb; do dpkg-deb -x "$d" "$dest/pkg"; done
site="$dest/pkg/usr/lib/R/site-library"
for shp in "$site"/rgdal/vectors/*.shp "$site"/rgdal/etc/*.shp "$site"/maptools/shapes/*.shp "$site"/terra/ex/*.shp; do
  stem="$(basename "$shp" .shp)"
  for ext in shp shx dbf prj cpg; do
    [ -f "${shp%.shp}.$ext" ] && cp "${shp%.shp}.$ext" "$dest/shp/$stem.$ext"
  done
done
cp "$site"/rgdal/pictures/*.asc "$dest/grid/" 2>/dev/null || true
# A table without a shapefile (maptools' extra North Carolina attributes).
cp "$site"/maptools/share/*.dbf "$dest/shp/" 2>/dev/null || true
for f in "$site"/maptools/shapes/*.kml "$site"/rgdal/vectors/*.gml "$site"/rgdal/vectors/*.gpx; do
  [ -f "$f" ] && cp "$f" "$dest/xml/"
done
(cd "$dest/xml" && for k in *.kml; do [ -f "$k" ] && rm -f "${k%.kml}.kmz" && zip -q -X "${k%.kml}.kmz" "$k"; done)
cd "$dest"
for shp in shp/*.shp; do
  stem="$(basename "$shp" .shp)"
  reproject=()
  [ -f "shp/$stem.prj" ] && reproject=(-t_srs EPSG:4326)
  rm -f "geojson/$stem.geojson" "wkt/$stem.csv"
  ogr2ogr -f GeoJSON "${reproject[@]}" "geojson/$stem.geojson" "$shp" 2>/dev/null || echo "ogr2ogr failed: $stem"
  ogr2ogr -f CSV "${reproject[@]}" "wkt/$stem.csv" "$shp" -lco GEOMETRY=AS_WKT 2>/dev/null || echo "csv failed: $stem"
  if [ -f "geojson/$stem.geojson" ]; then
    "$peers/mapshaper" "geojson/$stem.geojson" -o format=topojson quantization=100000 \
      "topojson/$stem.quantized.json" 2>/dev/null || echo "mapshaper failed: $stem"
    "$peers/mapshaper" "geojson/$stem.geojson" -o format=topojson no-quantization \
      "topojson/$stem.plain.json" 2>/dev/null || echo "mapshaper failed: $stem"
  fi
done
for gj in geojson/*.geojson; do
  stem="$(basename "$gj" .geojson)"
  rm -f "xml/$stem.ogr.kml" "xml/$stem.ogr.gml" "xml/$stem.ogr2.gml" "xml/$stem.ogr.gpx"
  ogr2ogr -f KML "xml/$stem.ogr.kml" "$gj" 2>/dev/null || echo "kml failed: $stem"
  ogr2ogr -f GML -dsco FORMAT=GML3 "xml/$stem.ogr.gml" "$gj" 2>/dev/null || echo "gml failed: $stem"
  # GML 2 as GDAL writes it by default: srsName EPSG:4326 with longitude first.
  ogr2ogr -f GML -dsco FORMAT=GML2 "xml/$stem.ogr2.gml" "$gj" 2>/dev/null || echo "gml2 failed: $stem"
  rm -f "xml/$stem.ogr.xsd" "xml/$stem.ogr2.xsd"
  if [ -f "xml/$stem.ogr.kml" ]; then
    rm -rf "xml/kmz-$stem" "xml/$stem.ogr.kmz" && mkdir "xml/kmz-$stem" && cp "xml/$stem.ogr.kml" "xml/kmz-$stem/doc.kml"
    (cd "xml/kmz-$stem" && zip -q -X "../$stem.ogr.kmz" doc.kml) && rm -rf "xml/kmz-$stem"
  fi
  # GeoRSS feeds as GDAL writes them: RSS and Atom with GeoRSS Simple, RSS with GeoRSS-GML.
  # (Its Atom with GeoRSS-GML leaves the georss prefix undeclared, so it is not made.)
  rm -f "xml/$stem.ogr.georss" "xml/$stem.ogr.atom" "xml/$stem.ogr-gml.rss"
  ogr2ogr -f GeoRSS "xml/$stem.ogr.georss" "$gj" 2>/dev/null || echo "georss failed: $stem"
  ogr2ogr -f GeoRSS -dsco FORMAT=ATOM "xml/$stem.ogr.atom" "$gj" 2>/dev/null || echo "atom failed: $stem"
  ogr2ogr -f GeoRSS -dsco GEOM_DIALECT=GML "xml/$stem.ogr-gml.rss" "$gj" 2>/dev/null || echo "georss-gml failed: $stem"
  # GPX holds points and lines only: polygon outlines become tracks.
  ogr2ogr -f GPX -lco FORCE_GPX_TRACK=YES -nlt MULTILINESTRING "xml/$stem.ogr.gpx" "$gj" 2>/dev/null ||
    ogr2ogr -f GPX "xml/$stem.ogr.gpx" "$gj" 2>/dev/null || echo "gpx failed: $stem"
done
/usr/bin/python3 - "$dest/wkt" <<'PY'
import csv, pathlib, sys
csv.field_size_limit(1 << 30)
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.csv")):
    with path.open(newline="", encoding="utf-8") as f:
        rows = [row["WKT"] for row in csv.DictReader(f) if row.get("WKT")]
    path.with_suffix(".wkt").write_text("GEOMETRYCOLLECTION (" + ", ".join(rows) + ")\n", encoding="utf-8")
PY
# GeoPackages: the one rgdal ships, a WGS 84 copy of it, and GeoPackages ogr2ogr writes from
# the WGS 84 shapefiles (bench/map2_bench.py's shp84/, else the geographic ones of shp/): one
# per shapefile and one holding every shapefile as its own layer. A shapefile does not tell
# polygons from multipolygons, so the layers are promoted to multi types (else GDAL declares
# POLYGON and stores MULTIPOLYGON rows); one without a .prj is declared EPSG:4326, as the
# Shapefile reader assumes.
mkdir -p "$dest/gpkg"
cp "$site"/rgdal/vectors/*.gpkg "$dest/gpkg/" 2>/dev/null || true
cp "$site"/sf/gpkg/*.gpkg "$site"/spData/shapes/*.gpkg "$site"/stars/gpkg/*.gpkg "$dest/gpkg/" 2>/dev/null || true
for g in "$site"/rgdal/vectors/*.gpkg; do
  [ -f "$g" ] || continue
  stem="$(basename "$g" .gpkg)"
  rm -f "$dest/gpkg/$stem.wgs84.gpkg"
  ogr2ogr -f GPKG -t_srs EPSG:4326 "$dest/gpkg/$stem.wgs84.gpkg" "$g" 2>/dev/null || echo "gpkg reprojection failed: $stem"
done
rm -f "$dest/gpkg/all_layers.ogr.gpkg"
for shp in "$dest"/shp84/*.shp; do
  [ -f "$shp" ] || continue
  stem="$(basename "$shp" .shp)"
  srs=()
  [ -f "${shp%.shp}.prj" ] || srs=(-a_srs EPSG:4326)
  rm -f "$dest/gpkg/$stem.ogr.gpkg"
  ogr2ogr -f GPKG -nlt PROMOTE_TO_MULTI "${srs[@]}" "$dest/gpkg/$stem.ogr.gpkg" "$shp" 2>/dev/null ||
    echo "gpkg failed: $stem"
  # The multi-layer file takes the shapefiles known to be in WGS 84 (fylk-val's metres have
  # no .prj and would end the whole conversion).
  [ -f "${shp%.shp}.prj" ] || continue
  ogr2ogr -f GPKG -update -append -nlt PROMOTE_TO_MULTI "${srs[@]}" -nln "$stem" "$dest/gpkg/all_layers.ogr.gpkg" \
    "$shp" 2>/dev/null ||
    ogr2ogr -f GPKG -nlt PROMOTE_TO_MULTI "${srs[@]}" -nln "$stem" "$dest/gpkg/all_layers.ogr.gpkg" "$shp" \
      2>/dev/null || echo "gpkg layer failed: $stem"
done
ls -la "$dest"/xml "$dest"/geojson "$dest"/topojson "$dest"/wkt/*.wkt "$dest"/grid
