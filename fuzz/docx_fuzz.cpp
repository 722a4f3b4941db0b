// Runs the DOCX readers over arbitrary XML the way the converter does, without a file: the
// text is read as a theme, styles.xml, numbering.xml and footnotes.xml, then as the body part (its
// pictures resolve against an empty package, so their references give warnings), and the
// body is laid out into pages that the page writer serialises. The first byte chooses the
// event budget and the page limit, so their refusals are reached too. Every input must end
// in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "ooxml/docx/internal.hpp"
#include "zip/opc_package.hpp"

namespace {

// An empty ZIP archive: the end-of-central-directory record alone.
std::vector<std::uint8_t> empty_zip() {
  std::vector<std::uint8_t> bytes = {'P', 'K', 5, 6};
  bytes.resize(22, 0);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  if (size < 1) return 0;
  const std::uint64_t max_events = data[0] < 224 ? 5000000 : data[0] - 223u;
  const std::uint64_t max_pages = data[0] % 2 == 0 ? 10000 : 3;
  const std::span<const std::uint8_t> xml(data + 1, size - 1);

  auto theme = docx::parse_docx_theme_fonts(xml, max_events);
  auto styles = docx::parse_docx_styles(xml, max_events, theme.ok() ? *theme : docx::ThemeFonts());
  auto numbering = docx::parse_docx_numbering(xml, max_events);
  const docx::DocxStyles table = styles.ok() ? std::move(styles).value() : docx::default_docx_styles();
  auto notes = docx::parse_docx_notes(xml, "footnote", table, max_events);
  const docx::DocxNumbering lists = numbering.ok() ? std::move(numbering).value() : docx::DocxNumbering();
  const docx::NoteMap footnotes = notes.ok() ? std::move(notes).value() : docx::NoteMap();

  auto package = open_opc_package_bytes(empty_zip(), 1 << 20);
  fuzz::check(package.ok());
  const RelationshipMap rels;
  const docx::DocxPartContext context{table, lists, rels, "word/document.xml", *package, max_events, nullptr};
  auto body = docx::parse_docx_body(xml, context);
  if (!body.ok()) return 0;
  // The body also serves as its own header and footer, so their drawing sees every kind of
  // block.
  body->header_footer_blocks.emplace("rH", body->blocks);
  for (auto& section : body->sections) {
    section.refs.header_default = "rH";
    section.refs.footer_default = "rH";
  }
  fuzz::WritingSink sink;
  const docx::NoteMap none;
  auto result = docx::layout_docx(std::move(body).value(), lists, footnotes, footnotes, none, sink, max_pages);
  (void)result;
  return 0;
}
