// Writes decks with tables and charts through the npm PPTX writer, for the graphic-frame
// benches (run by bench/fetch_pptx_frames.sh, which installs the writer). OUT names the
// folder the decks go to.
const path = require("path");
const PptxGenJS = require("pptxgenjs");

const out = process.env.OUT || ".";
const labels = ["North", "South", "East", "West", "Central"];
const series = [
  { name: "2022", labels, values: [12, 19, 7, 15, 9] },
  { name: "2023", labels, values: [14, 11, 10, 18, 13] },
  { name: "2024", labels, values: [9, 16, 12, 21, 17] },
];

async function charts() {
  const pptx = new PptxGenJS();
  const types = ["bar", "line", "area", "pie", "doughnut", "radar", "scatter", "bar3d"];
  for (const type of types) {
    const slide = pptx.addSlide();
    slide.addText(`Chart: ${type}`, { x: 0.5, y: 0.2, w: 9, h: 0.6, fontSize: 24 });
    let data = series;
    if (type === "pie" || type === "doughnut") data = [series[0]];
    if (type === "scatter") {
      data = [{ name: "X", values: [1, 2, 3, 4, 5] }, { name: "Y1", values: [3, 7, 2, 8, 5] },
        { name: "Y2", values: [6, 1, 9, 4, 7] }];
    }
    slide.addChart(pptx.ChartType[type], data, {
      x: 0.5, y: 1, w: 9, h: 4.2, showLegend: true, showTitle: true, title: `Regional ${type}`,
    });
  }
  const slide = pptx.addSlide();
  slide.addChart(pptx.ChartType.bar, series, { x: 0.3, y: 0.3, w: 4.5, h: 3, barDir: "bar", barGrouping: "stacked" });
  slide.addChart(pptx.ChartType.line, series, { x: 5, y: 0.3, w: 4.5, h: 3, lineDataSymbol: "circle" });
  await pptx.writeFile({ fileName: path.join(out, "pptxgenjs--charts.pptx") });
}

async function tables() {
  const pptx = new PptxGenJS();
  const header = ["Region", "Q1", "Q2", "Q3", "Q4"].map((t) => ({
    text: t, options: { bold: true, fill: { color: "1F4E79" }, color: "FFFFFF", align: "center" },
  }));
  const body = labels.map((l, i) => [l, ...[1, 2, 3, 4].map((q) => String((i + 1) * q * 7))]);
  let slide = pptx.addSlide();
  slide.addText("Quarterly figures", { x: 0.5, y: 0.2, w: 9, h: 0.6, fontSize: 24 });
  slide.addTable([header, ...body], { x: 0.5, y: 1, w: 9, colW: [2.2, 1.7, 1.7, 1.7, 1.7], border: { pt: 1, color: "999999" },
    fontSize: 14 });
  slide = pptx.addSlide();
  const merged = [
    [{ text: "Merged header", options: { colspan: 3, align: "center", fill: { color: "C00000" }, color: "FFFFFF" } }],
    [{ text: "Tall", options: { rowspan: 2, valign: "middle" } }, "b1", "c1"],
    ["b2", "c2"],
    ["a3", { text: "long text that wraps over several lines inside its narrow cell", options: { colspan: 2 } }],
  ];
  slide.addTable(merged, { x: 1, y: 1, w: 6, colW: [2, 2, 2], fontSize: 12, border: { pt: 0.5, color: "333333" } });
  slide = pptx.addSlide();
  const long = [];
  for (let r = 0; r < 14; r += 1) long.push(["Row " + (r + 1), "alpha", "beta", "gamma"]);
  slide.addTable(long, { x: 0.5, y: 0.3, w: 9, fontSize: 10, autoPage: false });
  await pptx.writeFile({ fileName: path.join(out, "pptxgenjs--tables.pptx") });
}

charts().then(tables).catch((e) => {
  console.error(e);
  process.exit(1);
});
