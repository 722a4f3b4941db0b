// Runs the Word binary document readers over arbitrary bytes. A compound file goes through
// the whole converter (directory check, FIB, piece table or text run, blocks, pages written
// by the page writer) under a small page budget; anything else is taken as a WordDocument
// stream itself (FIB and simple text run, its main story and the stories after it), as a
// CLX over that stream (the piece table, for the main story and a range after it), and
// as main-story text for the block walk. Every input ends in pages or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"
#include "legacy_office/internal.hpp"
#include "legacy_office/word97_format.hpp"

namespace {

namespace lo = lq::legacy_office;

// The same bytes as each formatting structure (style sheet, font table, bin tables over
// their own pages, piece table, lists), the story styled by them, and a header story PLC.
void read_formatting(std::span<const std::uint8_t> data, const std::string& lossy) {
  lo::WordFormatting format;
  format.sheet = lo::read_word_style_sheet(data);
  format.fonts = lo::read_word_font_names(data);
  format.char_runs = lo::read_word_fkp_runs(data, data, false);
  format.para_runs = lo::read_word_fkp_runs(data, data, true);
  const std::vector<lo::WordPieceSpan> pieces = lo::word_piece_spans(data);
  format.char_cps = lo::word_cp_runs(pieces, format.char_runs, 134217728);
  format.para_cps = lo::word_cp_runs(pieces, format.para_runs, 134217728);
  for (std::size_t i = 1; i < format.char_cps.size(); ++i) {
    lq::fuzz::check(format.char_cps[i - 1].cp_begin < format.char_cps[i - 1].cp_end);
  }
  // The same bytes as list definitions (their levels after the first half) and overrides.
  format.lists = lo::read_word_lists(data, data.size() / 2, data);
  lo::WordListCounts counts;
  for (std::uint16_t ilfo = 0; ilfo < 4; ++ilfo) {
    const std::string mark = lo::word_list_mark(format.lists, counts, ilfo, static_cast<std::uint8_t>(ilfo * 3));
    lq::fuzz::check(lq::is_valid_utf8(mark));
  }
  std::vector<std::string> warnings;
  auto styled = lo::word_text_to_blocks(lossy, warnings, nullptr, &format);
  if (styled.ok()) lq::fuzz::check(styled->size() <= 200000);
  const lo::WordStoryReader story = [&lossy](std::uint64_t begin, std::uint64_t end) -> std::optional<std::string> {
    if (begin >= lossy.size() || end > lossy.size()) return std::nullopt;
    return lossy.substr(begin, end - begin);
  };
  const lq::PageFurniture furniture = lo::word_page_furniture(story, data, 0, lo::word_normal_type(format));
  lq::fuzz::check(furniture.header.size() <= 64 && furniture.footer.size() <= 64);
}

void read_stream(std::span<const std::uint8_t> data) {
  std::vector<std::string> warnings;
  auto fib = lo::parse_word_fib(data);
  const std::optional<std::string_view> code_page =
      fib.ok() ? lo::word_code_page_for_lid(fib->lid, fib->far_east) : std::optional<std::string_view>("shift_jis");
  if (fib.ok()) {
    auto simple = lo::read_word_simple_text(data, *fib, code_page, warnings);
    if (simple.ok()) lq::fuzz::check(simple->size() <= lo::kMaxWordTextBytes);
    // The stories after the main one, from the same run.
    auto stories = lo::read_word_simple_range(data, *fib, fib->ccp_text, fib->total_cps, code_page, warnings);
    if (stories.ok()) lq::fuzz::check(lq::is_valid_utf8(*stories));
  }
  // The same bytes as a CLX whose pieces point into themselves.
  const std::uint64_t ccp = data.empty() ? 1 : data[0] + 1;
  auto text = lo::read_word_piece_table_text(data, data.size(), ccp, data, code_page, warnings);
  if (text.ok()) {
    lq::fuzz::check(lq::is_valid_utf8(*text));
    (void)lo::word_text_to_blocks(*text, warnings);
  }
  const std::uint64_t story_end = ccp + (data.size() > 1 ? data[1] : 0);
  auto story = lo::read_word_piece_table_range(data, data.size(), ccp, story_end, data, code_page, warnings);
  if (story.ok()) lq::fuzz::check(lq::is_valid_utf8(*story) && story->size() <= lo::kMaxWordTextBytes);
  // The same bytes as a note reference PLC: increasing CPs or none.
  const std::vector<std::uint64_t> refs = lo::word_note_ref_cps(data);
  for (std::size_t i = 1; i < refs.size(); ++i) lq::fuzz::check(refs[i - 1] < refs[i]);
  const std::string lossy = lq::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  auto blocks = lo::word_text_to_blocks(lossy, warnings);
  if (blocks.ok()) lq::fuzz::check(blocks->size() <= 200000);
  read_formatting(data, lossy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (lo::is_compound_input(bytes)) {
    lq::ConvertOptions options;
    options.max_pages = 16;
    lq::fuzz::WritingSink sink;
    (void)lo::convert_doc_bytes(bytes, options, "doc", sink);
    (void)lo::convert_vsd_bytes(bytes, options, sink);
    return 0;
  }
  read_stream(bytes);
  return 0;
}
