// Heading numbers of a text document: the outline style of styles.xml says, per outline
// level, how headings count ("1", "a", "A", "i", "I") and what stands around the number;
// the body walk keeps one counter per level and labels each heading from them ("2.1 ").
#include <algorithm>
#include <array>
#include <string>

#include "odf/internal.hpp"
#include "odf/odt_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// Counters past this are written in digits whatever the format: letters and roman numerals
// of such values are long and no document counts its headings that far.
constexpr std::uint64_t kMaxLetteredCount = 100000;

std::string letters(std::uint64_t value, bool upper) {
  // a, b, ..., z, aa, bb, ...: the letter repeats once per round of the alphabet.
  const char letter = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
  return std::string(static_cast<std::size_t>((value - 1) / 26 + 1), letter);
}

std::string roman(std::uint64_t value, bool upper) {
  static constexpr std::array<std::pair<std::uint64_t, const char*>, 13> kDigits{{{1000, "m"},
                                                                                  {900, "cm"},
                                                                                  {500, "d"},
                                                                                  {400, "cd"},
                                                                                  {100, "c"},
                                                                                  {90, "xc"},
                                                                                  {50, "l"},
                                                                                  {40, "xl"},
                                                                                  {10, "x"},
                                                                                  {9, "ix"},
                                                                                  {5, "v"},
                                                                                  {4, "iv"},
                                                                                  {1, "i"}}};
  std::string out;
  for (const auto& [amount, digits] : kDigits) {
    while (value >= amount) {
      out += digits;
      value -= amount;
    }
  }
  if (upper) {
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A prefix or suffix longer than any identifier is not a label's.
std::string short_attr(const xml::XmlTag& tag, std::string_view local) {
  std::string value = xml::attr_local(tag, local).value_or(std::string());
  if (value.size() > kMaxOdtIdentifierBytes) value.clear();
  return value;
}

}  // namespace

std::string format_odt_count(std::uint64_t value, std::string_view format) {
  if (value == 0 || value > kMaxLetteredCount) return std::to_string(value);
  if (format == "a" || format == "A") return letters(value, format == "A");
  if (format == "i" || format == "I") return roman(value, format == "I");
  return std::to_string(value);
}

std::optional<std::size_t> read_numbering_level(const xml::XmlTag& tag) {
  const std::optional<std::string> level_text = xml::attr_local(tag, "level");
  const std::optional<std::uint64_t> level = level_text ? parse_odf_u64(*level_text) : std::nullopt;
  if (!level || *level == 0 || *level > kOdtOutlineLevels) return std::nullopt;
  return static_cast<std::size_t>(*level);
}

void read_numbering(OdtOutlineLevel& out, const xml::XmlTag& tag, std::size_t level) {
  out.format = short_attr(tag, "num-format");
  out.prefix = short_attr(tag, "num-prefix");
  out.suffix = short_attr(tag, "num-suffix");
  out.display_levels = 1;
  if (const auto shown = xml::attr_local(tag, "display-levels")) {
    if (const auto value = parse_odf_u64(*shown); value && *value > 0) {
      out.display_levels = static_cast<std::size_t>(std::min<std::uint64_t>(*value, level));
    }
  }
  out.start = 1;
  if (const auto start = xml::attr_local(tag, "start-value")) {
    if (const auto value = parse_odf_u64(*start); value && *value <= kMaxLetteredCount) out.start = *value;
  }
}

void record_outline_level(OdtStyleSheet& sheet, const xml::XmlTag& tag) {
  if (const std::optional<std::size_t> level = read_numbering_level(tag)) {
    read_numbering(sheet.outline[*level - 1], tag, *level);
  }
}

std::string outline_label(const OdtStyleSheet& sheet, const std::array<std::uint64_t, kOdtOutlineLevels>& counts,
                          std::size_t level) {
  if (level == 0 || level > kOdtOutlineLevels || sheet.outline[level - 1].format.empty()) return {};
  std::string label = numbered_label(sheet.outline, counts, level);
  // The number is set apart from the heading's text, as its tab stop sets it apart on the page.
  if (label.back() != ' ') label += ' ';
  return label;
}

std::string numbered_label(const std::array<OdtOutlineLevel, kOdtOutlineLevels>& levels,
                           const std::array<std::uint64_t, kOdtOutlineLevels>& counts, std::size_t level) {
  if (level == 0 || level > kOdtOutlineLevels) return {};
  const OdtOutlineLevel& style = levels[level - 1];
  // An unnumbered level shows only what stands around its number.
  if (style.format.empty()) return style.prefix + style.suffix;
  std::string number;
  for (std::size_t at = level - style.display_levels; at < level; ++at) {
    const OdtOutlineLevel& shown = levels[at];
    // A level above that no heading has counted yet shows its first value.
    const std::uint64_t value = counts[at] != 0 ? counts[at] : shown.start;
    if (!number.empty()) number += '.';
    number += format_odt_count(value, shown.format.empty() ? style.format : shown.format);
  }
  return style.prefix + number + style.suffix;
}

}  // namespace lq::odf
