// The "bib" format: its content sniffer and its converter, which shows every entry of a
// BibTeX database as one paragraph: its type and key, then one line per field.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "text_records/bib_reader.hpp"
#include "text_records/record_support.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;
using sniff::trim;

constexpr std::uint64_t kBibMaxInput = 67108864;

// The entry and record types of BibTeX and BibLaTeX. A decorator line of a script
// ("@format_doc(x, ...)") opens like an entry, but its name is no entry type.
bool is_entry_type(std::string_view word) {
  static constexpr std::string_view kTypes[] = {
      "article",      "book",           "booklet",        "conference",    "inbook",
      "incollection", "inproceedings",  "manual",         "mastersthesis", "misc",
      "phdthesis",    "proceedings",    "techreport",     "unpublished",   "string",
      "preamble",     "comment",        "online",         "electronic",    "www",
      "webpage",      "thesis",         "report",         "dataset",       "software",
      "patent",       "periodical",     "collection",     "reference",     "inreference",
      "mvbook",       "mvcollection",   "mvproceedings",  "mvreference",   "bookinbook",
      "suppbook",     "suppcollection", "suppperiodical", "set",           "xdata",
      "artwork",      "audio",          "image",          "movie",         "music",
      "performance",  "video",          "standard",       "legal",         "legislation",
      "letter",       "review",         "jurisdiction",
  };
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view type : kTypes) {
    if (lower == type) return true;
  }
  return false;
}

// Whether a line, after its leading white space, opens a BibTeX entry: '@', a type word
// (one of the entry types), optional white space, '{' or '(', and on the same line a comma with a key before it that
// is not empty and does not start with the closing delimiter.
bool is_bib_entry_line(std::string_view line) {
  std::string_view rest = skip_unicode_white_space(line);
  if (!rest.starts_with('@')) return false;
  rest.remove_prefix(1);
  std::size_t word = 0;
  while (word < rest.size()) {
    const char c = rest[word];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
    ++word;
  }
  if (word == 0 || !is_entry_type(rest.substr(0, word))) return false;
  rest = skip_unicode_white_space(rest.substr(word));
  if (rest.empty() || (rest.front() != '{' && rest.front() != '(')) return false;
  const char closer = rest.front() == '{' ? '}' : ')';
  rest.remove_prefix(1);
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view key = trim(rest.substr(0, comma));
  return !key.empty() && key.front() != closer;
}

}  // namespace

bool sniff_bib(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    found = is_bib_entry_line(line);
    return !found && ++seen < 100;
  });
  return found;
}

ConvertResult convert_bib_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  // BibTeX declares no charset: text that is not UTF-8 is read as Windows-1252.
  std::string decoded;
  std::optional<std::uint64_t> stray_line;
  const std::string_view text = text_records::utf8_or_windows_1252(
      {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, decoded, stray_line);
  LQ_ASSIGN_OR_RETURN(BibDatabase database, parse_bibtex(text));
  Warnings warnings = std::move(database.warnings);
  if (stray_line) {
    warnings.insert(warnings.begin(), "BibTeX input is not UTF-8 (first at line " + std::to_string(*stray_line) +
                                          "); Windows-1252 fallback was used for those bytes");
  }
  FormatNotice notice(sink, std::string("bib"), std::string("BibTeX bibliography"), LabelRule::WhenTitleEmpty,
                      std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(database.blocks), notice, options));
  return warnings;
}

ConvertResult convert_bib(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kBibMaxInput), "BibTeX input"));
  return convert_bib_bytes(bytes, options, sink);
}

}  // namespace lq
