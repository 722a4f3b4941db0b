// Composite (Type 0) fonts: a shown string's bytes are mapped to descendant fonts by the
// font's FMapType, its Encoding (font numbers to FDepVector entries) and, for the mappings
// that need them, its escape, shift and subrange entries. Each character is then shown in its
// descendant, whose FontMatrix is composed under the composite font's own (so a composite
// font scaled to 12 points draws its descendants at 12 points).
#include <cmath>

#include "base/text_utf8.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {
namespace {

// Composite fonts may hold composite fonts; deeper nesting than this is not followed.
constexpr int kMaxCompositeNesting = 5;

bool is_composite_font(const DictRef& font) { return font && dict_number(font, "FontType", 1) == 0; }

Matrix own_matrix(const DictRef& font) {
  if (const Object* o = dict_entry(font, "FontMatrix")) {
    if (auto m = font_matrix_of(*o)) return *m;
  }
  // A base font without a matrix is drawn as a 12-point face, as before any setfont.
  return is_composite_font(font) ? Matrix{1, 0, 0, 1, 0, 0} : Matrix{0.012, 0, 0, 0.012, 0, 0};
}

// The descendant a font number selects: Encoding gives its index into FDepVector.
DictRef descendant(const DictRef& font, std::uint32_t number) {
  const Object* encoding = dict_entry(font, "Encoding");
  const Object* vector = dict_entry(font, "FDepVector");
  const auto* e = encoding ? std::get_if<ArrayObj>(&encoding->v) : nullptr;
  const auto* v = vector ? std::get_if<ArrayObj>(&vector->v) : nullptr;
  if (!e || !v || number >= e->items->size()) return nullptr;
  const Object& index = (*e->items)[number];
  if (!index.is_number()) return nullptr;
  const double at = std::get<double>(index.v);
  if (!(at >= 0) || at >= double(v->items->size())) return nullptr;
  const auto* d = std::get_if<DictObj>(&(*v->items)[std::size_t(at)].v);
  return d ? d->dict : nullptr;
}

// One character of a composite string: the font number and the code within that font.
struct MappedCode {
  std::uint32_t font = 0;
  std::string code;  // the bytes the descendant reads
};

// The font's SubsVector when it holds a usable mapping: a code width of one to four bytes
// (its first byte, less one) and at least one range size of that width after it.
std::optional<std::string_view> usable_subs_vector(const DictRef& font) {
  const Object* o = dict_entry(font, "SubsVector");
  const auto* s = o ? std::get_if<StringObj>(&o->v) : nullptr;
  if (!s || s->size() < 2) return std::nullopt;
  const std::string_view sv = s->view();
  const std::size_t width = std::size_t(static_cast<std::uint8_t>(sv[0])) + 1;
  if (width > 4 || sv.size() < 1 + width) return std::nullopt;
  return sv;
}

// The name a message gives a font: its FontName, else "(unnamed)".
std::string font_label(const DictRef& font) {
  const Object* o = dict_entry(font, "FontName");
  if (const auto* n = o ? std::get_if<Name>(&o->v) : nullptr)
    return "/" + utf8_lossy(std::string_view(n->text).substr(0, 64));
  if (const auto* s = o ? std::get_if<StringObj>(&o->v) : nullptr) return "/" + utf8_lossy(s->view().substr(0, 64));
  return "(unnamed)";
}

// The SubsVector mapping: the first byte gives the code width less one, then each range's
// size in that many bytes; a code falls into the first range that holds it. `sv` is usable.
std::optional<MappedCode> subs_vector_code(std::string_view sv, std::string_view bytes, std::size_t& at) {
  const std::size_t width = std::size_t(static_cast<std::uint8_t>(sv[0])) + 1;
  if (at + width > bytes.size()) {
    at = bytes.size();
    return std::nullopt;
  }
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < width; ++i) code = code << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  at += width;
  std::uint64_t start = 0;
  std::uint32_t number = 0;
  for (std::size_t k = 1; k + width <= sv.size(); k += width, ++number) {
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < width; ++i) size = size << 8 | static_cast<std::uint8_t>(sv[k + i]);
    if (code < start + size) {
      return MappedCode{number, std::string(1, static_cast<char>((code - start) & 0xFF))};
    }
    start += size;
  }
  return MappedCode{number, std::string(1, static_cast<char>((code - start) & 0xFF))};
}

// The next character of `bytes` from `at` under the font's mapping; `current` is the font
// number the escape and shift mappings carry from one character to the next.
std::optional<MappedCode> next_code(const DictRef& font, std::string_view bytes, std::size_t& at,
                                    std::uint32_t& current) {
  const int type = static_cast<int>(dict_number(font, "FMapType", 2));
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  switch (type) {
    case 4: {  // 1/7: the high bit chooses the font
      const std::uint8_t b = byte(at++);
      return MappedCode{std::uint32_t(b >> 7), std::string(1, static_cast<char>(b & 0x7F))};
    }
    case 5: {  // 9/7: nine bits of font number, seven of code
      if (at + 2 > bytes.size()) break;
      const std::uint8_t b0 = byte(at), b1 = byte(at + 1);
      at += 2;
      return MappedCode{std::uint32_t(b0) << 1 | b1 >> 7, std::string(1, static_cast<char>(b1 & 0x7F))};
    }
    case 6: {
      // A font without a usable SubsVector is refused before its walk starts.
      const std::optional<std::string_view> sv = usable_subs_vector(font);
      if (!sv) break;
      return subs_vector_code(*sv, bytes, at);
    }
    case 3:
    case 7: {  // escape (and double escape): the escape byte and a font number switch fonts
      const auto esc = static_cast<std::uint8_t>(dict_number(font, "EscChar", 255));
      while (at < bytes.size() && byte(at) == esc) {
        if (at + 1 >= bytes.size()) {
          at = bytes.size();
          return std::nullopt;
        }
        if (type == 7 && byte(at + 1) == esc && at + 2 < bytes.size()) {
          current = 256 + byte(at + 2);
          at += 3;
        } else {
          current = byte(at + 1);
          at += 2;
        }
      }
      if (at >= bytes.size()) return std::nullopt;
      return MappedCode{current, std::string(1, bytes[at++])};
    }
    case 8: {  // shift: ShiftOut selects font 1, ShiftIn font 0
      const auto shift_in = static_cast<std::uint8_t>(dict_number(font, "ShiftIn", 15));
      const auto shift_out = static_cast<std::uint8_t>(dict_number(font, "ShiftOut", 14));
      while (at < bytes.size() && (byte(at) == shift_in || byte(at) == shift_out)) {
        current = byte(at) == shift_out ? 1 : 0;
        ++at;
      }
      if (at >= bytes.size()) return std::nullopt;
      return MappedCode{current, std::string(1, bytes[at++])};
    }
    default: {  // 8/8 (type 2), and a character map (type 9) read as two-byte codes of font 0
      if (at + 2 > bytes.size()) break;
      const std::uint8_t b0 = byte(at), b1 = byte(at + 1);
      at += 2;
      // Read through a CMap as the identity mappings do: the two bytes are a CID of font 0.
      if (type == 9) return MappedCode{0, std::string(bytes.substr(at - 2, 2))};
      return MappedCode{b0, std::string(1, static_cast<char>(b1))};
    }
  }
  at = bytes.size();
  return std::nullopt;
}

// Appends the runs of `bytes` in `font` (whose matrix above it is `above`) to `runs`.
Status split_into(Interpreter& in, const DictRef& font, const Matrix& above, std::string_view bytes, int nesting,
                  std::vector<FontRun>& runs) {
  const Matrix matrix = matrix_multiply(own_matrix(font), above);
  if (!is_composite_font(font) || nesting >= kMaxCompositeNesting) {
    if (bytes.empty()) return ok_status();
    if (!runs.empty() && runs.back().font == font && runs.back().matrix == matrix) {
      runs.back().bytes += bytes;
    } else {
      runs.push_back(FontRun{font, matrix, std::string(bytes)});
    }
    return charge_memory(in, bytes.size() + sizeof(FontRun));
  }
  if (dict_number(font, "FMapType", 2) == 6 && !usable_subs_vector(font)) {
    return ConvertError::invalid("PostScript Type 0 font " + font_label(font) +
                                 " has FMapType 6 without a usable SubsVector");
  }
  std::size_t at = 0;
  std::uint32_t current = 0;
  while (at < bytes.size()) {
    // Every mapping reads at least one byte, so the walk always ends.
    const std::size_t from = at;
    const std::optional<MappedCode> code = next_code(font, bytes, at, current);
    if (at <= from) at = bytes.size();
    if (!code) continue;
    const DictRef child = descendant(font, code->font);
    if (!child || child == font) continue;  // a font number without a descendant shows nothing
    // A CIDFont reads the whole code; a base font its last byte.
    const std::string_view code_bytes = is_cid_font(child) || code->code.size() < 2
                                            ? std::string_view(code->code)
                                            : std::string_view(code->code).substr(1);
    LQ_TRY(split_into(in, child, matrix, code_bytes, nesting + 1, runs));
  }
  return ok_status();
}

}  // namespace

Result<std::vector<FontRun>> split_font_runs(Interpreter& in, const DictRef& font, std::string_view bytes) {
  std::vector<FontRun> runs;
  if (!font) {  // before the first setfont: a 12-point Helvetica
    runs.push_back(FontRun{font, {0.012, 0, 0, 0.012, 0, 0}, std::string(bytes)});
    return runs;
  }
  if (!is_composite_font(font)) {
    runs.push_back(FontRun{font, own_matrix(font), std::string(bytes)});
    return runs;
  }
  LQ_TRY(split_into(in, font, {1, 0, 0, 1, 0, 0}, bytes, 0, runs));
  return runs;
}

}  // namespace lq::postscript
