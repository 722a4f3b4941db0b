// The PostScript and EPS converter entry: the program read as UTF-8 text, the page size from
// the document's own first usable bounding-box comment (else its media comment, a page device
// request or US Letter), the program run into pages, then the pages emitted in order.
#include <algorithm>
#include <cmath>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "postscript/internal.hpp"
#include "postscript/postscript.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace postscript {
namespace {

std::optional<EpsBoundingBox> box_of_line(std::string_view line) {
  for (std::string_view prefix : {"%%BoundingBox:", "%%HiResBoundingBox:"}) {
    if (!line.starts_with(prefix)) continue;
    std::vector<double> numbers;
    for (const std::string_view word : split_unicode_words(line.substr(prefix.size()))) {
      if (auto value = xml::parse_decimal_f64(word)) numbers.push_back(*value);
    }
    if (numbers.size() != 4) return std::nullopt;
    if (!std::all_of(numbers.begin(), numbers.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    if (!(numbers[0] < numbers[2]) || !(numbers[1] < numbers[3])) return std::nullopt;
    return EpsBoundingBox{numbers[0], numbers[1], numbers[2], numbers[3]};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<double, double>> media_size(std::string_view line) {
  constexpr std::string_view kPrefix = "%%DocumentMedia:";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  std::vector<double> numbers;
  for (const std::string_view word : split_unicode_words(line.substr(kPrefix.size()))) {
    if (numbers.size() == 2) break;
    if (auto value = xml::parse_decimal_f64(word); value && std::isfinite(*value)) numbers.push_back(*value);
  }
  if (numbers.size() != 2 || !(numbers[0] >= 1) || !(numbers[1] >= 1)) return std::nullopt;
  return std::pair{numbers[0], numbers[1]};
}

bool medium_holds(const EpsBoundingBox& box, double width, double height) {
  return box.llx >= 0 && box.lly >= 0 && box.urx <= width && box.ury <= height && width <= kMaxPageSide &&
         height <= kMaxPageSide;
}

namespace {

// Calls `visit` with each comment line of the document's own ("%%" at its first byte, one
// trailing "\r" removed), skipping the documents embedded between "%%BeginDocument" and
// "%%EndDocument" (an included EPS picture keeps its own box, which is not the page's),
// until `visit` answers true.
template <typename Visit>
void for_each_own_comment(std::string_view text, Visit visit) {
  std::size_t embedded = 0;
  for (bool last = false; !last;) {
    const std::size_t lf = text.find('\n');
    last = lf == std::string_view::npos;
    std::string_view line = text.substr(0, lf);
    if (!last) text.remove_prefix(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("%%")) continue;
    if (line.starts_with("%%BeginDocument")) {
      embedded += 1;
    } else if (line.starts_with("%%EndDocument")) {
      if (embedded > 0) embedded -= 1;
    } else if (embedded == 0 && visit(line)) {
      return;
    }
  }
}

}  // namespace

std::optional<EpsBoundingBox> find_bounding_box(std::string_view text) {
  std::optional<EpsBoundingBox> found;
  for_each_own_comment(text, [&found](std::string_view line) { return (found = box_of_line(line)).has_value(); });
  return found;
}

namespace {

// An encapsulated picture says so on its first line ("%!PS-Adobe-3.0 EPSF-3.0"); a file with
// no header line at all is read as one too, as its box is all it tells of its page.
bool is_encapsulated(std::string_view text) {
  const std::string_view first = text.substr(0, text.find('\n'));
  return !first.starts_with("%!") || contains(first, "EPSF");
}

// The page: an EPS file's bounding box (an "(atend)" box is the trailer's). A document's
// page is the medium it names in its media comment where that holds its box (a printer
// prints the whole sheet, the drawing in place), else its box, which a page device request
// for a medium that holds it later widens the same way; without a box, the media comment,
// else what a page device request asks for, else US Letter.
PageSetup page_setup(std::string_view text) {
  PageSetup setup;
  std::optional<std::pair<double, double>> medium;
  for_each_own_comment(text, [&medium](std::string_view line) { return (medium = media_size(line)).has_value(); });
  const auto box = find_bounding_box(text);
  const bool encapsulated = is_encapsulated(text);
  if (box && (encapsulated || !medium || !medium_holds(*box, medium->first, medium->second))) {
    setup.llx = box->llx;
    setup.lly = box->lly;
    setup.width = std::min(kMaxPageSide, std::max(1.0, box->urx - box->llx));
    setup.height = std::min(kMaxPageSide, std::max(1.0, box->ury - box->lly));
    setup.fixed = encapsulated;
    if (!encapsulated) setup.box = box;
    return setup;
  }
  if (medium) {
    setup.width = std::min(kMaxPageSide, medium->first);
    setup.height = std::min(kMaxPageSide, medium->second);
  }
  return setup;
}

}  // namespace

Result<Warnings> convert_postscript_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // PostScript is a language of bytes: comments and strings in Latin-1 or any other 8-bit
  // code are as valid as ASCII, so the program is read as it stands (shown strings go
  // through their font's encoding; names that reach a message are made valid text there).
  Interpreter in;
  init_interpreter(in, page_setup(text), options.max_pages);
  in.sink = &sink;
  LQ_TRY(run_program(in, text));
  if (in.finished_pages.empty()) {
    if (in.stop_error) return std::move(*in.stop_error);
    return ConvertError::invalid("PostScript contains no renderable paths");
  }
  // The page the error cut short says so, as well as the conversion.
  if (in.stop_error) {
    const std::string stopped = "PostScript program stopped at an error: " + in.stop_error->message;
    add_warning_to_list(in.warnings, stopped);
    add_warning_to_list(in.finished_pages.back().warnings, stopped);
  }
  for (Page& page : in.finished_pages) LQ_TRY(sink.emit_page(std::move(page)));
  return std::move(in.warnings);
}

}  // namespace postscript

ConvertResult convert_eps(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, postscript::kMaxInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "PostScript input"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return postscript::convert_postscript_text(text, options, sink);
}

// Among the first 32 lines, each without its leading white space, one begins with "%!PS"
// or holds a bounding-box comment.
bool sniff_eps(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  const std::string_view all = text;
  std::size_t at = 0;
  for (int count = 0; count < 32; ++count) {
    const std::size_t lf = all.find('\n', at);
    std::string_view line = all.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = trim_unicode_white_space(line);
    if (!trimmed.empty()) line = line.substr(static_cast<std::size_t>(trimmed.data() - line.data()));
    if (line.starts_with("%!PS") || contains(line, "%%BoundingBox:")) return true;
    if (lf == std::string_view::npos) return false;
    at = lf + 1;
  }
  return false;
}

}  // namespace lq
