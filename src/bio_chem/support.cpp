// The helpers of internal.hpp that several formats of this folder share.
#include "bio_chem/internal.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq::bio_chem {
namespace {

using sniff::for_each_line;
using sniff::trim;

}  // namespace

// `text` is set even when the result is false, so callers must test the result before they use it.
bool valid_text(HeadBytes head, std::string_view& text) {
  text = head_view(head);
  return is_valid_utf8(text);
}

// Returns an empty view when all lines are blank. The callback returns false to stop at the first
// hit.
std::string_view first_non_blank_trimmed(std::string_view text) {
  std::string_view found;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    found = t;
    return false;
  });
  return found;
}

// The fault is named with its line, so that a record file with one byte of another
// encoding can be mended where it stands.
Status check_utf8(std::string_view text, std::string_view utf8_prefix) {
  const std::optional<std::string> fault = utf8_error_text(text);
  if (!fault) return ok_status();
  // Decodes again from the start to find the offset of the first bad byte, as the fault text alone
  // doesn't give a position to count lines from.
  std::size_t valid = 0;
  while (valid < text.size()) {
    const Utf8Step step = decode_utf8_at(text, valid);
    if (!step.valid) break;
    valid += step.length;
  }
  // Counts the line breaks before the bad byte and adds one: in "ab", a break, "c" and a bad byte,
  // the offset is 4 and the line is 2.
  const auto line =
      static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(valid), '\n')) + 1;
  return ConvertError::invalid(std::string(utf8_prefix) + *fault + " (line " + std::to_string(line) + ")");
}

Result<std::vector<std::uint8_t>> read_record_input(const Path& input_path, const ConvertOptions& options,
                                                    std::uint64_t cap, std::string_view label) {
  // The user's limit can lower the cap of a format but not raise it.
  return read_input_bounded(input_path, std::min(options.max_input_bytes, cap), label);
}

Result<RecordPrefix> read_record_prefix(const Path& input_path, const ConvertOptions& options, std::uint64_t cap) {
  const std::uint64_t limit = std::min(options.max_input_bytes, cap);
  RecordPrefix prefix;
  // Asks for one byte more than allowed, which shows whether the file is longer without reading
  // the rest. A file of exactly `limit` bytes is therefore not marked as cut.
  LQ_ASSIGN_OR_RETURN(prefix.bytes, read_prefix(input_path, static_cast<std::size_t>(limit) + 1));
  if (prefix.bytes.size() > limit) {
    prefix.cut = true;
    prefix.bytes.resize(static_cast<std::size_t>(limit));
    // Finds the last line break from the back and keeps everything up to and including it: "ab", a
    // break and "cd" shrink from five bytes to three. When there is no break at all the result is
    // empty, with `cut` still set.
    const auto last = std::find(prefix.bytes.rbegin(), prefix.bytes.rend(), std::uint8_t{'\n'});
    prefix.bytes.resize(static_cast<std::size_t>(prefix.bytes.rend() - last));
  }
  return prefix;
}

// `bytes` is used only when `cut` is set; a preview ended by the record count alone leaves that
// part out.
std::string preview_warning(std::string_view format, std::size_t shown, std::string_view kind, bool cut,
                            std::size_t bytes) {
  return std::string(format) + " preview shows the first " + std::to_string(shown) + " " + std::string(kind) +
         (cut ? " (read from the first " + std::to_string(bytes) + " bytes)" : std::string()) + "; the file holds more";
}

// A final line break ends the last line and does not open a new one: "a", a break and "b" count as
// two lines, with or without another break at the end.
std::size_t count_text_lines(std::string_view text) {
  if (text.empty()) return 0;
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? breaks : breaks + 1;
}

Status check_record_text(std::string_view text, std::string_view format, std::size_t max_lines) {
  LQ_TRY(check_utf8(text, std::string(format) + " input must be UTF-8/ASCII: "));
  if (count_text_lines(text) > max_lines)
    return ConvertError::limit(std::string(format) + " input exceeds " + std::to_string(max_lines) + " lines");
  return ok_status();
}

// Allows one leading '+', so "+12" is 12, while "+" alone, an empty text, spaces and a minus sign
// give nullopt.
std::optional<std::uint64_t> parse_record_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, because an unsigned value would wrap silently. With
    // 1844674407370955161 read so far, a last digit 5 still fits and gives the largest 64-bit
    // value, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> parse_record_float(std::string_view text) { return xml::parse_decimal_f64(text); }

bool is_finite_value(double value) { return std::isfinite(value); }

// Removes one UTF-8 byte order mark from the front; other text comes back unchanged.
std::string_view drop_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string display_text_512(std::string_view text) {
  constexpr std::size_t kMax = 512;
  if (text.size() <= kMax) return std::string(text);
  // Steps back while the byte at the cut continues a character, so that no character is split. If
  // a three-byte character starts at byte 511, the cut moves from 512 to 511 and drops it whole.
  // The limit counts bytes, and the ellipsis is added on top of it.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += "\u2026";
  return out;
}

std::vector<std::string> owned_strings_from_array(std::span<const std::string_view> texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string_view t : texts) out.emplace_back(t);
  return out;
}

// Lets callers pass a list in braces. The strings are copied, so the list need only live as long
// as the call.
std::vector<std::string> owned_strings_from_array(std::initializer_list<std::string_view> texts) {
  return owned_strings_from_array(std::span(texts.begin(), texts.size()));
}

// The pages go to `stamp`, which wraps the sink together with the title, the notice and the
// warnings. The warnings must therefore be complete before this call.
Status paginate_record_table(Table table, std::string_view label, std::string_view format_id, std::string_view title,
                             std::string_view notice, const std::vector<std::string>& warnings,
                             const ConvertOptions& options, PageSink& sink) {
  FormatNotice stamp(sink, std::string(format_id), std::string(title), LabelRule::Always, std::string(notice),
                     warnings);
  return paginate_table(std::move(table), label, options, stamp);
}

// Keeps empty columns, so positions stay fixed: two tabs in a row give an empty field between
// them, and a tab at the end gives an empty last field. The result has at least one field, even
// for an empty line.
std::vector<std::string_view> split_tab_fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

bool is_track_directive(std::string_view trimmed) {
  for (const std::string_view word : {std::string_view("track"), std::string_view("browser")}) {
    if (!trimmed.starts_with(word)) continue;
    const std::string_view rest = trimmed.substr(word.size());
    // The word must end there: "track name=x" counts and "tracker" does not. Whether white space
    // follows is seen from the rest getting shorter when it is skipped.
    if (rest.empty() || skip_unicode_white_space(rest).size() < rest.size()) return true;
  }
  return false;
}

// Treats a run of white space as one separator, so unlike split_tab_fields it yields no empty
// fields, and blank text gives an empty list.
std::vector<std::string_view> split_ascii_white_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    // At the end of the text both loops stop at once and `start` equals `i`, which is why trailing
    // white space adds no field.
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Works on bytes and covers the controls below 0x20, 0x7F and the two-byte range from U+0080.
// `allow_tab` exempts the tab only; a line break counts either way. U+00A0, which is C2 A0, is not
// a control and passes.
bool has_control_character(std::string_view text, bool allow_tab) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && !(allow_tab && b == '\t')) return true;
    if (b == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// Counts each warning but stores only the first kMaxNamed, so a file with faults in every record
// can't flood the list.
void NamedWarnings::add(std::vector<std::string>& warnings, std::string text) {
  if (++seen_ <= kMaxNamed) warnings.push_back(std::move(text));
}

// Call it once, after the last add: with three warnings over the limit it appends a line that
// starts with "3 further".
void NamedWarnings::finish(std::vector<std::string>& warnings, std::string_view what) const {
  if (seen_ > kMaxNamed) warnings.push_back(std::to_string(seen_ - kMaxNamed) + " further " + std::string(what));
}

// Tabs count as control characters here, unlike in checks that pass true for `allow_tab`.
Status check_flat_field(std::string_view text, std::string_view label) {
  constexpr std::size_t kMaxFieldBytes = 65536;
  if (text.size() > kMaxFieldBytes)
    return ConvertError::limit(std::string(label) + " exceeds " + std::to_string(kMaxFieldBytes) + " bytes");
  if (has_control_character(text, false))
    return ConvertError::invalid(std::string(label) + " contains a control character");
  return ok_status();
}

// Joins the pieces of a field with single spaces; a blank piece changes nothing. The check runs on
// the joined field, so many short pieces can't get past the size limit together.
Status append_flat_field(std::string& field, std::string_view value, std::string_view label) {
  const std::string_view t = trim_unicode_white_space(value);
  if (t.empty()) return ok_status();
  if (!field.empty()) field += ' ';
  field += t;
  return check_flat_field(field, label);
}

// Moves forward to the start of the next character when `index` falls inside one, so the result
// begins with a whole character. In "aéb", index 2 is the second byte of "é" and the result is
// "b". An index past the end gives an empty view.
std::string_view text_from_byte(std::string_view line, std::size_t index) {
  while (index < line.size() && (static_cast<unsigned char>(line[index]) & 0xC0) == 0x80) ++index;
  return index < line.size() ? line.substr(index) : std::string_view();
}

// Adds the text only if it isn't there yet, and keeps the order of first appearance. Each call
// searches the whole list.
void push_warning(std::vector<std::string>& warnings, std::string_view text) {
  if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.emplace_back(text);
}

}  // namespace lq::bio_chem
