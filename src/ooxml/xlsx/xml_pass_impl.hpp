// The event loop shared by the XLSX part readers (included by internal.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lq::xlsx {

// Pulls reader events and hands each to the handler until Eof, or until the reader, the handler or
// the budget fails the pass.
template <class Handler>
Status run_xml_pass(std::string_view bytes, std::uint64_t budget, const std::string& limit_message, Handler&& handler,
                    bool trim_text, bool* cut_short) {
  xml::XmlReaderOptions options;
  options.trim_text = trim_text;
  xml::XmlReader reader(bytes, options);
  for (std::uint64_t events = 0;; ++events) {
    // Eof uses up budget too: a budget of 3 admits two events and Eof.
    if (events >= budget) return ConvertError::limit(limit_message);
    auto event = reader.next();
    if (!event.ok()) return std::move(event).error();
    if (event->kind == xml::XmlEventKind::Eof) {
      // Input that ends with elements still open is reported, not failed.
      if (cut_short) *cut_short = reader.depth() > 0;
      return ok_status();
    }
    LQ_TRY(handler(*event));
  }
}

}  // namespace lq::xlsx
