// The "rtf" format: its converter entry and body reader. One forward pass over the group
// and control-word syntax keeps the text (decoded through the ANSI code page of the group),
// paragraphs, page breaks and PNG and JPEG pictures; every other destination is skipped and
// each kind of loss noted once.
#include "markup/markup.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/roman_numeral.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/markup_text.hpp"
#include "markup/rtf_reader.hpp"

namespace lq {
namespace rtf {
namespace {

constexpr std::string_view kTextLimit = "RTF extracted text exceeds 33554432 bytes";
constexpr std::string_view kBlockLimit = "RTF paragraph/block count exceeds 200000";
constexpr std::string_view kStylingNotice = "RTF font, character, and paragraph styling is flattened";
constexpr std::string_view kEmbeddedNotice = "RTF embedded pictures and objects are omitted";

constexpr std::array<std::string_view, 32> kSilentDestinations = {"info",
                                                                  "title",
                                                                  "author",
                                                                  "revtim",
                                                                  "buptim",
                                                                  "revtbl",
                                                                  "atnicn",
                                                                  "fonttbl",
                                                                  "subject",
                                                                  "manager",
                                                                  "company",
                                                                  "comment",
                                                                  "doccomm",
                                                                  "creatim",
                                                                  "printim",
                                                                  "fldinst",
                                                                  "atndate",
                                                                  "colortbl",
                                                                  "operator",
                                                                  "category",
                                                                  "keywords",
                                                                  "xmlnstbl",
                                                                  "listtext",
                                                                  "datastore",
                                                                  "themedata",
                                                                  "listtable",
                                                                  "generator",
                                                                  "atnauthor",
                                                                  "stylesheet",
                                                                  "annotation",
                                                                  "listoverridetable",
                                                                  "colorschememapping"};
constexpr std::array<std::string_view, 6> kHeaderDestinations = {"header",  "footer",  "headerl",
                                                                 "headerr", "footerl", "footerr"};
constexpr std::array<std::string_view, 4> kObjectDestinations = {"object", "objdata", "shppict", "nonshppict"};
constexpr std::array<std::string_view, 31> kStylingWords = {
    "b",      "f",       "i",        "ul",        "fs",        "cf",        "qc",       "ql",
    "qr",     "qj",      "li",       "ri",        "fi",        "sb",        "sa",       "sl",
    "pard",   "keep",    "deff",     "lang",      "plain",     "keepn",     "ulnone",   "strike",
    "slmult", "deflang", "viewkind", "highlight", "widowctrl", "viewscale", "deflangfe"};

template <std::size_t N>
bool is_in(const std::array<std::string_view, N>& set, std::string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

// The encoding of a Windows code page, or nothing. 437, 850 and 10000 are the common DOS
// and Mac pages; ISO-8859-1 reads as Windows-1252 the way the web reads it.
std::optional<LegacyEncoding> rtf_code_page_encoding(std::uint16_t page) {
  switch (page) {
    case 437: return LegacyEncoding::Ibm437;
    case 850: return LegacyEncoding::Ibm850;
    case 874: return LegacyEncoding::Windows874;
    case 932: return LegacyEncoding::ShiftJis;
    case 936: return LegacyEncoding::Gbk;
    case 949: return LegacyEncoding::EucKr;
    case 950: return LegacyEncoding::Big5;
    case 1250: return LegacyEncoding::Windows1250;
    case 1251: return LegacyEncoding::Windows1251;
    case 1252: return LegacyEncoding::Windows1252;
    case 1253: return LegacyEncoding::Windows1253;
    case 1254: return LegacyEncoding::Windows1254;
    case 1255: return LegacyEncoding::Windows1255;
    case 1256: return LegacyEncoding::Windows1256;
    case 1257: return LegacyEncoding::Windows1257;
    case 1258: return LegacyEncoding::Windows1258;
    case 10000: return LegacyEncoding::Macintosh;
    case 28591: return LegacyEncoding::Windows1252;
    case 28592: return LegacyEncoding::Iso8859_2;
    case 28597: return LegacyEncoding::Iso8859_7;
    case 28605: return LegacyEncoding::Iso8859_15;
    case 65001: return LegacyEncoding::Utf8;
    default: return std::nullopt;
  }
}

bool is_rtf_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The next word of `text` from `at` (white space before it skipped); `at` moves past it.
std::string_view next_instruction_word(std::string_view text, std::size_t& at) {
  while (at < text.size() && is_ascii_white_space(text[at])) ++at;
  const std::size_t begin = at;
  while (at < text.size() && !is_ascii_white_space(text[at])) ++at;
  return text.substr(begin, at - begin);
}

// The display text of a "MACROBUTTON name text" instruction, the words after the macro
// name; empty for any other instruction.
std::string_view macrobutton_display_text(std::string_view instruction) {
  std::size_t at = 0;
  if (!equals_ascii_ci(next_instruction_word(instruction, at), "MACROBUTTON")) return {};
  if (next_instruction_word(instruction, at).empty()) return {};
  return trim_ascii_white_space(instruction.substr(at));
}

}  // namespace

ControlWord lex_control_word(std::string_view input, std::size_t at) {
  ControlWord word;
  std::size_t i = at;
  while (i < input.size() && is_ascii_letter(input[i])) word.name.push_back(ascii_lower(input[i++]));
  bool negative = false;
  if (i < input.size() && input[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t digits_start = i;
  std::int64_t value = 0;
  bool overflow = false;
  while (i < input.size() && is_ascii_digit(input[i])) {
    if (!overflow) {
      value = value * 10 + (input[i] - '0');
      if (value > 2147483648LL) overflow = true;
    }
    ++i;
  }
  if (i > digits_start && !overflow) {
    const std::int64_t signed_value = negative ? -value : value;
    if (signed_value >= INT32_MIN && signed_value <= INT32_MAX)
      word.parameter = static_cast<std::int32_t>(signed_value);
  }
  if (i < input.size() && input[i] == ' ') ++i;
  word.next = i;
  return word;
}

void Reader::notice(std::string_view text) {
  if (std::find(notices.begin(), notices.end(), text) == notices.end()) notices.emplace_back(text);
}

Status Reader::flush_ansi() {
  if (ansi_bytes.empty()) return ok_status();
  const std::optional<LegacyEncoding> encoding = rtf_code_page_encoding(live.code_page);
  LegacyDecode decoded;
  if (encoding) {
    decoded = decode_legacy_text(ansi_bytes, *encoding);
  } else {
    // An unsupported page: ASCII stays, every other byte is unknown.
    for (const char b : ansi_bytes) {
      if (static_cast<unsigned char>(b) < 0x80) {
        decoded.text.push_back(b);
      } else {
        append_utf8(decoded.text, 0xFFFD);
      }
    }
  }
  ansi_bytes.clear();
  if (decoded.replaced && !invalid_ansi_noticed) {
    invalid_ansi_noticed = true;
    notice("RTF contains invalid or incomplete ANSI byte sequences; replacement characters were inserted");
  }
  text_bytes += decoded.text.size();
  if (text_bytes > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
  append_text(decoded.text);
  return ok_status();
}

Status Reader::check_block_count() const {
  if (blocks.size() + body_blocks.size() + footnotes.size() + endnotes.size() > kMaxBlocks)
    return ConvertError::limit(std::string(kBlockLimit));
  return ok_status();
}

Status Reader::flush_paragraph() {
  // A paragraph outside the table that was being read starts below it.
  if (!table.in_table && note_depth == 0) LQ_TRY(flush_table());
  const std::string_view trimmed = trim_unicode_white_space(paragraph);
  if (styled) {
    flush_styled_paragraph(trimmed);
    if (!trimmed.empty()) LQ_TRY(check_block_count());
  } else if (!trimmed.empty()) {
    blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(trimmed)}});
    LQ_TRY(check_block_count());
  }
  paragraph.clear();
  spans.clear();
  if (note_depth == 0) body_mark_at.reset();
  return ok_status();
}

Status Reader::push_char(char32_t c) {
  if (c <= 8 || c == 11 || c == 12 || (c >= 14 && c <= 31)) {
    return ConvertError::invalid("RTF text contains an XML-disallowed control character");
  }
  std::string bytes;
  append_utf8(bytes, c);
  text_bytes += bytes.size();
  if (text_bytes > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
  append_text(bytes);
  return ok_status();
}

Status Reader::emit_pending_surrogate() {
  if (!pending_high_surrogate) return ok_status();
  pending_high_surrogate.reset();
  return push_char(0xFFFD);
}

Status Reader::push_utf16_unit(char16_t unit) {
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (pending_high_surrogate) {
      const char32_t c = 0x10000 + (static_cast<char32_t>(*pending_high_surrogate - 0xD800) << 10) + (unit - 0xDC00);
      pending_high_surrogate.reset();
      return push_char(c);
    }
    return push_char(0xFFFD);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    LQ_TRY(emit_pending_surrogate());
    pending_high_surrogate = unit;
    return ok_status();
  }
  LQ_TRY(emit_pending_surrogate());
  return push_char(unit);
}

namespace {

class BodyReader {
 public:
  explicit BodyReader(std::string_view input) { r_.input = input; }

  Status run(std::size_t start) {
    std::size_t pos = start;
    while (true) {
      if (++r_.tokens > kMaxTokens) return ConvertError::limit("RTF token count exceeds 10000000");
      if (pos >= r_.input.size()) return ConvertError::invalid("RTF document has incomplete groups");
      const char c = r_.input[pos];
      if (c == '\r' || c == '\n') {
        ++pos;
      } else if (c == '{') {
        LQ_TRY(r_.flush_ansi());
        if (r_.stack.size() >= kMaxGroupDepth) return ConvertError::limit("RTF group depth exceeds 256");
        r_.stack.push_back(r_.live);
        ++pos;
      } else if (c == '}') {
        LQ_TRY(r_.flush_ansi());
        if (r_.stack.empty()) return ConvertError::invalid("RTF contains an unmatched closing brace");
        r_.live = r_.stack.back();
        r_.stack.pop_back();
        ++pos;
        if (!r_.fields.empty() && r_.stack.size() < r_.fields.back().depth) LQ_TRY(end_field());
        if (r_.note_depth > 0 && r_.stack.size() < r_.note_depth) LQ_TRY(end_note());
        if (r_.stack.empty()) return finish(pos);
      } else if (c == '\\') {
        if (pos + 1 >= r_.input.size()) return ConvertError::invalid("RTF ends after a backslash");
        LQ_ASSIGN_OR_RETURN(pos, control(pos + 1));
        if (pos == SIZE_MAX) return ok_status();
      } else {
        LQ_TRY(text_byte(c));
        ++pos;
      }
    }
  }

  Reader& reader() { return r_; }

 private:
  // Whether the byte or symbol is swallowed by a pending \u fallback or a skipped group.
  bool swallowed() {
    if (r_.pending_skip > 0) {
      --r_.pending_skip;
      return true;
    }
    return r_.live.skipping;
  }

  Status text_byte(char c) {
    if (r_.pending_skip == 0 && r_.live.skipping && r_.live.font_table && r_.font_entry) {
      // A font's name runs to its semicolon; the bytes are ASCII in the files that matter.
      std::string& name = r_.fonts[*r_.font_entry];
      if (c == ';') {
        r_.font_entry.reset();
      } else if (name.size() < kMaxRtfFontNameBytes && static_cast<unsigned char>(c) >= 0x20 &&
                 static_cast<unsigned char>(c) < 0x7F) {
        name.push_back(c);
      }
      return ok_status();
    }
    if (r_.pending_skip == 0 && r_.live.skipping && r_.live.field_instruction && !r_.fields.empty()) {
      std::string& instruction = r_.fields.back().instruction;
      if (instruction.size() < kMaxFieldInstructionBytes) instruction.push_back(c);
      return ok_status();
    }
    if (swallowed()) return ok_status();
    LQ_TRY(r_.emit_pending_surrogate());
    if (r_.text_bytes + r_.ansi_bytes.size() + 1 > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
    r_.ansi_bytes.push_back(c);
    return ok_status();
  }

  Status finish(std::size_t pos) {
    for (; pos < r_.input.size(); ++pos) {
      if (!is_rtf_white_space(r_.input[pos])) {
        return ConvertError::invalid("RTF contains trailing bytes after its root group");
      }
    }
    LQ_TRY(r_.flush_ansi());
    LQ_TRY(r_.emit_pending_surrogate());
    r_.table.in_table = false;
    LQ_TRY(r_.flush_paragraph());
    if (!r_.footnotes.empty() || !r_.endnotes.empty()) {
      r_.notice("RTF footnotes and endnotes are shown once after the main text");
      for (DocumentBlock& note : r_.footnotes) r_.blocks.push_back(std::move(note));
      for (DocumentBlock& note : r_.endnotes) r_.blocks.push_back(std::move(note));
      r_.footnotes.clear();
      r_.endnotes.clear();
    }
    return ok_status();
  }

  // A footnote or endnote group: its text is read as notes, the body's paragraph set aside
  // until the group closes. A note inside a note reads as part of it.
  Result<std::size_t> begin_note(const ControlWord& word) {
    if (r_.note_depth > 0) return word.next;
    LQ_TRY(r_.emit_pending_surrogate());
    ++r_.footnote_count;
    r_.note_is_endnote = false;
    r_.note_depth = r_.stack.size();
    r_.body_paragraph = std::move(r_.paragraph);
    r_.paragraph.clear();
    r_.body_spans = std::move(r_.spans);
    r_.spans.clear();
    r_.body_blocks = std::move(r_.blocks);
    r_.blocks = std::move(r_.footnotes);
    r_.footnotes.clear();
    return word.next;
  }

  // "\ftnalt" in an open footnote: the note is an endnote, and the body's mark before it is
  // renumbered as one.
  Status make_endnote() {
    if (r_.note_depth == 0 || r_.note_is_endnote) return ok_status();
    r_.note_is_endnote = true;
    --r_.footnote_count;
    ++r_.endnote_count;
    r_.footnotes = std::move(r_.blocks);
    r_.blocks = std::move(r_.endnotes);
    r_.endnotes.clear();
    if (r_.body_mark_at && *r_.body_mark_at + r_.body_mark_bytes <= r_.body_paragraph.size()) {
      const std::string mark = lower_roman_numeral(r_.endnote_count);
      r_.text_bytes += mark.size();
      if (r_.text_bytes > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
      r_.body_paragraph.replace(*r_.body_mark_at, r_.body_mark_bytes, mark);
      r_.body_mark_at.reset();
    }
    return ok_status();
  }

  Status end_note() {
    LQ_TRY(r_.emit_pending_surrogate());
    LQ_TRY(r_.flush_paragraph());
    r_.note_depth = 0;
    (r_.note_is_endnote ? r_.endnotes : r_.footnotes) = std::move(r_.blocks);
    r_.blocks = std::move(r_.body_blocks);
    r_.body_blocks.clear();
    r_.paragraph = std::move(r_.body_paragraph);
    r_.body_paragraph.clear();
    r_.spans = std::move(r_.body_spans);
    r_.body_spans.clear();
    r_.body_mark_at.reset();
    return ok_status();
  }

  // A field group opens: what the text holds now is kept, to tell when the group closes
  // whether its result showed anything.
  void begin_field() {
    if (r_.fields.size() >= kMaxOpenFields) return;
    if (!r_.fields.empty() && r_.fields.back().depth >= r_.stack.size()) return;  // a second \field in one group
    r_.fields.push_back(OpenField{r_.stack.size(), {}, r_.paragraph.size(), r_.blocks.size(), r_.note_depth});
  }

  // A field group closed. A MACROBUTTON field whose result is empty or absent shows its
  // display text, the words after the macro name, as the office suites show the prompt.
  Status end_field() {
    const OpenField field = std::move(r_.fields.back());
    r_.fields.pop_back();
    if (r_.live.skipping || r_.paragraph.size() != field.paragraph_bytes || r_.blocks.size() != field.blocks ||
        r_.note_depth != field.note_depth) {
      return ok_status();
    }
    const std::string_view shown = macrobutton_display_text(field.instruction);
    if (shown.empty()) return ok_status();
    LQ_TRY(r_.emit_pending_surrogate());
    if (r_.text_bytes + shown.size() > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
    r_.ansi_bytes.assign(shown);
    return r_.flush_ansi();
  }

  // The automatic note mark: in the body the number of the note that follows, in a note its
  // own.
  Status note_mark() {
    std::string text;
    if (r_.note_depth == 0) {
      text = std::to_string(r_.footnote_count + 1);
      r_.body_mark_at = r_.paragraph.size();
      r_.body_mark_bytes = text.size();
    } else {
      text = r_.note_is_endnote ? lower_roman_numeral(r_.endnote_count) : std::to_string(r_.footnote_count);
    }
    r_.text_bytes += text.size();
    if (r_.text_bytes > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
    r_.append_text(text);
    return ok_status();
  }

  // The control word or symbol after a backslash at `at - 1`; the next position, or
  // SIZE_MAX when a picture's brace closed the root group and the document is done.
  Result<std::size_t> control(std::size_t at) {
    const char c = r_.input[at];
    if (!is_ascii_letter(c)) return symbol(at);
    ControlWord word = lex_control_word(r_.input, at);
    LQ_TRY(r_.flush_ansi());
    const bool ignorable = r_.live.ignorable;
    r_.live.ignorable = false;
    if (word.name == "pict" && !r_.live.skipping) return picture(word.next);
    if (word.name == "footnote" && !r_.live.skipping) return begin_note(word);
    const bool was_skipping = r_.live.skipping;
    if (r_.live.font_table && word.name == "f" && word.parameter && !ignorable) {
      if (r_.fonts.size() < kMaxRtfFonts || r_.fonts.contains(*word.parameter)) {
        r_.font_entry = *word.parameter;
        r_.fonts[*word.parameter].clear();
      }
      return word.next;
    }
    if (destination(word.name)) {
      if (word.name == "fonttbl" && !was_skipping) r_.live.font_table = true;
      // A document with a style sheet is one an office suite wrote: its paragraphs are set
      // in their types.
      if (word.name == "stylesheet" && !was_skipping) r_.styled = true;
      // Only the instruction of a field being read is kept; any other destination inside
      // it (a form field's data) is not part of the instruction's words.
      r_.live.field_instruction = word.name == "fldinst" && !was_skipping && !r_.fields.empty() &&
                                  r_.stack.size() == r_.fields.back().depth + 1;
      return word.next;
    }
    if (ignorable || r_.live.skipping) {
      r_.live.skipping = true;
      if (ignorable) {
        r_.live.field_instruction = false;
        r_.live.font_table = false;
      }
      if (word.name == "bin") return skip_binary(word);
      return word.next;
    }
    return act(word);
  }

  bool destination(std::string_view name) {
    if (is_in(kSilentDestinations, name)) {
      r_.live.skipping = true;
      return true;
    }
    if (is_in(kHeaderDestinations, name)) {
      r_.live.skipping = true;
      r_.notice("RTF headers and footers are omitted");
      return true;
    }
    if (is_in(kObjectDestinations, name) || name == "pict") {
      r_.live.skipping = true;
      if (!r_.embedded_noticed) {
        r_.embedded_noticed = true;
        r_.notice(kEmbeddedNotice);
      }
      return true;
    }
    return false;
  }

  Result<std::size_t> act(const ControlWord& word) {
    const std::string& n = word.name;
    LQ_ASSIGN_OR_RETURN(const bool table_word, r_.table_word(word));
    if (table_word) return word.next;
    if (n == "par" && r_.table.in_table && r_.note_depth == 0) {
      // A paragraph of a cell is a line of the cell.
      LQ_TRY(r_.push_char('\n'));
    } else if (n == "par" || n == "row") {
      LQ_TRY(r_.flush_paragraph());
    } else if (n == "line") {
      LQ_TRY(r_.push_char('\n'));
    } else if (n == "tab" || n == "cell") {
      r_.text_bytes += 4;
      if (r_.text_bytes > kMaxTextBytes) return ConvertError::limit(std::string(kTextLimit));
      r_.append_text("    ");
    } else if (page_word(word)) {
      return word.next;
    } else if (n == "field") {
      begin_field();
    } else if (n == "ftnalt") {
      LQ_TRY(make_endnote());
    } else if (n == "chftn") {
      LQ_TRY(r_.emit_pending_surrogate());
      LQ_TRY(note_mark());
    } else if ((n == "page" || n == "sect") && r_.note_depth > 0) {
      // A break inside a note breaks nothing: the notes follow the main text.
      LQ_TRY(r_.flush_paragraph());
    } else if (n == "page" || n == "sect") {
      if (n == "sect") r_.past_first_section = true;
      if (n == "sect" && !r_.section_noticed) {
        r_.section_noticed = true;
        r_.notice("RTF section breaks are approximated as page breaks");
      }
      LQ_TRY(r_.flush_paragraph());
      if (n == "sect") r_.section_break_at = r_.blocks.size();
      r_.blocks.push_back(DocumentBlock{DocumentBlock::PageBreak{}});
      LQ_TRY(r_.check_block_count());
    } else if (n == "sbknone" || n == "sbkcol") {
      continue_section();
    } else if (n == "u") {
      if (!word.parameter) return ConvertError::invalid("RTF Unicode escape is missing its value");
      const std::int32_t v = *word.parameter;
      if (v < -32768 || v > 65535) return ConvertError::invalid("RTF Unicode escape is outside a UTF-16 code unit");
      LQ_TRY(r_.push_utf16_unit(static_cast<char16_t>(v < 0 ? v + 65536 : v)));
      r_.pending_skip = r_.live.unicode_skip;
    } else if (n == "uc") {
      r_.live.unicode_skip = word.parameter ? static_cast<std::uint64_t>(std::clamp(*word.parameter, 0, 32)) : 1;
    } else if (n == "ansicpg") {
      r_.live.code_page =
          word.parameter ? static_cast<std::uint16_t>(std::clamp(*word.parameter, 1, 65535)) : std::uint16_t{1252};
      if (!rtf_code_page_encoding(r_.live.code_page) && !r_.code_page_noticed) {
        r_.code_page_noticed = true;
        r_.notice("RTF ANSI code page " + std::to_string(r_.live.code_page) +
                  " is unsupported; Windows-1252 fallback is used");
      }
    } else if (n == "bin") {
      if (!r_.embedded_noticed) {
        r_.embedded_noticed = true;
        r_.notice("RTF embedded binary data is omitted");
      }
      return skip_binary(word);
    } else if (const char32_t c = typographic(n); c != 0) {
      LQ_TRY(r_.emit_pending_surrogate());
      LQ_TRY(r_.push_char(c));
    } else if (r_.style_word(word) && r_.styled) {
      // Applied to the paragraph's type or formatting: nothing is flattened.
    } else if (is_in(kStylingWords, n) && !r_.styling_noticed) {
      r_.styling_noticed = true;
      r_.notice(kStylingNotice);
    }
    return word.next;
  }

  // The section that the last \sect began goes on where the one before it ended (\sbknone,
  // or \sbkcol with the columns set as one): its page break is taken back.
  void continue_section() {
    if (!r_.section_break_at || r_.note_depth > 0) return;
    const std::size_t at = *r_.section_break_at;
    r_.section_break_at.reset();
    if (at < r_.blocks.size() && std::holds_alternative<DocumentBlock::PageBreak>(r_.blocks[at].v))
      r_.blocks.erase(r_.blocks.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // A page size, margin or orientation word of the document or of the first section; true
  // when the word was one.
  bool page_word(const ControlWord& word) {
    struct Slot {
      std::string_view document, section;
      std::optional<std::int32_t> RtfPageWords::*field;
    };
    static constexpr Slot kSlots[] = {
        {"paperw", "pgwsxn", &RtfPageWords::width}, {"paperh", "pghsxn", &RtfPageWords::height},
        {"margl", "marglsxn", &RtfPageWords::left}, {"margr", "margrsxn", &RtfPageWords::right},
        {"margt", "margtsxn", &RtfPageWords::top},  {"margb", "margbsxn", &RtfPageWords::bottom},
    };
    const std::string& n = word.name;
    if (n == "landscape" || n == "lndscpsxn") {
      if (n == "landscape") r_.document_page.landscape = true;
      if (n == "lndscpsxn" && !r_.past_first_section) r_.section_page.landscape = true;
      return true;
    }
    for (const Slot& slot : kSlots) {
      if (n == slot.document) {
        if (word.parameter) r_.document_page.*slot.field = *word.parameter;
        return true;
      }
      if (n == slot.section) {
        if (word.parameter && !r_.past_first_section) r_.section_page.*slot.field = *word.parameter;
        return true;
      }
    }
    return false;
  }

  static char32_t typographic(std::string_view n) {
    if (n == "emdash") return 0x2014;
    if (n == "endash") return 0x2013;
    if (n == "bullet") return 0x2022;
    if (n == "lquote") return 0x2018;
    if (n == "rquote") return 0x2019;
    if (n == "ldblquote") return 0x201C;
    if (n == "rdblquote") return 0x201D;
    return 0;
  }

  Result<std::size_t> skip_binary(const ControlWord& word) {
    if (!word.parameter) return ConvertError::invalid("RTF binary payload is missing its byte count");
    if (*word.parameter < 0) return ConvertError::invalid("RTF binary payload length must be non-negative");
    if (*word.parameter > kMaxBinaryBytes) return ConvertError::limit("RTF binary payload exceeds 67108864 bytes");
    const std::size_t end = word.next + static_cast<std::size_t>(*word.parameter);
    if (end > r_.input.size()) return ConvertError::invalid("RTF binary payload is truncated");
    return end;
  }

  Result<std::size_t> symbol(std::size_t at) {
    const char c = r_.input[at];
    switch (c) {
      case '\'': {
        if (at + 3 > r_.input.size()) return ConvertError::invalid("RTF hexadecimal escape is truncated");
        const std::string_view hex = r_.input.substr(at + 1, 2);
        if (!is_valid_utf8(hex)) return ConvertError::invalid("RTF hexadecimal escape is not ASCII");
        const int hi = ascii_hex_value(hex[0]);
        const int lo = ascii_hex_value(hex[1]);
        if (hi < 0 || lo < 0) return ConvertError::invalid("RTF hexadecimal escape is invalid");
        LQ_TRY(text_byte(static_cast<char>(hi * 16 + lo)));
        return at + 3;
      }
      case '*':
        LQ_TRY(r_.flush_ansi());
        r_.live.ignorable = true;
        return at + 1;
      case '\\':
      case '{':
      case '}': LQ_TRY(text_byte(c)); return at + 1;
      case '~':
      case '_':
        if (!swallowed()) {
          LQ_TRY(r_.flush_ansi());
          LQ_TRY(r_.emit_pending_surrogate());
          LQ_TRY(r_.push_char(c == '~' ? 0x00A0 : 0x2011));
        }
        return at + 1;
      default: return at + 1;
    }
  }

  Result<std::size_t> picture(std::size_t at) {
    LQ_TRY(r_.emit_pending_surrogate());
    LQ_TRY(r_.flush_paragraph());
    LQ_TRY(r_.check_block_count());
    LQ_ASSIGN_OR_RETURN(const std::size_t next, scan_rtf_picture(r_, at));
    if (r_.note_depth > 0 && r_.stack.size() < r_.note_depth) LQ_TRY(end_note());
    if (r_.stack.empty()) {
      LQ_TRY(finish(next));
      return SIZE_MAX;
    }
    return next;
  }

  Reader r_;
};

}  // namespace

}  // namespace rtf

namespace {

// The page the words give: the first section's over the document's, twips to points, a
// landscape flag turning a portrait size; what is not given keeps RTF's default, Letter
// (12240 x 15840 twips) with the one-inch margins the office suites print it with.
PageGeometry rtf_page_geometry(const rtf::RtfPageWords& document, const rtf::RtfPageWords& section) {
  PageGeometry page;
  page.width = 612;
  page.height = 792;
  page.left = page.right = page.top = page.bottom = 72;
  const auto take = [&](std::optional<std::int32_t> rtf::RtfPageWords::*field, double& target) {
    const std::optional<std::int32_t> twips = (section.*field) ? section.*field : document.*field;
    if (twips && *twips >= 0) target = *twips / 20.0;
  };
  take(&rtf::RtfPageWords::width, page.width);
  take(&rtf::RtfPageWords::height, page.height);
  take(&rtf::RtfPageWords::left, page.left);
  take(&rtf::RtfPageWords::right, page.right);
  take(&rtf::RtfPageWords::top, page.top);
  take(&rtf::RtfPageWords::bottom, page.bottom);
  if ((document.landscape || section.landscape) && page.width < page.height) std::swap(page.width, page.height);
  const PageGeometry checked = checked_page_geometry(page);
  const bool kept = checked.width == page.width && checked.height == page.height && checked.left == page.left &&
                    checked.right == page.right && checked.top == page.top && checked.bottom == page.bottom;
  // A size the words give that cannot be laid out falls back to the default page.
  return kept ? page : rtf_page_geometry({}, {});
}

}  // namespace

Result<MarkdownBlocks> parse_rtf_blocks(std::string_view input) {
  PageGeometry page;
  return parse_rtf_blocks(input, page);
}

Result<MarkdownBlocks> parse_rtf_blocks(std::string_view input, PageGeometry& page) {
  using namespace rtf;
  std::size_t pos = 0;
  while (pos < input.size() &&
         (is_rtf_white_space(input[pos]) || input[pos] == '\xEF' || input[pos] == '\xBB' || input[pos] == '\xBF')) {
    ++pos;
  }
  if (!input.substr(pos).starts_with("{\\rtf")) {
    return ConvertError::invalid("input does not start with a valid RTF header");
  }
  BodyReader body(input);
  LQ_TRY(body.run(pos));
  Reader& r = body.reader();
  page = rtf_page_geometry(r.document_page, r.section_page);
  // A styled document keeps its character and paragraph formatting: the words met before its
  // style sheet flattened nothing.
  if (r.styled) std::erase(r.notices, std::string(kStylingNotice));
  return MarkdownBlocks{std::move(r.blocks), std::move(r.notices)};
}

ConvertResult convert_rtf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "RTF input"));
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  PageGeometry page;
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks parsed, parse_rtf_blocks(input, page));
  // A document without content (an empty template, only page breaks) is one blank page of
  // its own size, as an empty Word document is: its one empty paragraph. Any other block
  // (a paragraph, a picture, a table) is content and is kept.
  const bool renderable = std::any_of(parsed.blocks.begin(), parsed.blocks.end(), [](const DocumentBlock& b) {
    return !std::holds_alternative<DocumentBlock::PageBreak>(b.v);
  });
  if (!renderable) parsed.blocks.assign(1, DocumentBlock{DocumentBlock::Paragraph{}});
  Warnings warnings;
  warnings.emplace_back(
      "RTF character/paragraph formatting, tables, page geometry, and section pagination are approximated");
  for (std::string& n : parsed.warnings) add_warning_to_list(warnings, n);
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), sink, options, page));
  return warnings;
}

}  // namespace lq
