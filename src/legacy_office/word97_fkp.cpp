// The character and paragraph property runs of a Word binary document: the bin tables
// (PlcfBteChpx, PlcfBtePapx) name the 512-byte formatted disk pages (FKPs) of the
// WordDocument stream, each holding runs of file offsets with the operations that apply
// there; the pieces then lay those runs over the main story's character positions.
#include <algorithm>
#include <vector>

#include "base/byte_cursor.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::size_t kFkpSize = 512;
constexpr std::uint32_t kPageNumberMask = 0x003FFFFF;
// Runs of all pages together, and CP stretches: a document has fewer than a run a
// character, and its stories at most 134217728 characters; these bound the work on a
// crafted bin table that names one page many times.
constexpr std::size_t kMaxRuns = 1000000;
constexpr std::size_t kMaxCpRuns = 2000000;
constexpr std::size_t kPapxEntrySize = 13;  // a BX: the PAPX's word offset and a PHE

// The operations of the run at `index` of a page: a CHPX (a size byte, then the
// operations) or a PAPX (a size in words, the style, then the operations).
bool page_run(Bytes page, std::size_t count, std::size_t index, bool paragraphs, WordFcRun& run) {
  const std::size_t offsets_end = 4 * (count + 1);
  const std::size_t entry = offsets_end + index * (paragraphs ? kPapxEntrySize : 1);
  if (entry >= page.size()) return false;
  const std::size_t at = 2 * static_cast<std::size_t>(page[entry]);
  if (at == 0) return true;  // no properties of its own
  if (at >= kFkpSize - 1) return false;
  if (!paragraphs) {
    const std::size_t size = page[at];
    if (at + 1 + size > kFkpSize - 1) return false;
    run.grpprl = page.subspan(at + 1, size);
    return true;
  }
  std::size_t size = 2 * static_cast<std::size_t>(page[at]);
  std::size_t begin = at + 1;
  if (size == 0) {
    size = 2 * static_cast<std::size_t>(page[at + 1]);
    begin = at + 2;
  } else {
    size -= 1;
  }
  if (size < 2 || begin + size > kFkpSize - 1) return false;
  run.istd = load_u16le(page, begin);
  run.grpprl = page.subspan(begin + 2, size - 2);
  return true;
}

// The runs of one page, appended to `runs`; false at a fault.
bool read_page(Bytes page, bool paragraphs, std::vector<WordFcRun>& runs) {
  const std::size_t count = page[kFkpSize - 1];
  if (count == 0 || 4 * (count + 1) + count * (paragraphs ? kPapxEntrySize : 1) > kFkpSize - 1) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (runs.size() >= kMaxRuns) return false;
    WordFcRun run;
    run.fc_begin = load_u32le(page, 4 * i);
    run.fc_end = load_u32le(page, 4 * (i + 1));
    if (run.fc_end <= run.fc_begin) continue;
    if (!page_run(page, count, i, paragraphs, run)) return false;
    runs.push_back(run);
  }
  return true;
}

}  // namespace

std::vector<WordFcRun> read_word_fkp_runs(Bytes word_document, Bytes plcf_bte, bool paragraphs) {
  std::vector<WordFcRun> runs;
  // n + 1 file offsets, then n page numbers.
  if (plcf_bte.size() < 12 || (plcf_bte.size() - 4) % 8 != 0) return runs;
  const std::size_t pages = (plcf_bte.size() - 4) / 8;
  for (std::size_t i = 0; i < pages; ++i) {
    const std::uint64_t page_number = load_u32le(plcf_bte, 4 * (pages + 1) + 4 * i) & kPageNumberMask;
    const std::uint64_t at = page_number * kFkpSize;
    if (at + kFkpSize > word_document.size()) break;
    if (!read_page(word_document.subspan(static_cast<std::size_t>(at), kFkpSize), paragraphs, runs)) break;
  }
  // Pages are listed in file order and their runs do not overlap; a crafted table's may, and
  // the lookups need them ordered: each run is cut to begin where the one before it ends.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const WordFcRun& a, const WordFcRun& b) { return a.fc_begin < b.fc_begin; });
  std::vector<WordFcRun> ordered;
  ordered.reserve(runs.size());
  for (WordFcRun& run : runs) {
    if (!ordered.empty()) run.fc_begin = std::max(run.fc_begin, ordered.back().fc_end);
    if (run.fc_begin < run.fc_end) ordered.push_back(run);
  }
  return ordered;
}

std::vector<WordCpRun> word_cp_runs(const std::vector<WordPieceSpan>& pieces, const std::vector<WordFcRun>& runs,
                                    std::uint64_t cp_limit) {
  std::vector<WordCpRun> out;
  for (const WordPieceSpan& piece : pieces) {
    if (piece.cp_begin >= cp_limit) break;
    const std::uint64_t cp_end = std::min(piece.cp_end, cp_limit);
    const std::uint64_t unit = piece.compressed ? 1 : 2;
    const std::uint64_t fc_end = piece.fc + unit * (cp_end - piece.cp_begin);
    // The first run that ends after the piece begins.
    auto it = std::upper_bound(runs.begin(), runs.end(), piece.fc,
                               [](std::uint64_t fc, const WordFcRun& run) { return fc < run.fc_end; });
    for (; it != runs.end() && it->fc_begin < fc_end; ++it) {
      if (out.size() >= kMaxCpRuns) return out;
      const std::uint64_t from = std::max(it->fc_begin, piece.fc);
      const std::uint64_t to = std::min(it->fc_end, fc_end);
      if (from >= to) continue;
      // A run boundary inside a wide character belongs to the character it starts in.
      const std::uint64_t begin = piece.cp_begin + (from - piece.fc) / unit;
      const std::uint64_t end = piece.cp_begin + (to - piece.fc + unit - 1) / unit;
      if (begin < end) out.push_back(WordCpRun{begin, end, static_cast<std::size_t>(it - runs.begin())});
    }
  }
  return out;
}

}  // namespace lq::legacy_office
