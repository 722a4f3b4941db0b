// The "po" format: GNU gettext PO catalogs read by a line-oriented state machine (entry
// keywords, quoted strings with C-style escapes, continuation lines, the fuzzy flag, notes,
// obsolete entries) and shown as the heading, the catalog header's chief fields and one
// paragraph per entry with its source, translation and notes. Obsolete entries, fuzzy
// translations and lines that belong nowhere are reported as warnings.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "text_records/record_support.hpp"

namespace lq {
namespace {

using sniff::for_each_line;

// Turns a catalogue into finished text rows, then renders them as blocks. Charset conversion, the
// UTF-8 check and the line limits come before parsing, in that order. parse_po_line then fills the
// current PoEntry line by line; a blank line, a comment, a new msgctxt or msgid, or the end of
// input makes flush_po_entry turn a complete entry into a row and reset it. PoState lives across
// entries and holds the rows, the header, the running totals and the flags behind the warnings.
constexpr std::uint64_t kPoMaxInput = 67108864;
constexpr std::size_t kPoMaxLines = 1000000;
constexpr std::size_t kPoMaxLine = 1048576;
constexpr std::uint64_t kPoMaxText = 33554432;
constexpr std::uint64_t kPoMaxEntries = 100000;
// Sizes the array of forms in PoEntry and bounds the parsed index, so the valid indexes are 0 to
// 31 and the two uses must stay tied to this one constant.
constexpr std::size_t kPoMaxForms = 32;
constexpr std::size_t kPoMaxNote = 1024;

constexpr std::string_view kUntranslated = "[untranslated]";

// Appends one decoded character of a string: controls other than tab, line feed and
// carriage return (C0, DEL and C1) become U+FFFD.
void push_po_char(std::string& out, char32_t c) {
  // Applied to raw characters and to numeric escapes alike, so "\x01" cannot bring in a control
  // that would be replaced if it stood in the file directly.
  const bool control = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
  append_utf8(out, control ? char32_t{0xFFFD} : c);
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Decodes the quoted string that makes up the rest of a line, with C-style escapes.
Result<std::string> parse_po_string(std::string_view rest) {
  const std::string_view text = trim_start_unicode_white_space(rest);
  if (text.empty() || text.front() != '"')
    return ConvertError::invalid("gettext PO string value must start with a quote");
  std::string out;
  std::size_t i = 1;
  while (true) {
    if (i >= text.size()) return ConvertError::invalid("gettext PO string has no closing quote");
    // A run of characters that are kept as they stand (no quote, backslash or control, and
    // well-formed) is copied whole.
    const std::size_t run = i;
    while (i < text.size()) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        if (b == '"' || b == '\\' || b == 0x7F || (b < 0x20 && b != '\t' && b != '\n' && b != '\r')) break;
        ++i;
        continue;
      }
      const Utf8Step step = decode_utf8_at(text, i);
      // Scalars up to U+009F reached here are C1 controls; stopping the run sends them through
      // push_po_char, which replaces them.
      if (!step.valid || step.scalar <= 0x9F) break;
      i += step.length;
    }
    out.append(text.substr(run, i - run));
    // The run reached the end of the line, so going round again reports the missing quote.
    if (i >= text.size()) continue;
    const char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      const Utf8Step step = decode_utf8_at(text, i);
      push_po_char(out, step.scalar);
      i += step.length;
      continue;
    }
    if (i + 1 >= text.size()) return ConvertError::invalid("gettext PO string ends with an incomplete escape");
    const char e = text[i + 1];
    // Moves past the backslash and the escape letter, so the numeric cases below start at the
    // character after the letter.
    i += 2;
    switch (e) {
      case '"':
      case '\'':
      case '?':
      case '\\': out += e; break;
      case 'n':
      // A carriage return escape also becomes a line feed, so "\r\n" written as two escapes yields
      // two line feeds.
      case 'r': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'a':
      case 'b':
      case 'f':
      case 'v': append_utf8(out, 0xFFFD); break;
      case 'u':
      case 'U': return ConvertError::invalid("GNU gettext PO strings do not allow universal character escapes");
      case 'x': {
        std::uint32_t value = 0;
        std::size_t digits = 0;
        // Takes as many hex digits as follow, not just two: "\x41" is "A", but "\x41BC" is the
        // single character U+41BC.
        while (i < text.size() && ascii_hex_value(text[i]) >= 0) {
          // 268435455 is 0x0FFFFFFF, the largest value that can be shifted left by four bits
          // without losing bits from the 32-bit number.
          if (value > 268435455) return ConvertError::invalid("gettext PO hexadecimal escape overflowed");
          value = (value << 4) | static_cast<std::uint32_t>(ascii_hex_value(text[i]));
          ++digits;
          ++i;
        }
        if (digits == 0) return ConvertError::invalid("gettext PO hexadecimal escape has no digits");
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
          return ConvertError::invalid("gettext PO hexadecimal escape is not a Unicode scalar");
        push_po_char(out, value);
        break;
      }
      default: {
        if (is_octal(e)) {
          char32_t value = static_cast<char32_t>(e - '0');
          // At most two more digits are taken after the first. "\101" gives 1*64 + 0*8 + 1 = 65,
          // "A", and in "\1011" the last "1" is ordinary text.
          for (int more = 0; more < 2 && i < text.size() && is_octal(text[i]); ++more, ++i) {
            value = value * 8 + static_cast<char32_t>(text[i] - '0');
          }
          push_po_char(out, value);
          break;
        }
        // The index i - 1 is the character after the backslash. Decoding it whole keeps a
        // multi-byte character from being split in the error message.
        const Utf8Step step = decode_utf8_at(text, i - 1);
        return ConvertError::invalid("unsupported gettext PO escape \\" + std::string(text.substr(i - 1, step.length)));
      }
    }
  }
  if (!trim_unicode_white_space(text.substr(i + 1)).empty())
    return ConvertError::invalid("unexpected text follows a gettext PO string value");
  return out;
}

enum class PoField : std::uint8_t { None, Msgctxt, Msgid, MsgidPlural, Msgstr };

// The entry being collected. Notes, the fuzzy flag and the context can arrive before msgid; a set
// msgid is what makes the entry complete enough to flush. An unset optional means the keyword was
// absent, which differs from an empty string.
struct PoEntry {
  std::optional<std::string> msgctxt;
  std::optional<std::string> msgid;
  std::optional<std::string> msgid_plural;
  std::array<std::optional<std::string>, kPoMaxForms> forms;
  std::vector<std::string> notes;
  bool fuzzy = false;
  // The field that a following line starting with a quote extends. None means such a line has no
  // owner and is reported as orphaned.
  PoField target = PoField::None;
  std::size_t target_form = 0;

  // Resets target as well, so a continuation line after a flush cannot append to the next entry by
  // mistake.
  void clear() { *this = PoEntry(); }
};

// What outlives a single entry. The three "seen" flags are only ever set, never reset, so each
// leads to at most one warning however often its case occurs.
struct PoState {
  std::vector<std::string> rows;
  std::optional<std::string> header;
  std::uint64_t entries = 0;
  // Sums the decoded sizes of keyword values, continuation pieces and notes, header text included;
  // the labels added when rows are built are not counted.
  std::uint64_t text_total = 0;
  bool obsolete_seen = false;
  bool fuzzy_seen = false;
  bool orphan_seen = false;
  // True from a "#~" line until the next blank line or the next line without that prefix.
  bool obsolete_mode = false;
};

Status add_po_text(PoState& state, std::size_t bytes) {
  // The total stays at most the limit between calls, and one string is at most a line.
  state.text_total += bytes;
  if (state.text_total > kPoMaxText) return ConvertError::limit("gettext PO text exceeds 33554432 bytes");
  return ok_status();
}

// Closes an entry whose msgid is set: the header for an empty msgid, otherwise one row.
Status flush_po_entry(PoEntry& entry, PoState& state) {
  // The header entry makes no row and does not count towards the entry limit. It stays unset if no
  // msgstr was given, and a later entry with an empty msgid replaces it.
  if (entry.msgid->empty()) {
    state.header = std::move(entry.forms[0]);
    entry.clear();
    return ok_status();
  }
  if (++state.entries > kPoMaxEntries) return ConvertError::limit("gettext PO catalog exceeds 100000 entries");
  if (entry.fuzzy) state.fuzzy_seen = true;

  std::string source;
  if (entry.msgctxt && !entry.msgctxt->empty()) source = "[" + *entry.msgctxt + "] ";
  source += *entry.msgid;
  if (entry.msgid_plural) source += "\n" + *entry.msgid_plural;

  std::size_t form_count = 0;
  for (const auto& form : entry.forms) form_count += form.has_value();
  // Indexes are shown for plural entries or when several forms exist. A lone msgstr prints just
  // its text, while a plural entry prints "[0] ..." and "[1] ..." on separate lines.
  const bool numbered = entry.msgid_plural.has_value() || form_count >= 2;
  std::string translation = entry.fuzzy ? "[fuzzy] " : "";
  if (form_count == 0) translation += kUntranslated;
  bool first = true;
  for (std::size_t index = 0; index < kPoMaxForms; ++index) {
    const std::optional<std::string>& form = entry.forms[index];
    // Gaps are skipped but the index is kept, so forms 0 and 2 are shown as "[0]" and "[2]".
    if (!form) continue;
    if (!first) translation += '\n';
    first = false;
    if (numbered) translation += "[" + std::to_string(index) + "] ";
    // A form that is present but empty is marked here; an entry with no form at all got the same
    // mark above.
    translation += form->empty() ? kUntranslated : std::string_view(*form);
  }

  std::string row = "Source: " + source + "\nTranslation: " + translation;
  std::string notes;
  for (std::size_t k = 0; k < entry.notes.size(); ++k) {
    if (k != 0) notes += '\n';
    notes += entry.notes[k];
  }
  // Notes that are all missing, or a single blank one, leave the string empty and the label out.
  if (!notes.empty()) row += "\nNotes: " + notes;
  state.rows.push_back(std::move(row));
  entry.clear();
  return ok_status();
}

// The form index of "msgstr[N]": digits after an optional "+", at most 31.
Result<std::size_t> parse_form_index(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return ConvertError::invalid("gettext PO plural translation index is invalid");
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return ConvertError::invalid("gettext PO plural translation index is invalid");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying so that the value cannot wrap. With value 1844674407370955161 the
    // digit 5 still fits, giving the 64-bit maximum, while the digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10)
      return ConvertError::invalid("gettext PO plural translation index is invalid");
    value = value * 10 + digit;
  }
  // A well-formed number that is too large is a limit error, unlike the malformed cases above:
  // "31" passes, "32" does not.
  if (value >= kPoMaxForms) return ConvertError::limit("gettext PO plural index exceeds 32 forms");
  return static_cast<std::size_t>(value);
}

// The text after "#x", trimmed and cut to 1024 bytes on a character boundary.
std::string po_note(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (text.size() > kPoMaxNote) {
    // Backs up while the byte at the cut is a continuation byte: with a two-byte character
    // starting at byte 1023, the note ends at 1023 bytes.
    std::size_t cut = kPoMaxNote;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  return std::string(text);
}

// Compares whole comma-separated items, so "c-format, Fuzzy" matches and "no-fuzzy" does not.
bool is_fuzzy_flag(std::string_view flags) {
  while (true) {
    const std::size_t comma = flags.find(',');
    const std::string_view piece = trim_unicode_white_space(flags.substr(0, comma));
    if (piece.size() == 5 && equals_ascii_ci(piece, "fuzzy")) return true;
    if (comma == std::string_view::npos) return false;
    flags.remove_prefix(comma + 1);
  }
}

Status parse_po_keyword(PoEntry& entry, PoState& state, PoField field, std::size_t form, std::string_view rest) {
  // The value is parsed before the orphan test, so a malformed string fails the conversion even on
  // a line that would have been dropped.
  LQ_ASSIGN_OR_RETURN(std::string value, parse_po_string(rest));
  if (field == PoField::Msgctxt || field == PoField::Msgid) {
    // A context or msgid after a complete entry begins the next one, even without a blank line
    // between them. The flush must come before the store below, which would otherwise overwrite
    // the finished entry.
    if (entry.msgid) LQ_TRY(flush_po_entry(entry, state));
  } else if (!entry.msgid) {
    state.orphan_seen = true;
    return ok_status();
  }
  LQ_TRY(add_po_text(state, value.size()));
  switch (field) {
    case PoField::Msgctxt: entry.msgctxt = std::move(value); break;
    case PoField::Msgid: entry.msgid = std::move(value); break;
    case PoField::MsgidPlural: entry.msgid_plural = std::move(value); break;
    // Plain msgstr arrives with form 0 and so shares its slot with "msgstr[0]"; the later of the
    // two wins.
    case PoField::Msgstr: entry.forms[form] = std::move(value); break;
    case PoField::None: break;
  }
  // Set after the value is stored, so continuation lines extend the field that was just filled.
  entry.target = field;
  entry.target_form = form;
  return ok_status();
}

// Returns a pointer into the entry, valid until the entry is cleared or the field is replaced;
// null when no field is open.
std::string* po_target(PoEntry& entry) {
  std::optional<std::string>* slot = nullptr;
  switch (entry.target) {
    case PoField::Msgctxt: slot = &entry.msgctxt; break;
    case PoField::Msgid: slot = &entry.msgid; break;
    case PoField::MsgidPlural: slot = &entry.msgid_plural; break;
    case PoField::Msgstr: slot = &entry.forms[entry.target_form]; break;
    case PoField::None: return nullptr;
  }
  if (!slot->has_value()) slot->emplace();
  return &**slot;
}

Status parse_po_line(std::string_view raw, PoEntry& entry, PoState& state) {
  std::string_view line = trim_start_unicode_white_space(raw);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  if (line.empty()) {
    // Only an entry with a msgid is closed. Notes or a context read so far stay in place across a
    // blank line and go to the next msgid.
    if (entry.msgid && !state.obsolete_mode) LQ_TRY(flush_po_entry(entry, state));
    entry.target = PoField::None;
    state.obsolete_mode = false;
    return ok_status();
  }
  if (line.starts_with("#~")) {
    if (entry.msgid && !state.obsolete_mode) LQ_TRY(flush_po_entry(entry, state));
    // Also drops notes gathered just before the obsolete entry, which would otherwise be attached
    // to the next live one.
    entry.clear();
    state.obsolete_seen = true;
    state.obsolete_mode = true;
    return ok_status();
  }
  if (state.obsolete_mode) {
    entry.clear();
    state.obsolete_mode = false;
  }
  if (line.front() == '#') {
    // A comment after a msgid belongs to the following entry, so the current one is closed before
    // the note or fuzzy flag is stored.
    if (entry.msgid) LQ_TRY(flush_po_entry(entry, state));
    if (line.size() < 2) return ok_status();
    const char kind = line[1];
    // Only flags, extracted comments, references and translator comments are kept. Other kinds,
    // such as "#|" previous strings, are skipped without a warning.
    if (kind != ',' && kind != '.' && kind != ':' && kind != ' ') return ok_status();
    // The flag line goes on to be stored as a note too, so "#, fuzzy" both marks the translation
    // and shows "fuzzy" among the notes.
    if (kind == ',' && is_fuzzy_flag(line.substr(2))) entry.fuzzy = true;
    std::string note = po_note(line.substr(2));
    LQ_TRY(add_po_text(state, note.size()));
    entry.notes.push_back(std::move(note));
    return ok_status();
  }
  // The keywords are matched with their trailing space, so "msgid " cannot match a "msgid_plural"
  // line and the order of these tests does not matter.
  if (line.starts_with("msgctxt ")) return parse_po_keyword(entry, state, PoField::Msgctxt, 0, line.substr(8));
  if (line.starts_with("msgid_plural "))
    return parse_po_keyword(entry, state, PoField::MsgidPlural, 0, line.substr(13));
  if (line.starts_with("msgid ")) return parse_po_keyword(entry, state, PoField::Msgid, 0, line.substr(6));
  if (line.starts_with("msgstr ")) return parse_po_keyword(entry, state, PoField::Msgstr, 0, line.substr(7));
  if (line.starts_with("msgstr[")) {
    const std::string_view after = line.substr(7);
    const std::size_t close = after.find(']');
    if (close == std::string_view::npos)
      return ConvertError::invalid("gettext PO plural translation is missing a closing bracket");
    LQ_ASSIGN_OR_RETURN(const std::size_t form, parse_form_index(after.substr(0, close)));
    return parse_po_keyword(entry, state, PoField::Msgstr, form, after.substr(close + 1));
  }
  if (line.front() == '"') {
    LQ_ASSIGN_OR_RETURN(std::string piece, parse_po_string(line));
    LQ_TRY(add_po_text(state, piece.size()));
    std::string* target = po_target(entry);
    if (target == nullptr) {
      state.orphan_seen = true;
      return ok_status();
    }
    target->append(piece);
    return ok_status();
  }
  // Reached by lines that match no known form; they are dropped and lead to one warning.
  state.orphan_seen = true;
  return ok_status();
}

// The paragraphs of the header fields, in their fixed order.
void add_header_blocks(std::string_view header, std::vector<DocumentBlock>& blocks) {
  // The header is searched again from its start for each key, so the output order is fixed
  // whatever order the catalogue uses.
  for (const std::string_view key : {"Project-Id-Version:", "Language:", "PO-Revision-Date:"}) {
    std::string_view value;
    bool found = false;
    TextLines lines(header);
    while (const std::optional<std::string_view> line = lines.next()) {
      if (line->starts_with(key)) {
        value = trim_unicode_white_space(line->substr(key.size()));
        found = true;
        // The first matching line decides, even if its value is empty; the field is then left out.
        break;
      }
    }
    if (!found || value.empty()) continue;
    // Drops the colon: "Language: de" becomes "Language de".
    std::string text(key.substr(0, key.size() - 1));
    text += ' ';
    text += value;
    blocks.push_back({DocumentBlock::Paragraph{std::move(text)}});
  }
}

}  // namespace

namespace {

// The charset that the header entry (the first entry, msgid "") declares in its
// Content-Type field, read from the raw bytes, which every charset a catalogue may use
// keeps ASCII-compatible there; nothing without one. Only the first 1000 lines are read.
std::optional<std::string> po_header_charset(std::string_view text) {
  bool in_header = false;
  std::size_t at = 0;
  for (int n = 0; n < 1000 && at < text.size(); ++n) {
    const std::size_t lf = text.find('\n', at);
    const std::string_view line =
        trim_ascii_white_space(text.substr(at, lf == std::string_view::npos ? text.npos : lf - at));
    at = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!in_header) {
      if (line.empty() || line.starts_with('#')) continue;
      // The first line that is neither blank nor a comment must be an empty msgid, otherwise no
      // charset is taken and the text is read as UTF-8.
      if (!line.starts_with("msgid")) return std::nullopt;
      if (trim_ascii_white_space(line.substr(5)) != "\"\"") return std::nullopt;
      in_header = true;
      continue;
    }
    // A blank line, a comment or another msgid ends the header entry, so "charset=" in a later
    // message is not picked up.
    if (line.empty() || line.starts_with('#') || line.starts_with("msgid")) return std::nullopt;
    // Lowering ASCII letters keeps the length, so an offset found in the copy is valid in the
    // original line, from which the name is taken in its own case.
    const std::string lower = ascii_lower(line);
    const std::size_t key = lower.find("charset=");
    if (key == std::string::npos) continue;
    std::size_t end = key + 8;
    // In "charset=ISO-8859-1\n" the backslash of the escape ends the name, leaving "ISO-8859-1".
    while (end < line.size() && line[end] != '\\' && line[end] != '"' && line[end] != ';' &&
           !is_ascii_white_space(line[end]))
      ++end;
    const std::string_view value = line.substr(key + 8, end - key - 8);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

// Charsets that the UTF-8 reading covers: UTF-8 itself, ASCII, and the template's
// placeholder "CHARSET".
bool is_po_utf8_charset(std::string_view charset) {
  return equals_ascii_ci(charset, "utf-8") || equals_ascii_ci(charset, "utf8") || equals_ascii_ci(charset, "charset") ||
         equals_ascii_ci(charset, "us-ascii") || equals_ascii_ci(charset, "ascii") ||
         equals_ascii_ci(charset, "ansi_x3.4-1968");
}

}  // namespace

// A catalogue opens with its comments and then its first entry (the header entry, or a
// context): the msgid lines of program source, held in strings or documentation after the
// source's first statement, do not count.
bool sniff_po(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool opened = false;
  bool msgid = false;
  bool msgstr = false;
  int seen = 0;
  // The callback returns whether to go on: it stops once both keywords are seen, after 128 lines,
  // or when the first entry line is not a catalogue keyword.
  for_each_line(skip_bom_and_white_space(text), [&](std::string_view line) {
    const std::string_view rest = skip_unicode_white_space(line);
    if (!opened) {
      if (rest.empty() || rest.starts_with('#')) return ++seen < 128;
      if (!rest.starts_with("msgid ") && !rest.starts_with("msgctxt ") && !rest.starts_with("domain ")) return false;
      opened = true;
    }
    if (rest.starts_with("msgid ")) msgid = true;
    if (rest.starts_with("msgstr ") || rest.starts_with("msgstr[")) msgstr = true;
    return !(msgid && msgstr) && ++seen < 128;
  });
  return msgid && msgstr;
}

ConvertResult convert_po_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A catalogue in another charset is read in the charset its header declares.
  std::string decoded;
  std::optional<std::string> charset_warning;
  if (const std::optional<std::string> charset = po_header_charset(text); charset && !is_po_utf8_charset(*charset)) {
    bool replaced = false;
    std::optional<std::string> converted = text_records::decode_declared_charset(text, *charset, replaced);
    if (!converted) {
      return ConvertError::invalid("gettext PO file declares charset " + *charset + ", which cannot be decoded");
    }
    if (replaced) charset_warning = "gettext PO file contains bytes that are invalid in its charset " + *charset;
    decoded = std::move(*converted);
    text = decoded;
  }
  if (const std::optional<std::string> fault = utf8_error_text(text))
    return ConvertError::invalid("gettext PO file is not valid UTF-8: " + *fault);
  {
    // A separate pass, so an oversized input fails on its limit before a syntax error can be
    // reported or entries are built.
    std::size_t count = 0;
    TextLines lines(text);
    while (const std::optional<std::string_view> line = lines.next()) {
      if (++count > kPoMaxLines) return ConvertError::limit("gettext PO input exceeds 1000000 lines");
      if (line->size() > kPoMaxLine) return ConvertError::limit("gettext PO line exceeds 1048576 bytes");
    }
  }
  PoEntry entry;
  PoState state;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) LQ_TRY(parse_po_line(*line, entry, state));
  // Closes the last entry when the input does not end with a blank line.
  if (entry.msgid) LQ_TRY(flush_po_entry(entry, state));

  Warnings warnings;
  if (charset_warning) warnings.push_back(std::move(*charset_warning));
  if (state.obsolete_seen) add_warning_to_list(warnings, "obsolete gettext entries were omitted");
  if (state.fuzzy_seen) add_warning_to_list(warnings, "fuzzy gettext translations were marked for review");
  if (state.orphan_seen) add_warning_to_list(warnings, "unrecognized or orphaned gettext PO lines were omitted");

  std::vector<DocumentBlock> blocks;
  // The heading and up to three header paragraphs make the four extra places.
  blocks.reserve(state.rows.size() + 4);
  blocks.push_back({DocumentBlock::Heading{"Gettext catalog", 1}});
  if (state.header) add_header_blocks(*state.header, blocks);
  for (std::string& row : state.rows) blocks.push_back({DocumentBlock::Paragraph{std::move(row)}});
  // Releases the moved-from rows before rendering starts.
  state.rows = {};
  FormatNotice notice(sink, std::string("po"), std::string("gettext catalog"), LabelRule::WhenTitleEmpty, std::nullopt,
                      warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

ConvertResult convert_po(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kPoMaxInput), "GNU gettext PO input"));
  return convert_po_bytes(bytes, options, sink);
}

}  // namespace lq
