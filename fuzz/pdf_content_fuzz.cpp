// Arbitrary bytes as the content stream of one page: the content syntax (comments, inline
// images, the object parser) and the interpreter with every operator it knows, under the
// page's limits. The page is wrapped in a fixed document with a few resources so that
// names used by the content can resolve (F1 a font the file does not embed).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/page_sink.hpp"
#include "pdf/pdf_entries.hpp"

namespace {

class DropSink final : public lq::PageSink {
 public:
  lq::Status emit_page(lq::Page) override { return lq::ok_status(); }
};

std::string document_around(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /XObject << /X1 5 0 R "
      "/X2 6 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> /ExtGState << /G1 << /ca "
      "0.5 /BM /Multiply >> >> /Properties << /P1 << /Type /OCMD >> >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      // X1 draws X2 twice, X2 draws X1: a cycle once nested.
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /X2 6 0 R >> >> /Length 15 "
      ">>\nstream\n/X2 Do /X2 Do q\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /K true >> /Resources << "
      "/XObject << /X1 5 0 R >> >> /Length 20 >>\nstream\n0 0 5 5 re f /X1 Do\nendstream",
  };
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string pdf = document_around(data, size);
  lq::ConvertOptions options;
  options.max_zip_entry_bytes = 1 << 20;
  DropSink sink;
  (void)lq::render_pdf_document(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), options, sink);
  return 0;
}
