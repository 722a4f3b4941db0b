// Typesets formulas with MathJax (TeX to SVG, through its Node API) and KaTeX (TeX to HTML),
// for bench/tex_math_bench.py. Reads a JSON list of formulas on standard input, writes
// MathJax's SVG of formula i to <outdir>/mathjax-<i>.svg and prints the timings as JSON.
// Run with NODE_PATH pointing at a node_modules folder that holds katex and mathjax-full.
import { createRequire } from "node:module";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

const require = createRequire(path.join(process.env.NODE_PATH || ".", "x.js"));
const katex = require("katex");
const { mathjax } = require("mathjax-full/js/mathjax.js");
const { TeX } = require("mathjax-full/js/input/tex.js");
const { SVG } = require("mathjax-full/js/output/svg.js");
const { liteAdaptor } = require("mathjax-full/js/adaptors/liteAdaptor.js");
const { RegisterHTMLHandler } = require("mathjax-full/js/handlers/html.js");
const { AllPackages } = require("mathjax-full/js/input/tex/AllPackages.js");

const outdir = process.argv[2];
const rounds = Number(process.argv[3] || 1);
const formulas = JSON.parse(readFileSync(0, "utf8"));
const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
const doc = mathjax.document("", {
  InputJax: new TeX({ packages: AllPackages }),
  OutputJax: new SVG({ fontCache: "local" }),
});

// One untimed round loads what each typesetter loads lazily and keeps MathJax's pictures.
formulas.forEach((tex, i) => {
  writeFileSync(path.join(outdir, `mathjax-${i}.svg`), adaptor.innerHTML(doc.convert(tex, { display: true })));
  try { katex.renderToString(tex, { displayMode: true }); } catch { /* counted below */ }
});
let start = process.hrtime.bigint();
for (let r = 0; r < rounds; r++) {
  for (const tex of formulas) adaptor.innerHTML(doc.convert(tex, { display: true }));
}
const mathjaxSeconds = Number(process.hrtime.bigint() - start) / 1e9;

start = process.hrtime.bigint();
let katexFailures = 0;
for (let r = 0; r < rounds; r++) {
  for (const tex of formulas) {
    try {
      katex.renderToString(tex, { displayMode: true, throwOnError: true });
    } catch {
      katexFailures += 1;
    }
  }
}
const katexSeconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(JSON.stringify({ mathjax_seconds: mathjaxSeconds, katex_seconds: katexSeconds,
                             katex_failures: katexFailures / rounds }));
