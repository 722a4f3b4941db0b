// Number-format sections and the layout of a number under one of them. A section is read
// as a list of tokens (digit placeholders, point, commas, percent, exponent, fraction bar,
// literal text); the number's digits are then placed on the placeholders from the point
// outwards, as the spreadsheets show them.
#include "ooxml/xlsx/number_sections.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/xlsx/number_format.hpp"

namespace lq::xlsx {

std::string palette_color(unsigned index) {
  static constexpr std::array<std::uint32_t, 56> kPalette = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
      0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
      0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
      0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
      0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  if (index < 1 || index > kPalette.size()) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::uint32_t rgb = kPalette[index - 1];
  std::string out = "#";
  for (int shift = 20; shift >= 0; shift -= 4) out.push_back(kHex[(rgb >> shift) & 0xF]);
  return out;
}

namespace {

constexpr std::size_t kMaxSections = 4;
constexpr std::size_t kMaxTokens = 256;

// The sections of a code, split at ';' outside quotes, escapes and brackets.
std::vector<std::string_view> split_sections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  bool bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
      if (out.size() + 1 == kMaxSections) break;
    }
  }
  out.push_back(code.substr(std::min(start, code.size())));
  return out;
}

enum class CondOp : std::uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne };

struct Section {
  std::string_view code;
  std::string color;
  CondOp op = CondOp::None;
  double bound = 0;
};

std::string named_color(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"black", "#000000"},   {"blue", "#0000FF"}, {"cyan", "#00FFFF"},  {"green", "#00FF00"},
      {"magenta", "#FF00FF"}, {"red", "#FF0000"},  {"white", "#FFFFFF"}, {"yellow", "#FFFF00"}};
  for (const auto& [key, hex] : kNames) {
    if (equals_ascii_ci(name, key)) return std::string(hex);
  }
  if (name.size() > 5 && equals_ascii_ci(name.substr(0, 5), "color")) {
    unsigned index = 0;
    const auto [end, ec] = std::from_chars(name.data() + 5, name.data() + name.size(), index);
    if (ec == std::errc() && end == name.data() + name.size()) return palette_color(index);
  }
  return {};
}

// A condition "[>=100]": its operator and bound, or false.
bool read_condition(std::string_view inner, CondOp& op, double& bound) {
  std::size_t n = 0;
  if (inner.starts_with("<=")) {
    op = CondOp::Le, n = 2;
  } else if (inner.starts_with(">=")) {
    op = CondOp::Ge, n = 2;
  } else if (inner.starts_with("<>")) {
    op = CondOp::Ne, n = 2;
  } else if (inner.starts_with("<")) {
    op = CondOp::Lt, n = 1;
  } else if (inner.starts_with(">")) {
    op = CondOp::Gt, n = 1;
  } else if (inner.starts_with("=")) {
    op = CondOp::Eq, n = 1;
  } else {
    return false;
  }
  const std::string_view number = inner.substr(n);
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), bound);
  if (ec != std::errc() || end != number.data() + number.size()) {
    op = CondOp::None;
    return false;
  }
  return true;
}

Section read_section(std::string_view code) {
  Section s;
  s.code = code;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      const std::string_view inner = code.substr(i + 1, close - i - 1);
      if (s.op == CondOp::None && read_condition(inner, s.op, s.bound)) {
      } else if (std::string color = named_color(inner); !color.empty() && s.color.empty()) {
        s.color = std::move(color);
      }
      i = close;
    }
  }
  return s;
}

bool holds(const Section& s, double v) {
  switch (s.op) {
    case CondOp::Lt: return v < s.bound;
    case CondOp::Le: return v <= s.bound;
    case CondOp::Gt: return v > s.bound;
    case CondOp::Ge: return v >= s.bound;
    case CondOp::Eq: return v == s.bound;
    case CondOp::Ne: return v != s.bound;
    default: return true;
  }
}

ChosenSection chosen(const Section& s, bool drop_sign) { return {s.code, s.color, drop_sign}; }

// ---------------------------------------------------------------------------------------
// Tokens of one section

enum class Tok : std::uint8_t { Digit, Point, Comma, Percent, Exp, Slash, Denominator, Literal, Text, General };

struct Token {
  Tok kind;
  char c = 0;                // the placeholder (0 # ?), the exponent's sign (+ -)
  std::string_view literal;  // literal text; the fixed denominator's digits
};

// The byte length of the character at `i` (at least 1).
std::size_t char_length(std::string_view s, std::size_t i) {
  const Utf8Step step = decode_utf8_at(s, i);
  return std::max<std::size_t>(step.length, 1);
}

// `section`'s tokens; `seen_digit` tracks whether a placeholder came before a comma, which
// is a literal otherwise.
std::vector<Token> tokenize(std::string_view section) {
  std::vector<Token> out;
  bool seen_digit = false;
  std::size_t i = 0;
  while (i < section.size() && out.size() < kMaxTokens) {
    const char c = section[i];
    if (c == '"') {
      const std::size_t close = section.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? section.size() : close;
      out.push_back({Tok::Literal, 0, section.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (c == '\\') {
      const std::size_t n = i + 1 < section.size() ? char_length(section, i + 1) : 0;
      out.push_back({Tok::Literal, 0, section.substr(std::min(i + 1, section.size()), n)});
      i += 1 + n;
    } else if (c == '_') {
      // Room the width of the next character: one space.
      out.push_back({Tok::Literal, 0, " "});
      i += 1 + (i + 1 < section.size() ? char_length(section, i + 1) : 0);
    } else if (c == '*') {
      i += 1 + (i + 1 < section.size() ? char_length(section, i + 1) : 0);  // a fill, not drawn
    } else if (c == '[') {
      const std::size_t close = section.find(']', i);
      const std::size_t end = close == std::string_view::npos ? section.size() : close;
      const std::string_view inner = section.substr(i + 1, end - i - 1);
      if (inner.starts_with('$')) {
        // A currency and locale: the symbol before the '-' shows.
        out.push_back({Tok::Literal, 0,
                       inner.substr(1, inner.find('-') == std::string_view::npos ? std::string_view::npos
                                                                                 : inner.find('-') - 1)});
      }
      i = end + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      out.push_back({Tok::Digit, c, {}});
      seen_digit = true;
      ++i;
    } else if (c == '.') {
      out.push_back({Tok::Point, c, {}});
      ++i;
    } else if (c == ',') {
      out.push_back(seen_digit ? Token{Tok::Comma, c, {}} : Token{Tok::Literal, 0, section.substr(i, 1)});
      ++i;
    } else if (c == '%') {
      out.push_back({Tok::Percent, c, {}});
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
      out.push_back({Tok::Exp, section[i + 1], section.substr(i, 1)});
      i += 2;
    } else if (c == '/' && seen_digit) {
      out.push_back({Tok::Slash, c, {}});
      std::size_t j = i + 1;
      if (j < section.size() && section[j] >= '1' && section[j] <= '9') {
        while (j < section.size() && section[j] >= '0' && section[j] <= '9') ++j;
        out.push_back({Tok::Denominator, 0, section.substr(i + 1, j - i - 1)});
      }
      i = j;
    } else if (c == '@') {
      out.push_back({Tok::Text, c, {}});
      ++i;
    } else if ((c == 'G' || c == 'g') && equals_ascii_ci(section.substr(i, 7), "general")) {
      out.push_back({Tok::General, c, {}});
      i += 7;
    } else {
      const std::size_t n = char_length(section, i);
      out.push_back({Tok::Literal, 0, section.substr(i, n)});
      i += n;
    }
  }
  return out;
}

std::size_t find_token(const std::vector<Token>& t, Tok kind, std::size_t from = 0) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (t[i].kind == kind) return i;
  }
  return t.size();
}

// The digits of an unsigned integer, as text.
std::string integer_digits(std::uint64_t v) { return std::to_string(v); }

// The digits of |d| rounded to `decimals` places, as integer ("0" for none) and fraction.
std::pair<std::string, std::string> fixed_digits(Decimal d, int decimals) {
  round_digits(d, static_cast<long>(d.exp) + decimals);
  std::string integer;
  for (int i = 0; i < d.exp && !d.digits.empty(); ++i) {
    integer.push_back(static_cast<std::size_t>(i) < d.digits.size() ? d.digits[static_cast<std::size_t>(i)] : '0');
  }
  if (integer.empty()) integer = "0";
  std::string fraction;
  for (int i = 0; i < decimals; ++i) {
    const long index = static_cast<long>(d.exp) + i;
    const bool in = !d.digits.empty() && index >= 0 && index < static_cast<long>(d.digits.size());
    fraction.push_back(in ? d.digits[static_cast<std::size_t>(index)] : '0');
  }
  return {integer, fraction};
}

// What a placeholder shows where the number has no digit for it.
void pad(std::string& out, char placeholder) {
  if (placeholder == '0') out.push_back('0');
  if (placeholder == '?') out.push_back(' ');
}

// Writes `digits` right-aligned over the placeholders tokens[first, last) of kind Digit
// (the excess on the first), literals between them in place, with a ',' between groups
// of three when `group`.
void write_integer(std::string& out, const std::vector<Token>& t, std::size_t first, std::size_t last,
                   std::string_view digits, bool group) {
  std::vector<std::size_t> slots;
  for (std::size_t i = first; i < last; ++i) {
    if (t[i].kind == Tok::Digit) slots.push_back(i);
  }
  const long missing = static_cast<long>(slots.size()) - static_cast<long>(digits.size());
  // The digit characters the integer shows: its own and the zeros that pad it.
  long remaining = static_cast<long>(digits.size());
  for (long k = 0; k < missing; ++k) remaining += t[slots[static_cast<std::size_t>(k)]].c == '0' ? 1 : 0;
  auto put_digit = [&](char c) {
    out.push_back(c);
    --remaining;
    if (group && remaining > 0 && remaining % 3 == 0) out.push_back(',');
  };
  std::size_t slot = 0;
  std::size_t next = 0;  // next digit of `digits`
  for (std::size_t i = first; i < last; ++i) {
    const Token& tok = t[i];
    if (tok.kind == Tok::Literal) {
      out += tok.literal;
      continue;
    }
    if (tok.kind == Tok::Percent) {
      out.push_back('%');
      continue;
    }
    if (tok.kind != Tok::Digit) continue;
    const long position = static_cast<long>(slot++) - missing;
    if (position < 0) {
      if (tok.c == '0') {
        put_digit('0');
      } else {
        pad(out, tok.c);
      }
      continue;
    }
    // The first placeholder with a digit takes every digit the others have no room for.
    const std::size_t take = slot == 1 && missing < 0 ? static_cast<std::size_t>(1 - missing) : 1;
    for (std::size_t k = 0; k < take && next < digits.size(); ++k) put_digit(digits[next++]);
  }
}

// Writes the fraction digits over the placeholders of tokens[first, last): trailing zeros
// of '#' vanish and of '?' become spaces.
void write_fraction(std::string& out, const std::vector<Token>& t, std::size_t first, std::size_t last,
                    std::string_view digits) {
  std::vector<std::size_t> slots;
  for (std::size_t i = first; i < last; ++i) {
    if (t[i].kind == Tok::Digit) slots.push_back(i);
  }
  std::size_t shown = slots.size();  // placeholders whose digit shows
  while (shown > 0 && t[slots[shown - 1]].c != '0' && shown - 1 < digits.size() && digits[shown - 1] == '0') --shown;
  std::size_t slot = 0;
  for (std::size_t i = first; i < last; ++i) {
    const Token& tok = t[i];
    if (tok.kind == Tok::Literal) {
      out += tok.literal;
    } else if (tok.kind == Tok::Percent) {
      out.push_back('%');
    } else if (tok.kind == Tok::Digit) {
      if (slot < shown) {
        out.push_back(slot < digits.size() ? digits[slot] : '0');
      } else {
        pad(out, tok.c == '0' ? ' ' : tok.c);
      }
      ++slot;
    }
  }
}

struct Shape {
  std::size_t point;     // the decimal point (or the end of the mantissa)
  std::size_t exponent;  // the exponent token, or size
  std::size_t end;       // the end of the mantissa: the exponent, or size
  int decimals = 0;
  int percent = 0;
  int scale = 0;  // commas after the last placeholder: thousands each
  bool group = false;
  int integer_slots = 0;
  bool integer_zero = false;  // an integer placeholder '0'
  bool integer_hash = false;
};

Shape shape_of(const std::vector<Token>& t) {
  Shape s;
  s.exponent = find_token(t, Tok::Exp);
  s.end = s.exponent;
  s.point = std::min(find_token(t, Tok::Point), s.end);
  std::size_t last_digit = t.size();
  for (std::size_t i = 0; i < s.end; ++i) {
    if (t[i].kind == Tok::Digit) last_digit = i;
    if (t[i].kind == Tok::Percent) ++s.percent;
  }
  for (std::size_t i = 0; i < s.end; ++i) {
    const Token& tok = t[i];
    if (tok.kind == Tok::Digit) {
      if (i < s.point) {
        ++s.integer_slots;
        s.integer_zero = s.integer_zero || tok.c == '0';
        s.integer_hash = s.integer_hash || tok.c == '#';
      } else {
        ++s.decimals;
      }
    } else if (tok.kind == Tok::Comma) {
      if (last_digit != t.size() && i > last_digit) {
        ++s.scale;
      } else if (i < s.point) {
        s.group = true;
      }
    }
  }
  s.decimals = std::min(s.decimals, 30);
  s.scale = std::min(s.scale, 100);
  s.percent = std::min(s.percent, 100);
  return s;
}

// The exponent of the mantissa for a value whose leading digit is at 10^magnitude: a
// multiple of the integer places when '#' leads them (engineering), else the one that
// fills them all.
int pick_exponent(const Shape& s, int magnitude) {
  const int places = std::max(s.integer_slots, 1);
  if (s.integer_hash && places > 1) {
    const int q = magnitude >= 0 ? magnitude / places : -((-magnitude + places - 1) / places);
    return q * places;
  }
  return magnitude - (places - 1);
}

void write_exponent(std::string& out, const std::vector<Token>& t, std::size_t from, int exponent) {
  out += t[from].literal;
  if (exponent < 0) {
    out.push_back('-');
  } else if (t[from].c == '+') {
    out.push_back('+');
  }
  int zeros = 0;
  std::size_t i = from + 1;
  for (; i < t.size() && t[i].kind == Tok::Digit; ++i) zeros += t[i].c == '0' ? 1 : 0;
  std::string digits = std::to_string(exponent < 0 ? -static_cast<long>(exponent) : exponent);
  if (static_cast<int>(digits.size()) < zeros) digits.insert(0, static_cast<std::size_t>(zeros) - digits.size(), '0');
  out += digits;
  for (; i < t.size(); ++i) {
    if (t[i].kind == Tok::Literal) out += t[i].literal;
    if (t[i].kind == Tok::Percent) out.push_back('%');
  }
}

// The best fraction n/d of x >= 0 with d <= max_den (continued fractions and the last
// semiconvergent).
std::pair<std::uint64_t, std::uint64_t> best_fraction(double x, std::uint64_t max_den) {
  std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int step = 0; step < 64; ++step) {
    const double a_f = std::floor(r);
    if (a_f > 1e15) break;
    const auto a = static_cast<std::uint64_t>(a_f);
    const std::uint64_t q2 = a * q1 + q0;
    if (q2 > max_den) {
      const std::uint64_t k = q1 == 0 ? 0 : (max_den - q0) / q1;
      const std::uint64_t ps = p0 + k * p1, qs = q0 + k * q1;
      if (q1 == 0 || std::fabs(x - static_cast<double>(ps) / static_cast<double>(qs)) <
                         std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1))) {
        return {ps, qs};
      }
      break;
    }
    const std::uint64_t p2 = a * p1 + p0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double rest = r - a_f;
    if (rest < 1e-12) break;
    r = 1 / rest;
  }
  if (q1 == 0) return {0, 1};
  return {p1, q1};
}

// A fraction section ("# ?/?", "?/8", "0 00/100"): the whole part on the placeholders
// before the numerator's, the numerator right-aligned, the denominator left-aligned.
std::string layout_fraction(const std::vector<Token>& t, std::size_t slash, double v) {
  std::size_t num_first = slash;
  while (num_first > 0 && t[num_first - 1].kind == Tok::Digit) --num_first;
  bool has_whole = false;
  for (std::size_t i = 0; i < num_first; ++i) has_whole = has_whole || t[i].kind == Tok::Digit;
  std::size_t den_end = slash + 1;
  std::uint64_t fixed = 0;
  int den_places = 0;
  if (den_end < t.size() && t[den_end].kind == Tok::Denominator) {
    std::from_chars(t[den_end].literal.data(), t[den_end].literal.data() + t[den_end].literal.size(), fixed);
    ++den_end;
  } else {
    while (den_end < t.size() && t[den_end].kind == Tok::Digit) ++den_end, ++den_places;
  }
  if (v >= 1e15) return general_text(v, nullptr);
  double whole_f = has_whole ? std::floor(v) : 0;
  const double part = v - whole_f;
  std::uint64_t num = 0, den = 1;
  if (fixed > 0) {
    den = fixed;
    num = static_cast<std::uint64_t>(std::llround(part * static_cast<double>(den)));
  } else {
    std::uint64_t max_den = 1;
    for (int k = 0; k < std::clamp(den_places, 1, 7); ++k) max_den *= 10;
    std::tie(num, den) = best_fraction(part, max_den - 1);
  }
  if (has_whole && num >= den) {
    whole_f += 1;
    num = 0;
  }
  const auto whole = static_cast<std::uint64_t>(whole_f);
  std::string out;
  if (has_whole) {
    // A zero whole part before a fraction shows only where a '0' asks for it.
    const std::string digits = whole == 0 && num != 0 ? "" : integer_digits(whole);
    std::size_t whole_end = num_first;
    while (whole_end > 0 && t[whole_end - 1].kind != Tok::Digit) --whole_end;
    write_integer(out, t, 0, whole_end, digits, false);
    if (num == 0) {
      // No fraction: its places stay blank, so the whole numbers line up with the others.
      for (std::size_t i = whole_end; i < den_end; ++i) {
        out.append(t[i].kind == Tok::Literal ? t[i].literal.size() : 1, ' ');
      }
      for (std::size_t i = den_end; i < t.size(); ++i) {
        if (t[i].kind == Tok::Literal) out += t[i].literal;
      }
      return out;
    }
    for (std::size_t i = whole_end; i < num_first; ++i) {
      if (t[i].kind == Tok::Literal) out += t[i].literal;
    }
  } else {
    for (std::size_t i = 0; i < num_first; ++i) {
      if (t[i].kind == Tok::Literal) out += t[i].literal;
    }
  }
  write_integer(out, t, num_first, slash, integer_digits(num), false);
  out.push_back('/');
  const std::string den_text = integer_digits(den);
  out += den_text;
  if (fixed == 0 && den_text.size() < static_cast<std::size_t>(den_places)) {
    out.append(static_cast<std::size_t>(den_places) - den_text.size(), ' ');
  }
  for (std::size_t i = den_end; i < t.size(); ++i) {
    if (t[i].kind == Tok::Literal) out += t[i].literal;
  }
  return out;
}

}  // namespace

ChosenSection choose_number_section(std::string_view code, double value) {
  std::vector<std::string_view> parts = split_sections(code);
  // A fourth section is for text; so is a later section that holds only '@'.
  std::vector<Section> sections;
  for (std::size_t i = 0; i < parts.size() && i < 3; ++i) sections.push_back(read_section(parts[i]));
  const bool conditional =
      std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.op != CondOp::None; });
  if (!conditional) {
    if (value < 0 && sections.size() >= 2) return chosen(sections[1], true);
    if (value == 0 && sections.size() >= 3) return chosen(sections[2], false);
    return chosen(sections[0], false);
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].op != CondOp::None && holds(sections[i], value)) return chosen(sections[i], i == 1);
  }
  for (const Section& s : sections) {
    if (s.op == CondOp::None) return chosen(s, false);
  }
  return {};
}

ChosenSection choose_text_section(std::string_view code) {
  std::vector<std::string_view> parts = split_sections(code);
  std::string_view text;
  if (parts.size() == 4) {
    text = parts[3];
  } else if (parts.size() == 1) {
    const std::vector<Token> t = tokenize(parts[0]);
    if (find_token(t, Tok::Text) == t.size()) return {};
    text = parts[0];
  } else {
    return {};
  }
  const Section s = read_section(text);
  return {s.code, s.color, false};
}

std::string layout_text_section(std::string_view section, std::string_view text) {
  std::string out;
  for (const Token& tok : tokenize(section)) {
    if (tok.kind == Tok::Text) out += text;
    if (tok.kind == Tok::Literal) out += tok.literal;
  }
  return out;
}

std::string layout_number_section(std::string_view section, double value, const Decimal& exact, bool drop_sign) {
  const std::vector<Token> t = tokenize(section);
  std::string out;
  if (value < 0 && !drop_sign) out.push_back('-');
  const double magnitude_value = std::fabs(value);
  const std::size_t slash = find_token(t, Tok::Slash);
  if (slash < t.size() && find_token(t, Tok::Exp) == t.size()) return out + layout_fraction(t, slash, magnitude_value);
  if (find_token(t, Tok::Digit) == t.size()) {
    // No placeholder: literal text, General or '@' with the value's General text.
    for (const Token& tok : t) {
      if (tok.kind == Tok::General || tok.kind == Tok::Text) out += general_text(magnitude_value, nullptr);
      if (tok.kind == Tok::Literal) out += tok.literal;
      if (tok.kind == Tok::Percent) out.push_back('%');
    }
    return out;
  }
  const Shape s = shape_of(t);
  Decimal d = exact;
  d.negative = false;
  if (!d.digits.empty()) d.exp += 2 * s.percent - 3 * s.scale;
  int exponent = 0;
  if (s.exponent < t.size() && !d.digits.empty()) {
    exponent = pick_exponent(s, d.exp - 1);
    Decimal m = d;
    m.exp -= exponent;
    round_digits(m, static_cast<long>(m.exp) + s.decimals);
    // Rounding up to the next power of ten (9.99 to 10.0) moves the exponent.
    if (!m.digits.empty() && m.exp + exponent != d.exp) {
      exponent = pick_exponent(s, m.exp + exponent - 1);
      m = d;
      m.exp -= exponent;
    }
    d = m;
  }
  auto [integer, fraction] = fixed_digits(d, s.decimals);
  if (integer == "0" && !s.integer_zero) integer.clear();
  write_integer(out, t, 0, s.point, integer, s.group);
  // A point with no places after it ("0.") is not shown.
  if (s.point < s.end) {
    if (s.decimals > 0) out.push_back('.');
    write_fraction(out, t, s.point + 1, s.end, fraction);
  }
  if (s.exponent < t.size()) write_exponent(out, t, s.exponent, exponent);
  return out;
}

}  // namespace lq::xlsx
