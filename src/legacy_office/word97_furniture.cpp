// The header and footer of a Word document's first section, drawn on every page: the odd
// (every-page) header and footer stories that the header story's PLC (PlcfHdd) marks out,
// their paragraphs in the document's normal type, a PAGE field showing the page's number and
// a NUMPAGES field the page count. The stories are a courtesy to the pages: one that does
// not read leaves the pages without it.
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

// The PLC's stories: six separators, then six a section (even header, odd header, even
// footer, odd footer, first-page header, first-page footer).
constexpr std::size_t kOddHeaderStory = 7;
constexpr std::size_t kOddFooterStory = 9;
constexpr std::size_t kMaxFurnitureParagraphs = 64;
constexpr std::size_t kMaxFurnitureFieldDepth = 16;
constexpr std::size_t kMaxInstructionBytes = 256;
// Control characters never in the text kept, standing for the page number and count.
constexpr std::string_view kPageMark = "\x01";
constexpr std::string_view kPageCountMark = "\x02";

// A field being read: its instruction, and whether its result is being shown.
struct FurnitureField {
  std::string instruction;
  bool in_result = false;
  bool marked = false;  // a page field whose mark stands for its result
};

// The mark a PAGE or NUMPAGES instruction stands for; empty for others.
std::string_view field_mark(std::string_view instruction) {
  const std::string_view trimmed = trim_ascii_white_space(instruction);
  const std::string_view word = trimmed.substr(0, trimmed.find(' '));
  if (equals_ascii_ci(word, "PAGE")) return kPageMark;
  if (equals_ascii_ci(word, "NUMPAGES")) return kPageCountMark;
  return {};
}

class FurnitureWalk {
 public:
  explicit FurnitureWalk(StyledRun type) : type_(std::move(type)) {}

  void add(char32_t c, std::string_view bytes) {
    if (c == 0x13) {
      if (fields_.size() < kMaxFurnitureFieldDepth) fields_.emplace_back();
      ++depth_;
      return;
    }
    if (c == 0x14 || c == 0x15) return field_step(c);
    if (depth_ > fields_.size()) return;  // inside a field nested too deep
    if (!fields_.empty() && !fields_.back().in_result) {
      if (fields_.back().instruction.size() < kMaxInstructionBytes) fields_.back().instruction += bytes;
      return;
    }
    if (!fields_.empty() && fields_.back().marked) return;  // the mark stands for the result
    if (c == 0x0D || c == 0x0B) return end_paragraph();
    if (c == 0x09) return append(" ");
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return;
    append(bytes);
  }

  std::vector<std::vector<StyledRun>> finish() {
    end_paragraph();
    // The story's last paragraph mark closes it; blank paragraphs after text show nothing.
    while (!paragraphs_.empty() && trim_unicode_white_space(paragraphs_.back().front().text).empty()) {
      paragraphs_.pop_back();
    }
    return std::move(paragraphs_);
  }

 private:
  void field_step(char32_t c) {
    if (depth_ > fields_.size()) {
      if (c == 0x15) --depth_;
      return;
    }
    if (fields_.empty()) return;
    FurnitureField& field = fields_.back();
    if (c == 0x14 && !field.in_result) {
      field.in_result = true;
      const std::string_view mark = field_mark(field.instruction);
      if (!mark.empty()) {
        append(mark);
        field.marked = true;
      }
      return;
    }
    if (c == 0x15) {
      // A page field without a result shows its mark all the same.
      if (!field.in_result) {
        const std::string_view mark = field_mark(field.instruction);
        fields_.pop_back();
        --depth_;
        if (!mark.empty()) append(mark);
        return;
      }
      fields_.pop_back();
      --depth_;
    }
  }

  void append(std::string_view bytes) {
    if (paragraphs_.size() >= kMaxFurnitureParagraphs) return;
    current_ += bytes;
  }

  void end_paragraph() {
    if (paragraphs_.size() >= kMaxFurnitureParagraphs) return;
    StyledRun run = type_;
    run.text = std::move(current_);
    current_.clear();
    paragraphs_.push_back({std::move(run)});
  }

  StyledRun type_;
  std::vector<FurnitureField> fields_;
  std::size_t depth_ = 0;
  std::string current_;
  std::vector<std::vector<StyledRun>> paragraphs_;
};

std::vector<std::vector<StyledRun>> furniture_paragraphs(std::string_view text, const StyledRun& type) {
  FurnitureWalk walk(type);
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Step step = decode_utf8_at(text, at);
    walk.add(step.valid ? step.scalar : 0xFFFD, step.valid ? text.substr(at, step.length) : "\xEF\xBF\xBD");
    at += step.length;
  }
  return walk.finish();
}

}  // namespace

PageFurniture word_page_furniture(const WordStoryReader& read_story, Bytes header_plc, std::uint64_t header_start,
                                  const StyledRun& type) {
  PageFurniture furniture;
  furniture.page_number_mark = std::string(kPageMark);
  furniture.page_count_mark = std::string(kPageCountMark);
  furniture.face_widths = true;
  if (header_plc.size() < 4 * (kOddFooterStory + 2)) return furniture;
  const auto story = [&](std::size_t index) -> std::vector<std::vector<StyledRun>> {
    const std::uint64_t begin = load_u32le(header_plc, 4 * index);
    const std::uint64_t end = load_u32le(header_plc, 4 * (index + 1));
    if (begin >= end) return {};
    const std::optional<std::string> text = read_story(header_start + begin, header_start + end);
    if (!text) return {};
    return furniture_paragraphs(*text, type);
  };
  furniture.header = story(kOddHeaderStory);
  furniture.footer = story(kOddFooterStory);
  return furniture;
}

}  // namespace lq::legacy_office
