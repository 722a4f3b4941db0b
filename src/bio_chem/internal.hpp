// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "diagram/graph.hpp"
#include "sniff/sniff_text.hpp"
#include "table/table.hpp"

namespace lq::bio_chem {

constexpr unsigned long long kU64Max = ~0ull;

// The head as text when it is valid UTF-8 as a whole; most text sniffers refuse any other
// head, a head cut inside a multi-byte character included.
bool valid_text(HeadBytes head, std::string_view& text);

// The first line of the text that is not empty once trimmed, trimmed; empty when there is
// none.
std::string_view first_non_blank_trimmed(std::string_view text);

// The pieces of a text cut at every tab, empty pieces included.
template <std::size_t N>
std::size_t split_tabs(std::string_view text, std::array<std::string_view, N>& out) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    const std::string_view piece =
        text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (count < N) out[count] = piece;
    ++count;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return count;
}

// The record readers' shared steps. Each reader takes the whole input once, checks it as
// UTF-8 and then walks it in place: lines are views into the bytes, and only the cells of
// accepted records are copied, so an input is never held twice.

// The whole file under the smaller of max_input_bytes and `cap`; LimitExceeded
// "{label} exceeds maximum bytes ({cap})" past it.
Result<std::vector<std::uint8_t>> read_record_input(const Path& input_path, const ConvertOptions& options,
                                                    std::uint64_t cap, std::string_view label);
// The first bytes of a record file for a preview: at most min(max_input_bytes, cap) bytes, and
// when the file holds more, cut after its last whole line (`cut` is then set).
struct RecordPrefix {
  std::vector<std::uint8_t> bytes;
  bool cut = false;
};
Result<RecordPrefix> read_record_prefix(const Path& input_path, const ConvertOptions& options, std::uint64_t cap);
// The warning of a preview that left records out: "{format} preview shows the first {shown}
// {kind}[ (read from the first {bytes} bytes)]; the file holds more", the bytes named when
// only the first bytes of the file were read (`cut`).
std::string preview_warning(std::string_view format, std::size_t shown, std::string_view kind, bool cut,
                            std::size_t bytes);
inline std::string_view bytes_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
// InvalidInput `utf8_prefix` + the decoding fault when the text is not UTF-8.
Status check_utf8(std::string_view text, std::string_view utf8_prefix);

// The opening checks of a record reader: InvalidInput "{format} input must be UTF-8/ASCII:
// {fault}" for text that is not UTF-8, then LimitExceeded "{format} input exceeds {max}
// lines" past `max_lines` lines.
Status check_record_text(std::string_view text, std::string_view format, std::size_t max_lines);

// The number of lines of the text as TextLines yields them (a final line feed opens no
// line), counted without keeping them.
std::size_t count_text_lines(std::string_view text);

// The one byte cap of every line of the record readers (line break not counted).
inline constexpr std::size_t kMaxRecordLineBytes = 1048576;

// Walks the lines of a record text: numbered from 1, each at most kMaxRecordLineBytes before
// its trailing carriage returns are removed (LimitExceeded "{format} line {n} exceeds {max}
// bytes" past it); lines blank once trimmed are passed over. `visit(raw, trimmed, n)` gets
// the line without its carriage returns and its trimmed form; its first failure ends the walk.
template <typename Visit>
Status walk_record_lines(std::string_view text, std::string_view format, Visit&& visit) {
  TextLines lines(text);
  std::size_t number = 0;
  while (std::optional<std::string_view> next = lines.next()) {
    ++number;
    std::string_view raw = *next;
    if (raw.size() > kMaxRecordLineBytes)
      return ConvertError::limit(std::string(format) + " line " + std::to_string(number) + " exceeds " +
                                 std::to_string(kMaxRecordLineBytes) + " bytes");
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view trimmed = trim_unicode_white_space(raw);
    if (trimmed.empty()) continue;
    LQ_TRY(visit(raw, trimmed, number));
  }
  return ok_status();
}

// The unsigned integer of the record formats: an optional '+' and ASCII digits fitting in
// 64 bits; anything else (an empty text, '-', overflow) gives nothing.
std::optional<std::uint64_t> parse_record_unsigned(std::string_view text);
// The decimal float of the record formats (sign, digits, fraction, exponent; inf, infinity
// and nan in any case); nothing for any other text.
std::optional<double> parse_record_float(std::string_view text);
// Whether a parsed float is finite.
bool is_finite_value(double value);

// The text with one leading byte-order mark (U+FEFF) removed: files saved by Windows tools
// start with one, and it is no part of the content.
std::string_view drop_byte_order_mark(std::string_view text);

// A text of at most 512 bytes shown as it is; a longer one cut at the last character
// boundary at or before byte 512 and followed by "…".
std::string display_text_512(std::string_view text);

// Owned copies of fixed header texts, in order.
std::vector<std::string> owned_strings_from_array(std::span<const std::string_view> texts);
std::vector<std::string> owned_strings_from_array(std::initializer_list<std::string_view> texts);

// The pages of a record table: paginates the table with `label` through a notice that
// stamps the format id, the title (on every page), the notice sentence and the warnings.
Status paginate_record_table(Table table, std::string_view label, std::string_view format_id, std::string_view title,
                             std::string_view notice, const std::vector<std::string>& warnings,
                             const ConvertOptions& options, PageSink& sink);

// The pieces of a line cut at every tab, empty pieces included.
std::vector<std::string_view> split_tab_fields(std::string_view line);

// Whether a trimmed line is a genome browser's "track" or "browser" directive: the word
// itself, then white space or the end of the line (a contig named track_1 is data).
bool is_track_directive(std::string_view trimmed);

// The pieces of a text between runs of ASCII white space (tab, line feed, form feed,
// carriage return, space), empty pieces dropped.
std::vector<std::string_view> split_ascii_white_space(std::string_view text);

// Whether a UTF-8 text holds a control character: below U+0020 (a tab too unless
// `allow_tab`) or from U+007F to U+009F.
bool has_control_character(std::string_view text, bool allow_tab);

// Warnings that name a line or a record. Every page carries every converter warning, so
// the first kMaxNamed are listed and the rest only counted, in one closing text.
class NamedWarnings {
 public:
  static constexpr std::size_t kMaxNamed = 20;
  void add(std::vector<std::string>& warnings, std::string text);
  // Appends "{n} further {what}" when texts were left out.
  void finish(std::vector<std::string>& warnings, std::string_view what) const;

 private:
  std::size_t seen_ = 0;
};

// The first tree of a Newick text (valid UTF-8) read into a directed graph: nodes in
// creation order (children before their parent), one edge from each parent to each child
// labelled with the child's branch length as written. The warnings are free of repeats.
// The nesting is walked with an explicit stack; every limit is tested while reading.
struct NewickTree {
  Graph graph;
  std::vector<std::string> warnings;
  std::size_t next = 0;  // the position after the tree's ';' and the space that follows it
};
// The first tree; text after it is named in a warning and not read.
Result<NewickTree> parse_newick_tree(std::string_view text);
// The tree that starts at `start`.
Result<NewickTree> parse_newick_tree_at(std::string_view text, std::size_t start);

// The stored texts of the flat-file records (EMBL, GenBank, UniProt): LimitExceeded
// "{label} exceeds 65536 bytes" past 65536 bytes, InvalidInput "{label} contains a control
// character" for a character below U+0020 or from U+007F to U+009F.
Status check_flat_field(std::string_view text, std::string_view label);
// Appends the trimmed value to the field after one space (none when the field is empty);
// an empty value changes nothing. The whole field is then checked.
Status append_flat_field(std::string& field, std::string_view value, std::string_view label);
// The text of a line from a byte index on, moved forward to a character boundary; empty
// when the line is shorter.
std::string_view text_from_byte(std::string_view line, std::size_t index);

// Appends `text` unless an equal text is already in the list.
void push_warning(std::vector<std::string>& warnings, std::string_view text);

}  // namespace lq::bio_chem
