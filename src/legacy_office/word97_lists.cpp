// The lists of a Word document: the list definitions (PlfLst, each list's levels with their
// number format, start and number text, the LVLs that follow the PlfLst in the table
// stream) and the list overrides (PlfLfo) that paragraphs name by index; and the mark each
// paragraph of a list shows, counted per list and level as Word counts them.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/roman_numeral.hpp"
#include "base/text_utf8.hpp"
#include "legacy_office/word97_format.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::size_t kMaxLists = 4096;
constexpr std::size_t kMaxOverrides = 65535;
constexpr std::size_t kLstfSize = 28;
constexpr std::size_t kLvlfSize = 28;
constexpr std::size_t kLfoSize = 16;
constexpr std::size_t kMaxMarkUnits = 64;
// The number formats of a level that count: decimal, upper and lower roman, upper and lower
// letter, decimal with a leading zero; bullets and "none" show their text as it is.
constexpr std::uint8_t kNfcUpperRoman = 1, kNfcLowerRoman = 2, kNfcUpperLetter = 3, kNfcLowerLetter = 4,
                       kNfcLeadingZero = 22, kNfcNone = 255;
constexpr std::uint32_t kMaxCount = 1000000;

// A level's number text as UTF-8, its placeholders (the levels whose numbers it shows) kept
// as the bytes 0 to 8. Bullets of the symbol fonts' private area show as a bullet.
std::string level_text(Bytes units) {
  std::string out;
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(load_u16le(units, i));
    if (u < 9) {
      out.push_back(static_cast<char>(u));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else if (u >= 0xF000 && u <= 0xF0FF) {
      append_utf8(out, u == 0xF0A7 ? U'\u25AA' : U'\u2022');
    } else if (u >= 0x20) {
      append_utf8(out, u);
    }
  }
  return out;
}

// One LVL from `at`: its fixed fields, its two grpprls and its number text; the position
// after it, or none when it runs past the data.
std::optional<std::size_t> read_level(Bytes data, std::size_t at, WordListLevel& level) {
  if (at + kLvlfSize > data.size()) return std::nullopt;
  level.start = static_cast<std::int32_t>(load_u32le(data, at));
  level.nfc = data[at + 4];
  level.follow = data[at + 15];
  const std::size_t grpprls = std::size_t{data[at + 24]} + data[at + 25];
  std::size_t next = at + kLvlfSize + grpprls;
  if (next + 2 > data.size()) return std::nullopt;
  const std::size_t units = load_u16le(data, next);
  next += 2;
  if (next + 2 * units > data.size()) return std::nullopt;
  level.text = level_text(data.subspan(next, 2 * std::min(units, kMaxMarkUnits)));
  return next + 2 * units;
}

std::string letters(std::uint32_t value, bool upper) {
  // a..z, then aa, bb, ... as Word letters its lists.
  const char c = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
  return std::string((value - 1) / 26 + 1, c);
}

std::string count_text(std::uint32_t value, std::uint8_t nfc) {
  switch (nfc) {
    case kNfcUpperRoman: return ascii_upper(lower_roman_numeral(value));
    case kNfcLowerRoman: return lower_roman_numeral(value);
    case kNfcUpperLetter: return letters(value, true);
    case kNfcLowerLetter: return letters(value, false);
    case kNfcLeadingZero: return (value < 10 ? "0" : "") + std::to_string(value);
    case kNfcNone: return {};
    default: return std::to_string(value);
  }
}

}  // namespace

WordLists read_word_lists(Bytes lists, std::uint64_t list_bytes, Bytes overrides) {
  WordLists out;
  if (lists.size() >= 2 && list_bytes >= 2) {
    const auto count = static_cast<std::int16_t>(load_u16le(lists, 0));
    const std::size_t n = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), kMaxLists) : 0;
    if (2 + n * kLstfSize <= lists.size()) {
      std::size_t at = 2 + static_cast<std::size_t>(count > 0 ? count : 0) * kLstfSize;
      for (std::size_t i = 0; i < n; ++i) {
        WordList list;
        list.lsid = static_cast<std::int32_t>(load_u32le(lists, 2 + i * kLstfSize));
        const bool simple = (lists[2 + i * kLstfSize + 26] & 0x01) != 0;
        list.levels.resize(simple ? 1 : 9);
        for (WordListLevel& level : list.levels) {
          const std::optional<std::size_t> next = read_level(lists, at, level);
          if (!next) return out;  // the definitions read so far
          at = *next;
        }
        out.lists.push_back(std::move(list));
      }
    }
  }
  if (overrides.size() >= 4) {
    const std::size_t n = std::min<std::size_t>(load_u32le(overrides, 0), kMaxOverrides);
    for (std::size_t i = 0; i < n && 4 + (i + 1) * kLfoSize <= overrides.size(); ++i) {
      out.override_lists.push_back(static_cast<std::int32_t>(load_u32le(overrides, 4 + i * kLfoSize)));
    }
  }
  return out;
}

std::string word_list_mark(const WordLists& lists, WordListCounts& counts, std::uint16_t ilfo, std::uint8_t ilvl) {
  if (ilfo == 0 || ilfo > lists.override_lists.size()) return {};
  const std::int32_t lsid = lists.override_lists[ilfo - 1];
  const auto list =
      std::find_if(lists.lists.begin(), lists.lists.end(), [lsid](const WordList& l) { return l.lsid == lsid; });
  if (list == lists.lists.end()) return {};
  const std::size_t level = std::min<std::size_t>(ilvl, list->levels.size() - 1);
  std::array<std::uint32_t, 9>& count = counts[lsid];
  const std::int32_t start = list->levels[level].start;
  count[level] = count[level] == 0 ? static_cast<std::uint32_t>(std::clamp(start, 0, 32767))
                                   : std::min(count[level] + 1, kMaxCount);
  for (std::size_t deeper = level + 1; deeper < count.size(); ++deeper) count[deeper] = 0;
  std::string mark;
  for (const char c : list->levels[level].text) {
    const auto placeholder = static_cast<std::size_t>(static_cast<unsigned char>(c));
    if (placeholder >= 9) {
      mark.push_back(c);
    } else if (placeholder < list->levels.size()) {
      const std::uint32_t value = count[placeholder] == 0 ? 1 : count[placeholder];
      mark += count_text(value, list->levels[placeholder].nfc);
    }
  }
  if (trim_unicode_white_space(mark).empty()) return {};
  // The mark is followed by a tab or a space (as one space), or by nothing.
  if (list->levels[level].follow != 2) mark.push_back(' ');
  return mark;
}

}  // namespace lq::legacy_office
