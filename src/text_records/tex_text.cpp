// TeX commands of bibliography values: accents composed from a table of the Latin letters
// Unicode composes, letter commands, escaped specials, and math left readable.
#include "text_records/tex_text.hpp"

#include <array>
#include <cstdint>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"

namespace lq {
namespace {

// Rewrites one backslash command per call as UTF-8 text, appending to the caller's string and
// returning the offset where reading goes on. Both entry points sort commands by the run of ASCII
// letters after the backslash: an empty run is a control symbol, any other a control word. Accents
// are tried first, through a table lookup, an argument parser and a composer that both share; then
// come letter commands and, in the general decoder only, style commands and a plain fallback. Math
// skips all of these. No state is kept between calls, and braces outside an accent's argument are
// left to the caller.
struct TexAccent {
  char command;
  char32_t mark;                        // the combining mark
  std::string_view letters;             // the base letters that compose
  // Runs parallel to the letters, so both must be edited together; 52 leaves room for both cases
  // of the alphabet, and unused slots stay zero.
  std::array<char32_t, 52> composed{};  // their composed characters, in that order
};

// Generated from Unicode canonical composition of each ASCII letter with the mark.
constexpr std::array<TexAccent, 15> kTexAccents = {{
    {'\'', 0x0301, "acegiklmnoprsuwyzACEGIKLMNOPRSUWYZ", {0x00E1, 0x0107, 0x00E9, 0x01F5, 0x00ED, 0x1E31, 0x013A,
                                                          0x1E3F, 0x0144, 0x00F3, 0x1E55, 0x0155, 0x015B, 0x00FA,
                                                          0x1E83, 0x00FD, 0x017A, 0x00C1, 0x0106, 0x00C9, 0x01F4,
                                                          0x00CD, 0x1E30, 0x0139, 0x1E3E, 0x0143, 0x00D3, 0x1E54,
                                                          0x0154, 0x015A, 0x00DA, 0x1E82, 0x00DD, 0x0179}},
    {'`',
     0x0300,
     "aeinouwyAEINOUWY",
     {0x00E0, 0x00E8, 0x00EC, 0x01F9, 0x00F2, 0x00F9, 0x1E81, 0x1EF3, 0x00C0, 0x00C8, 0x00CC, 0x01F8, 0x00D2, 0x00D9,
      0x1E80, 0x1EF2}},
    {'^', 0x0302, "aceghijosuwyzACEGHIJOSUWYZ", {0x00E2, 0x0109, 0x00EA, 0x011D, 0x0125, 0x00EE, 0x0135, 0x00F4, 0x015D,
                                                 0x00FB, 0x0175, 0x0177, 0x1E91, 0x00C2, 0x0108, 0x00CA, 0x011C, 0x0124,
                                                 0x00CE, 0x0134, 0x00D4, 0x015C, 0x00DB, 0x0174, 0x0176, 0x1E90}},
    {'"',
     0x0308,
     "aehiotuwxyAEHIOUWXY",
     {0x00E4, 0x00EB, 0x1E27, 0x00EF, 0x00F6, 0x1E97, 0x00FC, 0x1E85, 0x1E8D, 0x00FF, 0x00C4, 0x00CB, 0x1E26, 0x00CF,
      0x00D6, 0x00DC, 0x1E84, 0x1E8C, 0x0178}},
    {'~',
     0x0303,
     "aeinouvyAEINOUVY",
     {0x00E3, 0x1EBD, 0x0129, 0x00F1, 0x00F5, 0x0169, 0x1E7D, 0x1EF9, 0x00C3, 0x1EBC, 0x0128, 0x00D1, 0x00D5, 0x0168,
      0x1E7C, 0x1EF8}},
    {'=',
     0x0304,
     "aegiouyAEGIOUY",
     {0x0101, 0x0113, 0x1E21, 0x012B, 0x014D, 0x016B, 0x0233, 0x0100, 0x0112, 0x1E20, 0x012A, 0x014C, 0x016A, 0x0232}},
    {'.',
     0x0307,
     "abcdefghmnoprstwxyzABCDEFGHIMNOPRSTWXYZ",
     {0x0227, 0x1E03, 0x010B, 0x1E0B, 0x0117, 0x1E1F, 0x0121, 0x1E23, 0x1E41, 0x1E45, 0x022F, 0x1E57, 0x1E59,
      0x1E61, 0x1E6B, 0x1E87, 0x1E8B, 0x1E8F, 0x017C, 0x0226, 0x1E02, 0x010A, 0x1E0A, 0x0116, 0x1E1E, 0x0120,
      0x1E22, 0x0130, 0x1E40, 0x1E44, 0x022E, 0x1E56, 0x1E58, 0x1E60, 0x1E6A, 0x1E86, 0x1E8A, 0x1E8E, 0x017B}},
    {'u',
     0x0306,
     "aegiouAEGIOU",
     {0x0103, 0x0115, 0x011F, 0x012D, 0x014F, 0x016D, 0x0102, 0x0114, 0x011E, 0x012C, 0x014E, 0x016C}},
    {'v', 0x030C, "acdeghijklnorstuzACDEGHIKLNORSTUZ", {0x01CE, 0x010D, 0x010F, 0x011B, 0x01E7, 0x021F, 0x01D0,
                                                        0x01F0, 0x01E9, 0x013E, 0x0148, 0x01D2, 0x0159, 0x0161,
                                                        0x0165, 0x01D4, 0x017E, 0x01CD, 0x010C, 0x010E, 0x011A,
                                                        0x01E6, 0x021E, 0x01CF, 0x01E8, 0x013D, 0x0147, 0x01D1,
                                                        0x0158, 0x0160, 0x0164, 0x01D3, 0x017D}},
    {'H', 0x030B, "ouOU", {0x0151, 0x0171, 0x0150, 0x0170}},
    {'c', 0x0327, "cdeghklnrstCDEGHKLNRST", {0x00E7, 0x1E11, 0x0229, 0x0123, 0x1E29, 0x0137, 0x013C, 0x0146,
                                             0x0157, 0x015F, 0x0163, 0x00C7, 0x1E10, 0x0228, 0x0122, 0x1E28,
                                             0x0136, 0x013B, 0x0145, 0x0156, 0x015E, 0x0162}},
    {'k', 0x0328, "aeiouAEIOU", {0x0105, 0x0119, 0x012F, 0x01EB, 0x0173, 0x0104, 0x0118, 0x012E, 0x01EA, 0x0172}},
    {'r', 0x030A, "auwyAU", {0x00E5, 0x016F, 0x1E98, 0x1E99, 0x00C5, 0x016E}},
    {'d',
     0x0323,
     "abdehiklmnorstuvwyzABDEHIKLMNORSTUVWYZ",
     {0x1EA1, 0x1E05, 0x1E0D, 0x1EB9, 0x1E25, 0x1ECB, 0x1E33, 0x1E37, 0x1E43, 0x1E47, 0x1ECD, 0x1E5B, 0x1E63,
      0x1E6D, 0x1EE5, 0x1E7F, 0x1E89, 0x1EF5, 0x1E93, 0x1EA0, 0x1E04, 0x1E0C, 0x1EB8, 0x1E24, 0x1ECA, 0x1E32,
      0x1E36, 0x1E42, 0x1E46, 0x1ECC, 0x1E5A, 0x1E62, 0x1E6C, 0x1EE4, 0x1E7E, 0x1E88, 0x1EF4, 0x1E92}},
    {'b',
     0x0331,
     "bdhklnrtzBDKLNRTZ",
     {0x1E07, 0x1E0F, 0x1E96, 0x1E35, 0x1E3B, 0x1E49, 0x1E5F, 0x1E6F, 0x1E95, 0x1E06, 0x1E0E, 0x1E34, 0x1E3A, 0x1E48,
      0x1E5E, 0x1E6E, 0x1E94}},
}};

struct TexLetter {
  std::string_view name;
  std::string_view text;
};

// Names are matched whole and by case, without the backslash: "o" and "O" differ. The last two are
// the dotless letters, used when \i or \j stands without an accent.
constexpr std::array<TexLetter, 13> kTexLetters = {{{"o", "\u00F8"},
                                                    {"O", "\u00D8"},
                                                    {"ss", "\u00DF"},
                                                    {"ae", "\u00E6"},
                                                    {"AE", "\u00C6"},
                                                    {"oe", "\u0153"},
                                                    {"OE", "\u0152"},
                                                    {"aa", "\u00E5"},
                                                    {"AA", "\u00C5"},
                                                    {"l", "\u0142"},
                                                    {"L", "\u0141"},
                                                    {"i", "\u0131"},
                                                    {"j", "\u0237"}}};

// Commands that only set a font or emphasis: their argument is the text.
constexpr std::array<std::string_view, 21> kTexStyleCommands = {
    "emph", "textbf", "textit", "texttt", "textsc", "textrm", "textsf", "textsl", "textup",   "textnormal", "mbox",
    "bf",   "it",     "em",     "sc",     "rm",     "tt",     "sf",     "sl",     "bfseries", "itshape"};

// One search serves control symbols and one-letter control words alike, because the table holds
// both kinds. The pointer leads into the constant table and is null when nothing matches.
const TexAccent* find_accent(char command) {
  for (const TexAccent& a : kTexAccents) {
    if (a.command == command) return &a;
  }
  return nullptr;
}

// The result can equal the text's size, so callers test it before reading a character there.
std::size_t skip_spaces(std::string_view raw, std::size_t at) {
  while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t' || raw[at] == '\n')) ++at;
  return at;
}

// The accent's argument at `at`: a letter, \i or \j, or one of them in braces. The letter
// ('i' and 'j' for the dotless forms, which take the accent in their place) and the offset
// after the argument, or nothing.
bool accent_argument(std::string_view raw, std::size_t at, char& letter, std::size_t& end) {
  // Matches \i or \j only as a whole control word: in "\it" a letter follows the i, so it is
  // refused. The offset is written only on success.
  const auto dotless = [&](std::size_t p, std::size_t& after) {
    if (p + 1 < raw.size() && raw[p] == '\\' && (raw[p + 1] == 'i' || raw[p + 1] == 'j') &&
        (p + 2 >= raw.size() || !is_ascii_letter(raw[p + 2]))) {
      after = p + 2;
      return true;
    }
    return false;
  };
  std::size_t after = 0;
  // A brace must hold a single letter or dotless command, with spaces allowed around it: "{ e }"
  // is accepted and "{ea}" is not. The letter may be set even when the closing brace then fails to
  // match, so callers use the outputs only after a true result.
  if (at < raw.size() && raw[at] == '{') {
    const std::size_t p = skip_spaces(raw, at + 1);
    if (p < raw.size() && is_ascii_letter(raw[p])) {
      letter = raw[p];
      after = p + 1;
    } else if (dotless(p, after)) {
      letter = raw[p + 1];
    } else {
      return false;
    }
    after = skip_spaces(raw, after);
    if (after >= raw.size() || raw[after] != '}') return false;
    end = after + 1;
    return true;
  }
  // Without braces the accent takes just one letter: in "\'ecole" it takes the e, and "cole" stays
  // for the caller.
  if (at < raw.size() && is_ascii_letter(raw[at])) {
    letter = raw[at];
    end = at + 1;
    return true;
  }
  if (dotless(at, after)) {
    letter = raw[at + 1];
    end = after;
    return true;
  }
  return false;
}

void append_accented(const TexAccent& accent, char letter, std::string& out) {
  // The position in the letter list picks the composed character: for the acute accent, "e" is at
  // index 2 and composed[2] is U+00E9. A letter missing from the list, such as q, is written plain
  // with the combining mark after it, the order Unicode requires.
  const std::size_t k = accent.letters.find(letter);
  if (k != std::string_view::npos) {
    append_utf8(out, accent.composed[k]);
    return;
  }
  out.push_back(letter);
  append_utf8(out, accent.mark);
}

}  // namespace

std::size_t decode_tex_command(std::string_view raw, std::size_t at, bool in_math, std::string& out) {
  std::size_t i = at + 1;
  // A lone backslash at the end yields the text's size. The other paths also return an offset past
  // the backslash, so a caller's loop moves on.
  if (i >= raw.size()) return i;
  const char next = raw[i];
  if (!is_ascii_letter(next)) {
    // A control symbol: an accent, or an escaped character.
    if (const TexAccent* accent = in_math ? nullptr : find_accent(next)) {
      char letter = 0;
      std::size_t end = 0;
      // A control symbol's argument must follow at once. In "\' e" the space makes this fail, and
      // the quote itself is written further down.
      if (accent_argument(raw, i + 1, letter, end)) {
        append_accented(*accent, letter, out);
        return end;
      }
    }
    // Reached only when no letter took the tilde as an accent, so the accent test has to come
    // first.
    if (next == '~' && !in_math) {
      out.push_back(' ');
      return i + 1;
    }
    if (in_math) out.push_back('\\');
    // The whole UTF-8 character after the backslash is copied, so a multi-byte one is not split; a
    // length of zero is taken as one byte to keep the offset moving.
    const std::size_t n = decode_utf8_at(raw, i).length;
    out.append(raw.substr(i, n == 0 ? 1 : n));
    return i + (n == 0 ? 1 : n);
  }
  std::size_t end = i;
  while (end < raw.size() && is_ascii_letter(raw[end])) ++end;
  const std::string_view name = raw.substr(i, end - i);
  if (in_math) {
    out.push_back('\\');
    out.append(name);
    return end;
  }
  // The length test keeps longer words apart from accents: "\check" is not \c. With no usable
  // argument the code falls through, and a lone \c ends as its name, "c".
  if (name.size() == 1) {
    if (const TexAccent* accent = find_accent(name[0])) {
      char letter = 0;
      std::size_t arg_end = 0;
      // Spaces are skipped here, unlike after a control symbol, because a control word needs one
      // before a letter: "\c c" gives the c with cedilla.
      if (accent_argument(raw, skip_spaces(raw, end), letter, arg_end)) {
        append_accented(*accent, letter, out);
        return arg_end;
      }
    }
  }
  for (const TexLetter& l : kTexLetters) {
    if (l.name == name) {
      out.append(l.text);
      // TeX drops the spaces after a control word; one before a letter joins the word.
      const std::size_t after = skip_spaces(raw, end);
      // Only a single blank before a letter is dropped: "\o re" becomes one word, while in "\ss
      // 12" or with two blanks the returned offset is right after the command and the blanks stay.
      return after < raw.size() && is_ascii_letter(raw[after]) && after == end + 1 ? after : end;
    }
  }
  for (const std::string_view style : kTexStyleCommands) {
    // Nothing is written, and the offset lands on the argument: for "\emph {x}" it is the opening
    // brace, which the caller handles.
    if (style == name) return skip_spaces(raw, end);
  }
  out.append(name);
  return end;
}

// Narrower than decode_tex_command: style commands, escaped characters and unknown words give
// nothing, which leaves the caller free to treat them in its own way.
std::optional<std::size_t> decode_tex_letter_command(std::string_view raw, std::size_t at, std::string& out) {
  const std::size_t i = at + 1;
  if (i >= raw.size()) return std::nullopt;
  std::size_t end = i;
  while (end < raw.size() && is_ascii_letter(raw[end])) ++end;
  const bool symbol = end == i;
  // Either no letter follows the backslash or exactly one does; in both cases the character at i
  // is the possible accent command.
  if (symbol || end == i + 1) {
    if (const TexAccent* accent = find_accent(raw[i])) {
      char letter = 0;
      std::size_t arg_end = 0;
      const std::size_t arg = symbol ? i + 1 : skip_spaces(raw, end);
      if (accent_argument(raw, arg, letter, arg_end)) {
        append_accented(*accent, letter, out);
        // A dotless letter written as its control word ("\"\i ve") takes the spaces after it.
        return arg < raw.size() && raw[arg] == '\\' ? skip_spaces(raw, arg_end) : arg_end;
      }
    }
  }
  if (symbol) return std::nullopt;
  for (const TexLetter& l : kTexLetters) {
    // The general decoder does the writing, so the rule for a blank after a letter command lives
    // in one place. None of these names is also an accent command, so it reaches its own letter
    // table.
    if (l.name == raw.substr(i, end - i)) return decode_tex_command(raw, at, false, out);
  }
  return std::nullopt;
}

}  // namespace lq
