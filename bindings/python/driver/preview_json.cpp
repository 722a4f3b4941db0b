// The preview's JSON text: the report's values and every page's SVG text, read back from
// the page files under the per-page and total byte budgets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string_view>

#include "base/json_writer.hpp"
#include "core/fd_read.hpp"
#include "core/temp_file.hpp"
#include "driver/preview.hpp"
#include "driver/report_json.hpp"

namespace lq {

namespace {

constexpr std::size_t kInitialJsonCapacity = 128;

// Writes the key and colon only; the comma between members is left to the caller, which knows
// whether another member follows.
void append_key(std::string& out, std::string_view key) {
  append_json_string(out, key);
  out += ':';
}

// Commas go before every entry but the first, so an empty list comes out as [] with no special
// case.
void append_string_list(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, list[i]);
  }
  out += ']';
}

// Tests b against the room left above a, a subtraction that cannot wrap. With a five below the
// maximum and b = 10, 10 > 5 gives the maximum; a plain sum would wrap round to 4 and slip under
// the total budget.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // These bounds apply to the second byte only, where the lead byte can narrow the range; later
    // bytes take the full 0x80 to 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, so they fall through to the final
    // rejection together with stray continuation bytes and everything from 0xF5 up.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // E0 80 80 would be an overlong form and fails because 0x80 is below 0xA0. ED A0 80 would be
      // the surrogate U+D800 and fails because 0xA0 is above 0x9F.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid, and this test also keeps s[i + k]
    // below in range. Since i is less than the size here, the subtraction cannot wrap.
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if (cc < (k == 1 ? lo : 0x80) || cc > (k == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

// Closes a descriptor when the page read leaves.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { ::close(fd_); }

 private:
  int fd_;
};

// Appends one page file's text as a JSON string. The size from the file status is checked
// against both budgets before anything is read, and no more than that size is read.
Status append_page_text(std::string& out, const Path& file, std::uint64_t number, const PreviewBudgets& budgets,
                        std::uint64_t& total) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ConvertError::from_errno(errno);
  // Made only after the descriptor is known to be valid; from here on each return closes it.
  const FdCloser closer(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return ConvertError::from_errno(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > budgets.max_svg_bytes) {
    return ConvertError::limit("preview page " + std::to_string(number) + " is " + std::to_string(size) +
                               " bytes; maximum is " + std::to_string(budgets.max_svg_bytes) + " bytes");
  }
  // The page is counted before the test, so the message names the sum that broke the budget. With
  // a total budget of 100 and pages of 60 and 50 bytes, the second page reports 110; a sum of
  // exactly 100 passes.
  total = saturating_add(total, size);
  if (total > budgets.max_total_svg_bytes) {
    return ConvertError::limit("preview SVG output is " + std::to_string(total) + " bytes; maximum is " +
                               std::to_string(budgets.max_total_svg_bytes) + " bytes");
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  LQ_ASSIGN_OR_RETURN(
      const std::size_t have,
      read_full(fd, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
  // Fewer bytes than the file status promised may arrive, for instance when the file was shortened
  // meanwhile; cutting to the count drops the zero filling.
  text.resize(have);
  // The check comes before the append because the JSON text must itself be UTF-8: json_str decodes
  // it into a Python str later.
  if (!is_valid_utf8(text)) return ConvertError::io("stream did not contain valid UTF-8");
  append_json_string(out, text);
  return {};
}

// The members are written in key order by hand, so a new one has to go in at its sorted place. On
// failure the text is left in the middle of an object and is of no further use to the caller.
Status append_page_object(std::string& out, const PageSummary& page, const Path& directory,
                          const PreviewBudgets& budgets, std::uint64_t& total) {
  out += '{';
  append_key(out, "estimated_ir_bytes");
  append_json_u64(out, page.estimated_ir_bytes);
  out += ',';
  append_key(out, "height_points");
  append_json_number(out, page.height_points);
  out += ',';
  append_key(out, "node_count");
  append_json_u64(out, page.node_count);
  out += ',';
  append_key(out, "number");
  append_json_u64(out, page.number);
  out += ',';
  append_key(out, "svg");
  LQ_TRY(append_page_text(out, join_path(directory, page_file_name(page.number)), page.number, budgets, total));
  out += ',';
  append_key(out, "warning_count");
  append_json_u64(out, page.warning_count);
  out += ',';
  append_key(out, "warnings");
  append_string_list(out, page.warnings);
  out += ',';
  append_key(out, "width_points");
  append_json_number(out, page.width_points);
  out += '}';
  return {};
}

// A page counts through its warning_count, not through its list of warning texts, so a page with a
// count but no texts still gives true.
bool needs_review(const ConversionReport& report) {
  if (!report.warnings.empty()) return true;
  for (const PageSummary& page : report.pages) {
    if (page.warning_count > 0) return true;
  }
  return false;
}

}  // namespace

Result<std::string> build_preview_json(const ConversionReport& report, const Path& directory,
                                       const PreviewBudgets& budgets) {
  // Keys in ascending byte order. Page texts go straight into the result as they are read,
  // so memory holds them once.
  std::string out;
  out.reserve(kInitialJsonCapacity);
  out += '{';
  append_key(out, "converter");
  append_json_string(out, report.converter);
  out += ',';
  append_key(out, "elapsed_ms");
  append_json_u128(out, report.elapsed_ms);
  out += ',';
  append_key(out, "input_bytes");
  append_json_u64(out, report.input_bytes);
  out += ',';
  append_key(out, "largest_page_ir_bytes");
  append_json_u64(out, report.largest_page_ir_bytes);
  out += ',';
  append_key(out, "needs_review");
  out += needs_review(report) ? "true" : "false";
  out += ',';
  append_key(out, "page_count");
  append_json_u64(out, report.page_count);
  out += ',';
  append_key(out, "pages");
  out += '[';
  // One running total is shared by all pages, which makes the second budget cover their sum rather
  // than each page alone.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < report.pages.size(); ++i) {
    if (i > 0) out += ',';
    // The first page that fails ends the whole call with its error, and the partly built text is
    // dropped with it.
    LQ_TRY(append_page_object(out, report.pages[i], directory, budgets, total));
  }
  out += ']';
  out += ',';
  append_key(out, "source");
  append_json_string(out, report.source);
  out += ',';
  append_key(out, "source_format");
  append_json_string(out, format_id(report.source_format));
  out += ',';
  append_key(out, "version");
  append_json_string(out, report.version);
  out += ',';
  append_key(out, "warnings");
  append_string_list(out, report.warnings);
  out += '}';
  return out;
}

}  // namespace lq
