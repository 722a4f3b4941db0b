// Records of a PowerPoint binary presentation (the 97 to 2003 generation): the 8-byte
// record header, the listing of a body's direct children, the pre-order walk of a slide
// container, the text atoms and the text a slide's text box shows.
#include <string>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "legacy_office/internal.hpp"

namespace lq::legacy_office {
namespace {

// The body handed to the walk is depth 0 and each container inside adds one, so 63 nested
// containers are entered and the 64th is refused.
constexpr std::uint64_t kMaxRecordDepth = 64;
// Bounds the stored bytes before any decoding; the decoded text has its own check, since a byte
// from 0x80 up takes two bytes in UTF-8.
constexpr std::uint64_t kMaxByteAtom = 33554432;
constexpr std::string_view kSurrogateWarning =
    "legacy PowerPoint contains an invalid UTF-16 surrogate; a replacement character is used";

// The budget counts up from what the caller passes, so several listings can share one total. It
// stops at UINT64_MAX rather than wrapping to zero, which would lift the limit.
Status count_record(std::uint64_t& budget) {
  if (budget < UINT64_MAX) ++budget;
  if (budget > kMaxPptRecords) {
    return ConvertError::limit("legacy PowerPoint record count exceeds " + std::to_string(kMaxPptRecords));
  }
  return ok_status();
}

ConvertError atom_limit() {
  return ConvertError::limit("legacy PowerPoint text atom exceeds " + std::to_string(kMaxPptTextBytes) + " bytes");
}

ConvertError byte_atom_limit() {
  return ConvertError::limit("legacy PowerPoint byte text atom exceeds " + std::to_string(kMaxPptTextBytes) + " bytes");
}

// Bytes that are not valid UTF-8 count as visible, because they are shown as U+FFFD. Empty text is
// not visible.
bool has_visible_character(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    if (!step.valid || !is_unicode_white_space(step.scalar)) return true;
    at += step.length;
  }
  return false;
}

}  // namespace

Result<PptRecordHeader> read_ppt_record_header(Bytes stream, std::uint64_t offset, std::uint64_t container_end) {
  const std::uint64_t n = stream.size();
  // The order matters: offset > n is ruled out before n - offset is formed, which would otherwise
  // wrap, and offset + 8 is then at most n.
  if (offset > n || n - offset < 8 || offset + 8 > container_end) {
    return ConvertError::invalid("legacy PowerPoint record header is truncated");
  }
  PptRecordHeader h;
  const std::uint16_t ver_instance = load_u16le(stream, offset);
  // The low 4 bits are the version and the upper 12 the instance: 0x1A2F gives version 0xF and
  // instance 0x1A2.
  h.version = static_cast<std::uint8_t>(ver_instance & 0xF);
  h.instance = static_cast<std::uint16_t>(ver_instance >> 4);
  h.type = load_u16le(stream, offset + 2);
  h.offset = offset;
  h.body = offset + 8;
  h.end = h.body + load_u32le(stream, offset + 4);  // below 2^33: no overflow
  // The container's end comes from the caller and may lie past the stream, so both bounds are
  // tested. A length of zero is valid and gives end equal to body.
  if (h.end > container_end || h.end > n) {
    return ConvertError::invalid("legacy PowerPoint record extends beyond its container");
  }
  return h;
}

// Siblings lie back to back and must fill the body exactly: a tail of 1 to 7 bytes fails as a
// truncated header. Every header moves the position by at least 8 bytes, so the loop ends; an
// empty body gives an empty list.
Result<std::vector<PptRecordHeader>> list_ppt_child_records(Bytes stream, std::uint64_t body, std::uint64_t end,
                                                            std::uint64_t& budget) {
  std::vector<PptRecordHeader> children;
  std::uint64_t at = body;
  while (at < end) {
    LQ_ASSIGN_OR_RETURN(const PptRecordHeader h, read_ppt_record_header(stream, at, end));
    LQ_TRY(count_record(budget));
    children.push_back(h);
    at = h.end;
  }
  return children;
}

// Matches are appended to `out` in stream order, and a matching container is still searched
// inside. The stack is kept on the heap, so deep nesting does not use up the call stack.
Status walk_ppt_slide_records(Bytes stream, std::uint64_t body, std::uint64_t end, std::uint64_t& budget,
                              std::uint16_t keep_type, std::vector<PptRecordHeader>& out) {
  // Bodies still being read, innermost last: the next position in each, its end, its depth.
  struct Frame {
    std::uint64_t at;
    std::uint64_t end;
    std::uint64_t depth;
  };
  std::vector<Frame> stack{{body, end, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.at >= top.end) {
      stack.pop_back();
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const PptRecordHeader h, read_ppt_record_header(stream, top.at, top.end));
    LQ_TRY(count_record(budget));
    // Moves past the whole record before its body is entered, so the parent resumes at the next
    // sibling. It must precede the push below, which may reallocate the stack and leave `top`
    // dangling.
    top.at = h.end;
    if (h.type == keep_type) out.push_back(h);
    if (h.is_container()) {
      const std::uint64_t depth = top.depth + 1;
      if (depth >= kMaxRecordDepth) {
        return ConvertError::limit("legacy PowerPoint record nesting exceeds " + std::to_string(kMaxRecordDepth));
      }
      stack.push_back({h.body, h.end, depth});
    }
  }
  return ok_status();
}

// The atom must be a header read from this same stream: its body and end are used for the subspan
// without another check.
Result<std::string> decode_ppt_text_atom(Bytes document, const PptRecordHeader& atom,
                                         std::vector<std::string>& warnings) {
  const Bytes body =
      document.subspan(static_cast<std::size_t>(atom.body), static_cast<std::size_t>(atom.end - atom.body));
  std::string out;
  if (atom.type == kPptTextCharsAtom) {
    if (body.size() % 2 != 0) return ConvertError::invalid("legacy PowerPoint UTF-16 text has an odd byte count");
    const Utf16Outcome outcome = append_utf16le(body, out, kMaxPptTextBytes, true);
    if (outcome == Utf16Outcome::Nul)
      return ConvertError::invalid("legacy PowerPoint text atom contains a NUL character");
    if (outcome == Utf16Outcome::TooLong) return atom_limit();
    // A bad surrogate costs only a warning; the text is still returned.
    if (outcome == Utf16Outcome::Replaced) add_warning_to_list(warnings, kSurrogateWarning);
    return out;
  }
  if (atom.type == kPptTextBytesAtom) {
    if (body.size() > kMaxByteAtom) return byte_atom_limit();
    for (const std::uint8_t b : body) {
      if (b == 0) return ConvertError::invalid("legacy PowerPoint byte text atom contains a NUL byte");
      // Each byte is taken as the code point of the same value: 0xE9 becomes U+00E9, two bytes of
      // UTF-8.
      append_utf8(out, b);
      if (out.size() > kMaxPptTextBytes) return byte_atom_limit();
    }
    return out;
  }
  return ConvertError::invalid("legacy PowerPoint text decoder received an unsupported atom");
}

// The box's own text wins over an outline reference; with neither, the result is an empty
// optional, not an error.
Result<std::optional<std::string>> ppt_textbox_text(Bytes document, const PptRecordHeader& textbox,
                                                    const std::vector<std::string>& outline_texts,
                                                    std::vector<std::string>& warnings) {
  if (!textbox.is_container())
    return ConvertError::invalid("legacy PowerPoint OfficeArtClientTextbox is not a container");
  if (textbox.body == textbox.end) return std::optional<std::string>();
  // The walk has counted these records already; the listing has a budget of its own.
  std::uint64_t budget = 0;
  LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> children,
                      list_ppt_child_records(document, textbox.body, textbox.end, budget));
  bool header_seen = false;
  std::optional<std::uint32_t> outline_index;
  std::optional<std::string> text;
  for (const PptRecordHeader& child : children) {
    const std::uint64_t length = child.end - child.body;
    if (child.type == kPptOutlineTextRefAtom) {
      if (length != 4) return ConvertError::invalid("legacy PowerPoint OutlineTextRefAtom has an invalid length");
      if (outline_index) return ConvertError::invalid("legacy PowerPoint textbox has duplicate outline references");
      outline_index = load_u32le(document, child.body);
    } else if (child.type == kPptTextHeaderAtom) {
      // The instance is not tested: one widely used writer stores a non-zero one in the
      // text boxes of subtitle placeholders, and nothing here depends on it.
      if (length != 4) {
        return ConvertError::invalid("legacy PowerPoint textbox TextHeaderAtom is invalid");
      }
      // A text atom counts only after a header atom; one that comes earlier is passed over.
      header_seen = true;
    } else if ((child.type == kPptTextCharsAtom || child.type == kPptTextBytesAtom) && header_seen) {
      if (text) return ConvertError::unsupported("legacy PowerPoint textbox contains multiple text-encoding atoms");
      LQ_ASSIGN_OR_RETURN(std::string decoded, decode_ppt_text_atom(document, child, warnings));
      text = std::move(decoded);
    }
  }
  // Tests presence, not length: an empty text atom still keeps the outline text from being used.
  if (text) return text;
  if (outline_index) {
    // The index is zero-based, so three outline texts allow 0 to 2. It is checked only when it is
    // needed.
    if (*outline_index >= outline_texts.size()) {
      return ConvertError::invalid("legacy PowerPoint textbox outline index is out of range");
    }
    return std::optional<std::string>(outline_texts[*outline_index]);
  }
  return std::optional<std::string>();
}

// Blocks are added to those already in the vector, and the block limit counts them all.
Status ppt_text_to_paragraphs(std::string_view text, std::vector<DocumentBlock>& blocks) {
  std::string paragraph;
  const auto end_paragraph = [&] {
    // Blank paragraphs are dropped, so the pair CR LF, which ends a paragraph twice, adds no empty
    // block.
    if (has_visible_character(paragraph)) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{paragraph}});
    paragraph.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    // An invalid sequence stands as U+FFFD here, so it passes the control tests and reaches the
    // last branch.
    const char32_t c = step.valid ? step.scalar : 0xFFFD;
    if (c == 0x0A || c == 0x0B || c == 0x0D) {
      end_paragraph();
    } else if (c == 0x09) {
      paragraph += "    ";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      // dropped without a notice
    } else if (step.valid) {
      paragraph.append(text.substr(at, step.length));
    } else {
      append_utf8(paragraph, 0xFFFD);
    }
    if (paragraph.size() > kMaxPptTextBytes) {
      return ConvertError::limit("legacy PowerPoint paragraph exceeds " + std::to_string(kMaxPptTextBytes) + " bytes");
    }
    at += step.length;
  }
  // The last paragraph has no break after it and would be lost without this call.
  end_paragraph();
  if (blocks.size() > kMaxPptBlocks) {
    return ConvertError::limit("legacy PowerPoint exceeds " + std::to_string(kMaxPptBlocks) + " text blocks");
  }
  return ok_status();
}

// A control character such as U+0001 counts as visible here though ppt_text_to_paragraphs drops
// it, so true does not promise a paragraph.
bool ppt_text_is_visible(std::string_view text) { return has_visible_character(text); }

}  // namespace lq::legacy_office
