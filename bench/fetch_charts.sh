#!/usr/bin/env bash
# Lays out real chart parts under ~/.cache/lanternquill-bench/charts/parts: a workbook with one
# chart of each common kind (column, bar, stacked, percent-stacked, line, pie, doughnut, area,
# scatter, radar, stock), written by the spreadsheet writer that Debian packages, then the
# chart parts taken out of it; and the chart example workbooks of a second writer (a Perl
# module; its examples are run as shipped) in workbooks/. Nothing here is committed.
set -euo pipefail
dest=${HOME}/.cache/lanternquill-bench/charts
mkdir -p "$dest"
cd "$dest"
if [[ ! -d xw ]]; then
  apt-get download python3-xlsxwriter
  dpkg-deb -x python3-xlsxwriter_*.deb xw
fi
python3 - <<'PY'
import os, sys, zipfile
sys.path.insert(0, 'xw/usr/lib/python3/dist-packages')
import xlsxwriter
wb = xlsxwriter.Workbook('charts.xlsx')
ws = wb.add_worksheet('S')
ws.write_column('A1', ['Q1', 'Q2', 'Q3', 'Q4'])
ws.write_column('B1', [10, -4, 30, 25])
ws.write_column('C1', [5, 15, 8, 12])
ws.write_column('D1', [1, 2, 3, 4])
kinds = [('column', None), ('bar', None), ('column', 'stacked'), ('column', 'percent_stacked'), ('line', None),
         ('pie', None), ('doughnut', None), ('area', None), ('area', 'stacked'), ('scatter', None),
         ('scatter', 'straight_with_markers'), ('radar', None), ('stock', None)]
for k, (kind, sub) in enumerate(kinds):
    chart = wb.add_chart({'type': kind, 'subtype': sub} if sub else {'type': kind})
    cats = '=S!$D$1:$D$4' if kind == 'scatter' else '=S!$A$1:$A$4'
    chart.add_series({'name': 'North', 'categories': cats, 'values': '=S!$B$1:$B$4'})
    if kind not in ('pie', 'doughnut'):
        chart.add_series({'name': 'South', 'categories': cats, 'values': '=S!$C$1:$C$4'})
    chart.set_title({'name': '%s %s' % (kind, sub or '')})
    ws.insert_chart(k * 16, 5, chart)
wb.close()
os.makedirs('parts', exist_ok=True)
with zipfile.ZipFile('charts.xlsx') as z:
    for name in z.namelist():
        if name.startswith('xl/charts/chart'):
            with open(os.path.join('parts', os.path.basename(name)), 'wb') as out:
                out.write(z.read(name))
print(len(os.listdir('parts')), 'chart parts in', os.path.join(os.getcwd(), 'parts'))
PY

# The Perl writer's chart examples, run from the unpacked packages without installing them.
if [[ ! -d pl ]]; then
  apt-get download libexcel-writer-xlsx-perl libarchive-zip-perl
  dpkg-deb -x libexcel-writer-xlsx-perl_*.deb pl
  dpkg-deb -x libarchive-zip-perl_*.deb pl
fi
mkdir -p workbooks
(
  cd workbooks
  for f in ../pl/usr/share/doc/libexcel-writer-xlsx-perl/examples/chart_*.pl*; do
    script=$(basename "$f" .gz)
    if [[ "$f" == *.gz ]]; then zcat "$f" >"$script"; else cp "$f" "$script"; fi
    perl -I../pl/usr/share/perl5 "$script" >/dev/null 2>&1 || echo "fetch_charts: $script failed" >&2
    rm -f "$script"
  done
)
cp charts.xlsx workbooks/xlsxwriter-charts.xlsx

# Charts as a third writer saves them (the Python openpyxl package, run from the unpacked
# packages): series that name their cells and cache no values, a scatter series without
# x values, and a chart anchored across the rows where the sheet's pages split.
if [[ ! -d opx ]]; then
  apt-get download python3-openpyxl python3-et-xmlfile
  mkdir -p opx
  for d in python3-openpyxl_*.deb python3-et-xmlfile_*.deb; do dpkg-deb -x "$d" opx; done
fi
python3 - <<'PY' || echo "fetch_charts: the openpyxl workbook was not made" >&2
import sys
sys.path.insert(0, 'opx/usr/lib/python3/dist-packages')
from openpyxl import Workbook
from openpyxl.chart import AreaChart, BarChart, LineChart, PieChart, Reference, ScatterChart, Series
wb = Workbook()
ws = wb.active
ws.title = 'Data'
ws.append(['Month', 'North', 'South', 'Ratio'])
for i, month in enumerate(['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun']):
    ws.append([month, 10 + 3 * i, 25 - 2 * i, 20 + i / 60])
cats = Reference(ws, min_col=1, min_row=2, max_row=7)
data = Reference(ws, min_col=2, max_col=3, min_row=1, max_row=7)
for k, kind in enumerate([BarChart, LineChart, AreaChart, PieChart]):
    chart = kind()
    chart.title = kind.__name__
    chart.add_data(data, titles_from_data=True)
    chart.set_categories(cats)
    ws.add_chart(chart, 'F%d' % (1 + 16 * k))
scatter = ScatterChart()
scatter.title = 'Scatter without x values'
scatter.series.append(Series(Reference(ws, min_col=4, min_row=2, max_row=7), title='Ratio'))
ws.add_chart(scatter, 'F65')
# Long enough for a page split: the chart is anchored over rows 1990 to 2005.
for r in range(8, 2300):
    ws.cell(row=r, column=1, value=r)
late = LineChart()
late.title = 'Across a page split'
late.add_data(Reference(ws, min_col=2, min_row=1, max_row=7), titles_from_data=True)
ws.add_chart(late, 'B1990')
wb.save('workbooks/openpyxl-charts.xlsx')
PY
echo "$(ls workbooks/*.xlsx | wc -l) chart workbooks in $dest/workbooks"
