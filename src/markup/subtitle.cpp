// The "srt" and "vtt" formats: their content sniffer and their converter entry.
#include "markup/markup.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMaxSubtitleBytes = 67108864;
constexpr std::uint64_t kMaxSubtitleLines = 1000000;
constexpr std::uint64_t kMaxSubtitleLineBytes = 1048576;
// Bounds the joined WebVTT header; kMaxCueTextBytes does the same for one cue, and
// kMaxParagraphBytes for the track line and the cue paragraphs together.
constexpr std::uint64_t kMaxHeaderBytes = 33554432;
constexpr std::uint64_t kMaxCueTextBytes = 2097152;
constexpr std::uint64_t kMaxCues = 100000;
constexpr std::uint64_t kMaxParagraphBytes = 33554432;
constexpr std::size_t kMaxIdentifierBytes = 1024;
// How many bytes past a '<' its '>' may lie. Without one in that reach the '<' stays plain text,
// which bounds the search that a '<' starts.
constexpr std::size_t kMaxTagReach = 512;
// A middle dot between spaces, which joins the lines of a cue or of a WebVTT header into one
// paragraph.
constexpr std::string_view kCueSeparator = " \xC2\xB7 ";

// An unsigned decimal field: an optional '+' and ASCII digits, fitting in 64 bits.
std::optional<std::uint64_t> parse_field(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!markup::is_ascii_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic wraps silently. After
    // 1844674407370955161 a digit 5 still fits and gives the 64-bit maximum, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The first word of `text`: the run of characters after leading Unicode white space up to
// the next Unicode white space, and what follows it.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view text) {
  std::size_t at = 0;
  std::size_t start = std::string_view::npos;
  while (at < text.size()) {
    const Utf8Step step = decode_utf8_at(text, at);
    // Bytes that do not decode count as part of a word, never as white space.
    const bool space = step.valid && is_unicode_white_space(step.scalar);
    if (start == std::string_view::npos) {
      if (!space) start = at;
    } else if (space) {
      return {text.substr(start, at - start), text.substr(at)};
    }
    at += step.length;
  }
  if (start == std::string_view::npos) return {};
  return {text.substr(start), std::string_view()};
}

std::string_view label_of(bool web_vtt) { return web_vtt ? "WebVTT subtitles" : "SubRip subtitles"; }

}  // namespace

// Milliseconds of a timestamp of the variant: fields before the first millisecond
// separator, which exactly three digits follow; nothing when it does not read or overflows.
std::optional<std::uint64_t> parse_subtitle_timestamp(std::string_view text, bool web_vtt) {
  // The separator keeps the variants apart: "00:00:01,500" reads only as SubRip and "00:00:01.500"
  // only as WebVTT.
  const char separator = web_vtt ? '.' : ',';
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view millis = text.substr(at + 1);
  if (millis.size() != 3 || !markup::is_ascii_digits(millis)) return std::nullopt;
  std::array<std::string_view, 4> fields{};
  std::size_t count = 0;
  std::string_view clock = text.substr(0, at);
  // Splits the clock at its colons. The fourth slot exists only to notice surplus fields: four
  // fields leave a count that no branch below accepts, and a colon after the fourth returns at
  // once.
  while (count < fields.size()) {
    const std::size_t colon = clock.find(':');
    fields[count++] = clock.substr(0, colon);
    if (colon == std::string_view::npos) break;
    clock.remove_prefix(colon + 1);
    if (count == fields.size()) return std::nullopt;
  }
  std::string_view hours;
  std::string_view minutes;
  std::string_view seconds;
  if (count == 3) {
    hours = fields[0];
    minutes = fields[1];
    seconds = fields[2];
    if (hours.size() < (web_vtt ? 1u : 2u)) return std::nullopt;
  } else if (count == 2 && web_vtt) {
    minutes = fields[0];
    seconds = fields[1];
  } else {
    return std::nullopt;
  }
  if (minutes.size() != 2 || seconds.size() != 2) return std::nullopt;
  // Hours are empty only in the two-field WebVTT form, where they count as zero; an empty hour
  // field among three was refused above.
  const std::optional<std::uint64_t> h = hours.empty() ? std::optional<std::uint64_t>(0) : parse_field(hours);
  const std::optional<std::uint64_t> m = parse_field(minutes);
  const std::optional<std::uint64_t> s = parse_field(seconds);
  const std::optional<std::uint64_t> ms = parse_field(millis);
  if (!h || !m || !s || !ms || *m > 59 || *s > 59) return std::nullopt;
  // At most 3599999, as minutes and seconds are at most 59. For "00:01:02,500" it is 60000 + 2000
  // + 500 = 62500.
  const std::uint64_t rest = *m * 60000 + *s * 1000 + *ms;
  // Bounds the hours before multiplying, so that the sum returned below fits in 64 bits.
  if (*h > (UINT64_MAX - rest) / 3600000) return std::nullopt;
  return *h * 3600000 + rest;
}

// Writes a dot before the milliseconds for both variants, so a SubRip comma does not reach the
// output: 3723004 gives "01:02:03.004". Hours are padded to two digits and widen when they need
// more.
std::string format_subtitle_timestamp(std::uint64_t ms) {
  const std::uint64_t hours = ms / 3600000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(hours),
                static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return buffer;
}

// The text without control characters (a tab becomes a space); the flag tells whether
// any such character, a tab included, was met.
std::pair<std::string, bool> clean_subtitle_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool removed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    const char32_t c = step.scalar;
    // This test and the next demand a valid step, so bytes that do not decode reach the last
    // branch and are copied unchanged.
    if (step.valid && c == '\t') {
      out.push_back(' ');
      removed = true;
    } else if (step.valid && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) {
      removed = true;
    } else {
      out.append(text.substr(i, step.length));
    }
    i += step.length;
  }
  return {std::move(out), removed};
}

namespace {

// A WebVTT character reference at `at` (an '&'): the character and the bytes it spans.
// The six named references cue text needs and decimal or hexadecimal numeric references.
std::optional<std::pair<char32_t, std::size_t>> webvtt_reference(std::string_view line, std::size_t at) {
  // The ';' must lie within twelve bytes from the '&', enough for the ten bytes of "&#x10FFFF;". A
  // semi below 2 means an empty name, as in "&;".
  const std::size_t semi = line.substr(at, 12).find(';');
  if (semi == std::string_view::npos || semi < 2) return std::nullopt;
  // For "&lt;" semi is 3, the name is "lt" and the span returned is 4, the ';' included.
  const std::string_view name = line.substr(at + 1, semi - 1);
  constexpr std::array<std::pair<std::string_view, char32_t>, 6> kNamed = {
      {{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"lrm", 0x200E}, {"rlm", 0x200F}, {"nbsp", 0xA0}}};
  for (const auto& [n, c] : kNamed) {
    if (name == n) return std::make_pair(c, semi + 1);
  }
  if (!name.starts_with('#')) return std::nullopt;
  const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char d : digits) {
    const int v = ascii_digit_value(d, hex);
    if (v < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
    // Checked after each digit, so the next multiplication starts from at most 0x10FFFF and cannot
    // wrap in 32 bits.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // Surrogates are not Unicode scalar values and have no UTF-8 form; zero is refused with them.
  // The caller then keeps the reference as written.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::make_pair(static_cast<char32_t>(value), semi + 1);
}

// Expects a lower-case name without slash or class suffix, as rewrite_line prepares it.
bool is_style_tag(std::string_view name) {
  for (const std::string_view known : {"b", "c", "i", "u", "v", "rt", "font", "lang", "ruby"}) {
    if (name == known) return true;
  }
  return false;
}

// Turns the lines of one subtitle text into a heading and one paragraph per cue. run() reads the
// WebVTT header, then hands each non-blank line it meets to block(), which answers where the next
// search starts. Skipped or simplified content only raises counters, which become warnings at the
// end, while a missing signature or an exceeded limit aborts with an error. The lines are views,
// so the constructor's text must outlive the parser; run() moves the result out and is meant for
// one call.
class CueParser {
 public:
  CueParser(std::string_view text, bool web_vtt) : web_vtt_(web_vtt), label_(label_of(web_vtt)) {
    lines_ = collect_lines(text);
  }

  Result<MarkdownBlocks> run() {
    out_.blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::string(label_), 1}});
    std::size_t i = 0;
    if (web_vtt_) {
      LQ_ASSIGN_OR_RETURN(i, header());
    }
    while (i < lines_.size()) {
      if (is_blank(lines_[i])) {
        ++i;
        continue;
      }
      // block() is entered on a non-blank line and returns an index past it, so the loop advances
      // even over malformed input.
      LQ_ASSIGN_OR_RETURN(i, block(i));
    }
    // Skipped blocks are tolerated as long as one cue reads; an input with none fails instead of
    // giving a lone heading.
    if (cues_ == 0) return ConvertError::invalid(std::string(label_) + " contains no valid subtitle cues");
    summarise(malformed_, "malformed subtitle blocks were skipped");
    summarise(notes_, "WebVTT NOTE comment blocks were omitted");
    summarise(style_regions_, "WebVTT STYLE/REGION blocks were omitted");
    summarise(settings_, "cue positioning/settings were not reproduced");
    summarise(styled_lines_, "subtitle inline styling and timed-text tags were flattened to readable text");
    summarise(control_texts_, "subtitle control characters were removed");
    return std::move(out_);
  }

 private:
  static bool is_blank(std::string_view line) { return trim_unicode_white_space(line).empty(); }

  void summarise(std::uint64_t count, std::string_view sentence) {
    if (count != 0) add_warning_to_list(out_.warnings, std::to_string(count) + " " + std::string(sentence));
  }

  // Counts texts, not characters: an identifier with five control characters raises control_texts_
  // by one.
  std::string clean(std::string_view text) {
    auto [cleaned, removed] = clean_subtitle_text(text);
    if (removed) ++control_texts_;
    return std::move(cleaned);
  }

  // Gathers the rest of the signature line and the lines up to the first blank one into a track
  // paragraph, and returns the index of that blank line or the line count. "WEBVTT - Demo"
  // followed by "Kind: captions" gives "Track: - Demo · Kind: captions"; a bare "WEBVTT" gives no
  // paragraph.
  Result<std::size_t> header() {
    const std::string_view first = lines_.empty() ? std::string_view() : lines_[0];
    // A space, a tab or the end of the line must follow the signature, so "WEBVTTX" is refused. An
    // input without lines fails here too.
    if (!(first == "WEBVTT" || first.starts_with("WEBVTT ") || first.starts_with("WEBVTT\t"))) {
      return ConvertError::invalid("WebVTT input must start with the WEBVTT signature");
    }
    std::string header = clean(trim_unicode_white_space(first.substr(6)));
    std::size_t i = 1;
    for (; i < lines_.size() && !is_blank(lines_[i]); ++i) {
      const std::string line = clean(trim_unicode_white_space(lines_[i]));
      // A line of control characters alone may not be blank yet cleans to nothing; skipping it
      // avoids a doubled separator.
      if (line.empty()) continue;
      if (!header.empty()) header.append(kCueSeparator);
      header.append(line);
      if (header.size() > kMaxHeaderBytes) {
        return ConvertError::limit("WebVTT header exceeds " + std::to_string(kMaxHeaderBytes) + " bytes");
      }
    }
    if (!header.empty()) {
      std::string track = "Track: " + header;
      LQ_TRY(count_paragraph(track.size()));
      out_.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(track)}});
    }
    return i;
  }

  // Called with the size of a finished paragraph before it is added, so the one that breaks the
  // limit never enters the output.
  Status count_paragraph(std::uint64_t bytes) {
    paragraph_bytes_ += bytes;
    if (paragraph_bytes_ > kMaxParagraphBytes) {
      return ConvertError::limit("subtitle text exceeds " + std::to_string(kMaxParagraphBytes) + " bytes");
    }
    return ok_status();
  }

  std::size_t block_end(std::size_t i) const {
    while (i < lines_.size() && !is_blank(lines_[i])) ++i;
    return i;
  }

  // Reads the block that starts at line i and returns the index of the blank line after it, or the
  // line count. A block that yields no cue is skipped whole, so damage stays within it; only
  // limits end the conversion.
  Result<std::size_t> block(std::size_t i) {
    const std::size_t end = block_end(i);
    const std::string_view first = trim_unicode_white_space(lines_[i]);
    if (web_vtt_) {
      // Tested before the search for "-->", so a comment that quotes a timing line is not taken
      // for a cue.
      if (first == "NOTE" || first.starts_with("NOTE ") || first.starts_with("NOTE\t")) {
        ++notes_;
        return end;
      }
      if (first == "STYLE" || first == "REGION") {
        ++style_regions_;
        return end;
      }
    }
    std::size_t timing = i;
    while (timing < end && lines_[timing].find("-->") == std::string_view::npos) ++timing;
    // The timing line must be the first of the block, or the second after an identifier. Two lines
    // ahead of it, or no arrow at all, make the block malformed.
    if (timing >= end || timing > i + 1) return malformed(end);
    const std::string_view line = lines_[timing];
    const std::size_t arrow = line.find("-->");
    // The end time is the first word after the arrow, and anything behind it counts as settings:
    // "00:02.000 align:start" splits into the time and " align:start".
    const auto [end_word, after] = split_first_word(line.substr(arrow + 3));
    const std::optional<std::uint64_t> start_ms =
        parse_subtitle_timestamp(trim_unicode_white_space(line.substr(0, arrow)), web_vtt_);
    const std::optional<std::uint64_t> end_ms = parse_subtitle_timestamp(end_word, web_vtt_);
    // Equal times are accepted; an end before the start is not.
    if (end_word.empty() || !start_ms || !end_ms || *start_ms > *end_ms) return malformed(end);
    const bool has_settings = !split_first_word(after).first.empty();
    std::optional<std::string> identifier;
    if (timing == i + 1) {
      if (first.size() > kMaxIdentifierBytes) return malformed(end);
      identifier = clean(first);
    }
    std::string text;
    for (std::size_t k = timing + 1; k < end; ++k) {
      const std::string rewritten = rewrite_line(lines_[k]);
      const std::string_view trimmed = trim_unicode_white_space(rewritten);
      // The separator goes only before a line that holds text, so a line of tags alone
      // adds nothing.
      if (trimmed.empty()) continue;
      if (!text.empty()) text.append(kCueSeparator);
      text.append(trimmed);
      if (text.size() > kMaxCueTextBytes) {
        return ConvertError::limit("subtitle cue text exceeds " + std::to_string(kMaxCueTextBytes) + " bytes");
      }
    }
    // A cue without readable text, such as one of tags alone, counts as malformed. This comes
    // before the counting below, so neither its settings nor the cue itself is counted.
    if (trim_unicode_white_space(text).empty()) return malformed(end);
    if (has_settings) ++settings_;
    // Tested before counting, so exactly kMaxCues cues pass and the next one fails.
    if (cues_ >= kMaxCues)
      return ConvertError::limit(std::string(label_) + " exceeds " + std::to_string(kMaxCues) + " cues");
    ++cues_;
    // With identifier 7 a cue reads "00:00:01.000–00:00:02.500 [7]  Hello", with two spaces before
    // the text. An identifier that cleaned to nothing leaves no brackets.
    std::string paragraph = format_subtitle_timestamp(*start_ms) + "\xE2\x80\x93" + format_subtitle_timestamp(*end_ms);
    if (identifier && !identifier->empty()) paragraph += " [" + *identifier + "]";
    paragraph += "  ";
    paragraph += text;
    LQ_TRY(count_paragraph(paragraph.size()));
    out_.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(paragraph)}});
    return end;
  }

  std::size_t malformed(std::size_t end) {
    ++malformed_;
    return end;
  }

  // One cue text line with its tags flattened, control characters removed and, in WebVTT,
  // character references decoded.
  std::string rewrite_line(std::string_view line) {
    std::string out;
    bool styled = false;
    bool control = false;
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '<') {
        // The extra byte covers the '<' itself. gt counts from that '<', not from the start of the
        // line.
        const std::size_t gt = line.substr(i, kMaxTagReach + 1).find('>');
        if (gt != std::string_view::npos) {
          const std::string_view content = trim_unicode_white_space(line.substr(i + 1, gt - 1));
          std::string_view name = content;
          while (name.starts_with('/')) name.remove_prefix(1);
          // The name ends at white space or a dot, so "c.yellow" gives "c" and "font color=red"
          // gives "font". Leading slashes are already gone, so closing tags match the same list.
          const std::size_t name_end = name.find_first_of(" \t\n\r\f\v.");
          const std::string lower = ascii_lower(name.substr(0, name_end));
          // Unknown tags fail both tests and stay in the text with their brackets. The second test
          // catches inline times such as "<00:01.500>", in SubRip lines as well.
          if (is_style_tag(lower) || parse_subtitle_timestamp(content, true)) {
            styled = true;
            // An opening voice tag puts its speaker into the text: "<v Anna>Hi" becomes "Anna:
            // Hi". Only a lower-case v does so; "<V Anna>" is dropped like other style tags.
            if (lower == "v" && !content.starts_with('/') && content.starts_with('v')) {
              std::string_view speaker = trim_unicode_white_space(content.substr(1));
              while (!speaker.empty() && (speaker.front() == '<' || speaker.front() == '>')) speaker.remove_prefix(1);
              while (!speaker.empty() && (speaker.back() == '<' || speaker.back() == '>')) speaker.remove_suffix(1);
              const std::string name_text = clean(speaker);
              if (!name_text.empty()) {
                if (!out.empty()) out.push_back(' ');
                out += name_text;
                out += ": ";
              }
            }
            i += gt + 1;
            continue;
          }
        }
      }
      char32_t scalar = 0;
      std::size_t length = 1;
      // In SubRip "&amp;" stays as written. A '<' decoded from "&lt;" is never read as a tag,
      // because i moves past the whole reference and the character goes straight to the output.
      if (c == '&' && web_vtt_) {
        if (const auto reference = webvtt_reference(line, i)) {
          scalar = reference->first;
          length = reference->second;
        }
      }
      // A decoded reference spans several bytes, so a length of 1 means that none was read.
      if (length == 1) {
        const Utf8Step step = decode_utf8_at(line, i);
        scalar = step.valid ? step.scalar : 0xFFFD;
        length = step.length;
        if (!step.valid) {
          out.append(line.substr(i, length));
          i += length;
          continue;
        }
      }
      // Decoded references are filtered here too: "&#9;" becomes a space and counts as a control
      // character.
      if (scalar == '\t') {
        out.push_back(' ');
        control = true;
      } else if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) {
        control = true;
      } else {
        append_utf8(out, scalar);
      }
      i += length;
    }
    if (styled) ++styled_lines_;
    if (control) ++control_texts_;
    return out;
  }

  bool web_vtt_;
  std::string_view label_;
  std::vector<std::string_view> lines_;
  MarkdownBlocks out_;
  std::uint64_t paragraph_bytes_ = 0;
  std::uint64_t malformed_ = 0;
  std::uint64_t notes_ = 0;
  std::uint64_t style_regions_ = 0;
  std::uint64_t settings_ = 0;
  std::uint64_t styled_lines_ = 0;
  std::uint64_t control_texts_ = 0;
  std::uint64_t cues_ = 0;
};

}  // namespace

Result<MarkdownBlocks> parse_subtitle_cues(std::string_view input, bool web_vtt) {
  const std::string_view label = label_of(web_vtt);
  std::string text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // "\r\n" and a lone '\r' both become one '\n'. Turning the pair into two would put a blank
    // line after each line and tear the cues apart.
    if (input[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
    } else {
      text.push_back(input[i]);
    }
  }
  std::string_view body = text;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  std::uint64_t lines = 0;
  bool long_line = false;
  // Checks the line limits before the parser stores a view per line. The callback answers false
  // once a limit is passed; a line count one above the maximum is enough for the test below.
  for_each_line(body, [&](std::string_view line) {
    ++lines;
    if (line.size() > kMaxSubtitleLineBytes) long_line = true;
    return lines <= kMaxSubtitleLines && !long_line;
  });
  if (lines > kMaxSubtitleLines) {
    return ConvertError::limit(std::string(label) + " exceeds " + std::to_string(kMaxSubtitleLines) + " lines");
  }
  if (long_line)
    return ConvertError::limit("subtitle line exceeds " + std::to_string(kMaxSubtitleLineBytes) + " bytes");
  // The parser's lines point into text, which stays alive until run() has returned.
  return CueParser(body, web_vtt).run();
}

// A WEBVTT signature line, else the first timing line among the first 64 lines decides.
SubtitleSniff sniff_srt(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  std::string_view text = decoded;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first == "WEBVTT" || first.starts_with("WEBVTT ") || first.starts_with("WEBVTT\t")) {
    return SubtitleSniff::WebVtt;
  }
  for (const std::string_view line : collect_lines(text, 64)) {
    const std::size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) continue;
    const std::string_view start = trim_unicode_white_space(line.substr(0, arrow));
    const std::string_view end = split_first_word(line.substr(arrow + 3)).first;
    if (end.empty()) continue;
    // Both times must read in the same variant. A line that fits neither is passed over, so an
    // arrow in ordinary text does not decide the format.
    if (parse_subtitle_timestamp(start, false) && parse_subtitle_timestamp(end, false)) return SubtitleSniff::SubRip;
    if (parse_subtitle_timestamp(start, true) && parse_subtitle_timestamp(end, true)) return SubtitleSniff::WebVtt;
  }
  return SubtitleSniff::Neither;
}

// Reads the file, brings it to UTF-8, parses it into blocks and renders them to the sink. variant
// is true for WebVTT.
ConvertResult convert_subtitle(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant) {
  const bool web_vtt = variant;
  const std::string label(label_of(web_vtt));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxSubtitleBytes), label));
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string decoded;
  std::optional<std::string_view> decoding_notice;
  // Only SubRip has a fallback. The UTF-16 byte order marks contain 0xFF, which valid UTF-8 never
  // has, so files that start with one arrive here.
  if (!is_valid_utf8(raw)) {
    if (web_vtt) return ConvertError::invalid("WebVTT input must be valid UTF-8");
    LegacyEncoding encoding = LegacyEncoding::Windows1252;
    decoding_notice = "SubRip input was not UTF-8; Windows-1252 fallback decoding was used";
    if (raw.size() >= 2 && raw.starts_with("\xFF\xFE")) {
      encoding = LegacyEncoding::Utf16Le;
      decoding_notice = "SubRip input was decoded from UTF-16LE";
      raw.remove_prefix(2);
    } else if (raw.size() >= 2 && raw.starts_with("\xFE\xFF")) {
      encoding = LegacyEncoding::Utf16Be;
      decoding_notice = "SubRip input was decoded from UTF-16BE";
      raw.remove_prefix(2);
    }
    LegacyDecode result = decode_legacy_text(raw, encoding);
    if (result.replaced) return ConvertError::invalid(label + " contains invalid text for the detected encoding");
    // Decoding can lengthen the text, as a Windows-1252 byte above 0x7F takes two or three bytes
    // in UTF-8, so the size limit is applied again.
    if (result.text.size() > kMaxSubtitleBytes) {
      return ConvertError::limit("decoded " + label + " exceeds " + std::to_string(kMaxSubtitleBytes) + " bytes");
    }
    decoded = std::move(result.text);
    // raw now views decoded, which therefore has to stay in scope until parsing is done.
    raw = decoded;
  }
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks parsed, parse_subtitle_cues(raw, web_vtt));
  Warnings warnings = std::move(parsed.warnings);
  if (decoding_notice) add_warning_to_list(warnings, *decoding_notice);
  FormatNotice notice(sink, std::string(web_vtt ? "vtt" : "srt"), label, LabelRule::WhenTitleEmpty, std::nullopt,
                      warnings);
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), notice, options));
  return warnings;
}

}  // namespace lq
