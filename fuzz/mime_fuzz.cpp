// Runs the MIME layer over arbitrary bytes: the structure pass with its header typing,
// boundaries and transfer and charset decoding, then the whole mail message renderer (inline
// images, HTML and flowed bodies, notices) into the page writer, and the mbox splitter over
// the same bytes. Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"
#include "mail/mime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto message = lq::mime::parse_mime_message(bytes)) {
    for (const auto& part : message->parts) {
      for (const std::uint32_t child : part.children) lq::fuzz::check(child < message->parts.size());
    }
    for (const std::uint32_t i : message->attachments) lq::fuzz::check(i < message->parts.size());
  }
  lq::ConvertOptions options;
  options.max_pages = 6;
  options.max_xml_events = 200000;
  {
    lq::fuzz::WritingSink sink;
    auto rendered = lq::mail::render_mail_message(bytes, options, "eml", 0, sink);
    if (rendered.ok()) lq::fuzz::check(rendered->pages_emitted == sink.pages);
  }
  {
    lq::fuzz::WritingSink sink;
    (void)lq::mail::convert_mbox_bytes(bytes, options, sink);
    lq::fuzz::check(sink.pages <= options.max_pages);
  }
  return 0;
}
