// Arbitrary bytes as the objects of a small document whose object 2 is a PDF function: the
// record loader (references, arrays, stitching, sampled streams with their filters,
// calculator programs) and the evaluator at a few inputs, one to three at a time. Objects
// are separated by NUL bytes, so a seed can hold a function and its sub-functions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/shadings/pdf_function.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1 << 16)) return 0;
  std::vector<std::string> bodies = {"<< /Type /Catalog >>"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && bodies.size() < 16) {
      bodies.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  bodies.push_back(current);
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  auto loaded = lq::pdf::PdfDocument::load(std::make_shared<const lq::pdf::Bytes>(pdf.begin(), pdf.end()), 1 << 22);
  if (!loaded.ok()) return 0;
  lq::pdf::PdfDocument& doc = **loaded;
  const lq::pdf::PdfObject function = doc.object({2, 0});
  const double points[] = {0, 0.25, 0.5, 1, -1, 1e9, NAN};
  for (std::size_t m = 1; m <= 3; ++m) {
    for (double p : points) {
      const std::vector<double> inputs(m, p);
      auto out = lq::pdf::parse_pdf_function(doc, function, inputs, 0);
      if (out && out->size() > (1u << 20)) __builtin_trap();
    }
  }
  return 0;
}
