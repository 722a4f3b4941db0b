// Runs arbitrary bytes as the content stream of a page: comment removal, inline-image
// recovery (keyword scans, dictionary tokens, the end-marker search and the inline
// decoders), the tokenizer, and then the interpreter over the operations, against a page
// of a small document built once per process. Every input must end in operations and a
// page, or an error, without faults or unbounded work.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/internal.hpp"

namespace {

using lq::pdf::Bytes;

// A one-page document with offsets computed here.
std::shared_ptr<const Bytes> tiny_pdf() {
  std::string out = "%PDF-1.7\n";
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ExtGState << /G1 << /CA 0.5 >> >> >> >>",
  };
  std::string xref = "xref\n0 4\n0000000000 65535 f \n";
  for (int i = 0; i < 3; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", out.size());
    xref += line;
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t start = out.size();
  out += xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
  return std::make_shared<const Bytes>(out.begin(), out.end());
}

struct Fixture {
  std::unique_ptr<lq::pdf::PdfDocument> document;
  lq::pdf::PdfObjectId page_id;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    auto loaded = lq::pdf::PdfDocument::load(tiny_pdf(), 1u << 20);
    if (!loaded.ok()) std::abort();
    out.document = std::move(*loaded);
    auto pages = out.document->page_list();
    if (!pages.ok() || pages->empty()) std::abort();
    out.page_id = pages->front().id;
    return out;
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kContentLimit = 1u << 22;
  Fixture& f = fixture();
  lq::Page page = lq::new_page(1, "pdf", 200, 200);
  auto ops = lq::pdf::recover_inline_images({data, size}, kContentLimit, page);
  if (!ops.ok()) return 0;
  lq::pdf::PdfRenderContext ctx;
  ctx.document = f.document.get();
  ctx.page = &page;
  ctx.page_id = f.page_id;
  ctx.content_limit = kContentLimit;
  (void)lq::pdf::interpret_nested_content(ctx, *ops, 0);
  return 0;
}
