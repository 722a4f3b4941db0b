// Text helpers shared by the mail, contact, calendar and archive readers: control-character
// filters, TEXT unescaping, plain and RFC 3676 flowed paragraphs, the counting page wrapper
// and bounded input reading.
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "mail/internal.hpp"

namespace lq::mail {
namespace {

// Both ends are trimmed before the emptiness test, so a piece holding nothing but white space adds
// no block. The callers rely on this and pass in empty pieces freely.
void push_paragraph(std::vector<DocumentBlock>& blocks, std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (!trimmed.empty()) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(trimmed)}});
}

// Leaves the buffer empty whether or not a block was added, so calling it twice in a row is
// harmless.
void flush_flowed_paragraph(std::vector<DocumentBlock>& blocks, std::string& buffer) {
  push_paragraph(blocks, buffer);
  buffer.clear();
}

// Calls `fn` with each code point's bytes and value; invalid bytes come as U+FFFD.
template <class Fn>
void for_each_char(std::string_view text, Fn fn) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    // A decoder step of length 0 still advances by one byte; without that the loop would never
    // end.
    const std::size_t len = step.length == 0 ? 1 : step.length;
    fn(text.substr(at, len), step.valid ? step.scalar : U'\uFFFD');
    at += len;
  }
}

}  // namespace

Result<std::string> read_capped_input(const Path& path, std::uint64_t cap, std::string_view label) {
  // C file interfaces end a name at the first NUL, so a longer name could open a different file
  // than the one given.
  if (path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  auto bytes = read_input_bounded(path, cap, label);
  if (!bytes.ok()) return std::move(bytes).error();
  // Input of exactly `cap` bytes passes; one byte more gives the limit error.
  if (bytes->size() > cap) {
    return ConvertError::limit(std::string(label) + " input exceeds maximum limit of " + std::to_string(cap) +
                               " bytes");
  }
  return std::string(bytes->begin(), bytes->end());
}

std::string sanitize_mail_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool after_cr = false;
  for_each_char(text, [&](std::string_view bytes, char32_t c) {
    // The flag is read and cleared for every character, so it only covers the character right
    // after a CR. "a\r\nb" becomes "a\nb", while "\n\r" stays two line breaks.
    const bool was_cr = after_cr;
    after_cr = false;
    if (c == U'\r') {
      out.push_back('\n');
      after_cr = true;
    } else if (c == U'\n') {
      if (!was_cr) out.push_back('\n');
    } else if (c == U'\t') {
      out.push_back('\t');
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // dropped
    } else if (c == U'\uFFFD' && bytes != "\xEF\xBF\xBD") {
      // Invalid bytes are replaced by the encoded U+FFFD, so the output can outgrow the reserved
      // size. A U+FFFD that was really in the input takes the branch below and is copied.
      out += "\xEF\xBF\xBD";
    } else {
      out += bytes;
    }
  });
  return out;
}

// Keeps no memory of the previous character, unlike sanitize_mail_text: each CR turns into its own
// LF, so "a\r\nb" comes out as "a\n\nb".
std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](std::string_view bytes, char32_t c) {
    if (c == U'\r') {
      out.push_back('\n');
    } else if (c == U'\t' || c == U'\n') {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // dropped
    } else if (c == U'\uFFFD' && bytes != "\xEF\xBF\xBD") {
      out += "\xEF\xBF\xBD";
    } else {
      out += bytes;
    }
  });
  return out;
}

std::string unescape_text_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash in last position has nothing to escape and is kept as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[i + 1];
    if (next == ',' || next == ';' || next == '\\') {
      out.push_back(next);
    } else if (next == 'n' || next == 'N') {
      out.push_back('\n');
    } else {
      out.push_back('\\');
      out.push_back(next);
    }
    // Skips the second half of the pair, so an escaped backslash can't start another escape: two
    // backslashes followed by n give one backslash and the letter n, not a line break.
    ++i;
  }
  return out;
}

std::string normalize_content_id(std::string_view id) {
  // White space goes first, since the brackets are only recognised at the very ends. Spaces inside
  // the brackets stay.
  std::string_view t = trim_unicode_white_space(id);
  while (!t.empty() && t.front() == '<') t.remove_prefix(1);
  while (!t.empty() && t.back() == '>') t.remove_suffix(1);
  return std::string(t);
}

std::vector<DocumentBlock> split_text_paragraphs(std::string_view text) {
  std::vector<DocumentBlock> blocks;
  std::size_t at = 0;
  while (true) {
    const std::size_t cut = text.find("\n\n", at);
    // With three line feeds in a row the next piece begins with the third one, which
    // push_paragraph trims away. Single line feeds inside a piece are kept, unlike in
    // plain_text_paragraphs.
    push_paragraph(blocks, text.substr(at, cut == std::string_view::npos ? text.npos : cut - at));
    if (cut == std::string_view::npos) break;
    at = cut + 2;
  }
  return blocks;
}

std::string truncate_mail_text(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // text[cut] is in range because the text is longer than max_bytes. Stepping back over
  // continuation bytes keeps a character whole: "aé" (3 bytes) with a limit of 2 is cut to "a".
  // The ellipsis adds three bytes on top of max_bytes.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}

void add_unknown_charset_notices(const mime::MimeMessage& message, std::string_view what,
                                 std::vector<std::string>& notices) {
  for (const mime::MimePart& part : message.parts) {
    for (const mime::UnknownCharset& unknown : part.unknown_charsets) {
      add_warning_to_list(notices, std::string(what) + " character set '" + unknown.label +
                                       "' is unknown; its text was read as " +
                                       (unknown.as_utf8 ? "UTF-8" : "Windows-1252"));
    }
  }
}

// Line breaks inside a paragraph become single spaces: "a\nb\n\nc" gives the paragraphs "a b" and
// "c".
void plain_text_paragraphs(std::vector<DocumentBlock>& blocks, std::string_view text) {
  std::size_t at = 0;
  while (true) {
    const std::size_t cut = text.find("\n\n", at);
    const std::string_view piece = text.substr(at, cut == std::string_view::npos ? text.npos : cut - at);
    std::string joined;
    joined.reserve(piece.size());
    std::size_t line_at = 0;
    bool first = true;
    while (line_at < piece.size()) {
      const std::size_t lf = piece.find('\n', line_at);
      std::string_view line = piece.substr(line_at, lf == std::string_view::npos ? piece.npos : lf - line_at);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!first) joined.push_back(' ');
      joined += line;
      first = false;
      if (lf == std::string_view::npos) break;
      line_at = lf + 1;
    }
    push_paragraph(blocks, joined);
    if (cut == std::string_view::npos) break;
    at = cut + 2;
  }
}

namespace {

// Columns of a plain-text line on the page: the monospace text width of the code box.
constexpr std::size_t kPlainColumns = 76;
constexpr std::size_t kPlainTabStop = 8;

// One line of a plain body, tabs expanded to every eighth column, cut into pieces of at most
// kPlainColumns columns (a wide character takes two): at the last space that fits, else
// between characters. Spaces are kept as written.
void wrap_plain_line(std::string_view line, std::string& out) {
  std::size_t column = 0;
  std::size_t line_start = out.size();         // where the current piece begins in `out`
  std::size_t last_space = std::string::npos;  // just after the last space in `out`
  std::size_t column_at_space = 0;
  for_each_char(line, [&](std::string_view bytes, char32_t c) {
    // A tab fills up to the next stop: at column 10 it is 8 - 10 % 8 = 6 wide and ends at column
    // 16.
    const std::size_t width = c == U'\t' ? kPlainTabStop - column % kPlainTabStop : is_wide_char(c) ? 2 : 1;
    // Spaces and tabs never start a new piece; they may run past the limit, and the next visible
    // character then breaks after them. The column > 0 test prevents an empty piece.
    if (column > 0 && column + width > kPlainColumns && !(c == U' ' || c == U'\t')) {
      if (last_space != std::string::npos && last_space > line_start) {
        // Moves the unfinished word to the new piece. If the last space ended at column 70 and six
        // letters follow, the seventh letter would reach 77, so the six letters move down and
        // column becomes 76 - 70 = 6.
        const std::string rest = out.substr(last_space);
        out.resize(last_space);
        out.push_back('\n');
        line_start = out.size();
        out += rest;
        column -= column_at_space;
      } else {
        out.push_back('\n');
        line_start = out.size();
        column = 0;
      }
      // The remembered space belongs to the finished piece and must not be used for the next
      // break.
      last_space = std::string::npos;
    }
    if (c == U'\t') {
      out.append(width, ' ');
    } else {
      out += bytes;
    }
    column += width;
    if (c == U' ' || c == U'\t') {
      last_space = out.size();
      column_at_space = column;
    }
  });
}

}  // namespace

// Each run of non-blank lines becomes one code block with its line breaks and indentation kept. A
// line of only spaces and tabs counts as blank and ends the block.
void plain_text_as_written(std::vector<DocumentBlock>& blocks, std::string_view text) {
  std::string paragraph;
  auto flush = [&] {
    while (!paragraph.empty() && paragraph.back() == '\n') paragraph.pop_back();
    if (!trim_unicode_white_space(paragraph).empty()) {
      blocks.push_back(DocumentBlock{DocumentBlock::CodeBlock{std::move(paragraph)}});
    }
    // Also needed after the move above, which leaves the string in an unspecified state.
    paragraph.clear();
  };
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? text.npos : lf - at);
    // The CR has to go first, or it would hide trailing spaces from the loop below.
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) {
      flush();
    } else {
      wrap_plain_line(line, paragraph);
      paragraph.push_back('\n');
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  flush();
}

// Joins lines that end in a space with the line after them, as long as the quote depth stays the
// same. "> one \n> two" becomes "> one two", or "> onetwo" with delete_spaces. Between lines the
// buffer holds text only if the last line was flowed.
void unwrap_flowed_text(std::vector<DocumentBlock>& blocks, std::string_view text, bool delete_spaces) {
  std::string buffer;
  bool previous_flowed = false;
  std::size_t paragraph_depth = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? text.npos : lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t depth = 0;
    while (depth < line.size() && line[depth] == '>') ++depth;
    std::string_view content = line.substr(depth);
    // Removes one stuffed space, after the quote marks are counted and before the signature and
    // trailing-space tests, which look at the bare content.
    if (content.starts_with(' ')) content.remove_prefix(1);
    // Tested before the flowed check because the signature line itself ends in a space and would
    // otherwise be joined with the line after it.
    const bool signature = content == "-- ";
    bool flowed = false;
    if (signature) {
      content = "--";
    } else if (!content.empty() && content.back() == ' ') {
      flowed = true;
      content.remove_suffix(1);
    }
    // A change of quote depth ends the paragraph even if the last line asked to be continued.
    if (!buffer.empty() && depth != paragraph_depth) {
      flush_flowed_paragraph(blocks, buffer);
      previous_flowed = false;
    }
    if (signature) {
      flush_flowed_paragraph(blocks, buffer);
      previous_flowed = false;
    }
    // A line whose only content was a removed trailing space is flowed, so it doesn't count as a
    // blank line here.
    if (content.empty() && !flowed) {
      flush_flowed_paragraph(blocks, buffer);
      previous_flowed = false;
    } else {
      if (!buffer.empty() && previous_flowed) {
        if (!delete_spaces) buffer.push_back(' ');
        buffer += content;
      } else {
        flush_flowed_paragraph(blocks, buffer);
        // The quote marks are written once, at the start of the paragraph; continuation lines add
        // only their content.
        if (depth > 0) {
          buffer.append(depth, '>');
          buffer.push_back(' ');
        }
        paragraph_depth = depth;
        buffer += content;
      }
      if (!flowed) flush_flowed_paragraph(blocks, buffer);
      previous_flowed = flowed;
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  // Saves a paragraph whose last line was flowed but had no line after it.
  flush_flowed_paragraph(blocks, buffer);
}

Status CountingPageWrapper::emit_page(Page page) {
  // The sum is held at UINT64_MAX instead of wrapping round to a small page number.
  page.number = page.number > UINT64_MAX - offset_ ? UINT64_MAX : page.number + offset_;
  page.source_format = format_id_;
  // A title already set on the page wins over the wrapper's title.
  if (title_ && page.title.empty()) page.title = *title_;
  for (const std::string& w : warnings_) add_warning_str(page, w);
  LQ_TRY(inner_.emit_page(std::move(page)));
  // Runs only once the inner sink's status has passed LQ_TRY, so rejected pages aren't counted.
  // The counter also stops at its maximum.
  if (accepted_ != UINT64_MAX) ++accepted_;
  return ok_status();
}

ConvertOptions remaining_page_options(const ConvertOptions& options, std::uint64_t emitted) {
  ConvertOptions copy = options;
  // The comparison guards the unsigned subtraction: 10 allowed and 4 emitted leave 6, while 12
  // emitted leave 0 rather than a huge number.
  copy.max_pages = options.max_pages > emitted ? options.max_pages - emitted : 0;
  return copy;
}

std::unordered_set<std::uint32_t> collect_used_part_indices(
    const std::unordered_set<std::string>& references,
    const std::unordered_map<std::string, std::uint32_t>& part_index) {
  std::unordered_set<std::uint32_t> used;
  for (const std::string& ref : references) {
    // References without a matching part are skipped, and several names for the same part give one
    // index.
    if (const auto it = part_index.find(ref); it != part_index.end()) used.insert(it->second);
  }
  return used;
}

}  // namespace lq::mail
