#include "legacy_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "ascii.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kUnmapped = 0xFFFFFFFF;

struct LabelRow {
  std::string_view label;
  const char* iconv_name;
  bool single_byte;
};

// The web's encodings behind each label: Shift_JIS is Windows-31J, GBK is read as GB18030
// (its superset), Big5 with the Hong Kong extensions, EUC-KR as the unified Hangul code.
constexpr LabelRow kLabels[] = {
    {"windows-1250", "CP1250", true}, {"windows-1251", "CP1251", true}, {"windows-1252", "CP1252", true},
    {"windows-1253", "CP1253", true}, {"windows-1254", "CP1254", true}, {"windows-1255", "CP1255", true},
    {"windows-1256", "CP1256", true}, {"windows-1257", "CP1257", true}, {"windows-1258", "CP1258", true},
    {"windows-874", "CP874", true},   {"shift_jis", "CP932", false},    {"gbk", "GB18030", false},
    {"big5", "BIG5-HKSCS", false},    {"euc-kr", "CP949", false},
};
constexpr std::size_t kLabelCount = sizeof kLabels / sizeof kLabels[0];

// One byte converted on its own to UTF-32; kUnmapped when the code page has no character
// for it.
char32_t convert_single_byte(iconv_t cd, std::uint8_t byte) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in_byte = static_cast<char>(byte);
  char* in = &in_byte;
  std::size_t in_left = 1;
  unsigned char out_bytes[16] = {};
  char* out = reinterpret_cast<char*>(out_bytes);
  std::size_t out_left = sizeof out_bytes;
  if (::iconv(cd, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return kUnmapped;
  // Flush what a stateful converter (the combining one of code page 1258) still holds.
  if (::iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) return kUnmapped;
  if (sizeof out_bytes - out_left != 4) return kUnmapped;
  return static_cast<char32_t>(out_bytes[0]) | static_cast<char32_t>(out_bytes[1]) << 8 |
         static_cast<char32_t>(out_bytes[2]) << 16 | static_cast<char32_t>(out_bytes[3]) << 24;
}

std::array<char32_t, 256> build_table(const char* iconv_name) {
  std::array<char32_t, 256> table{};
  table.fill(kUnmapped);
  for (std::size_t b = 0; b < 0x80; ++b) table[b] = static_cast<char32_t>(b);
  const iconv_t cd = ::iconv_open("UTF-32LE", iconv_name);
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    for (std::size_t b = 0x80; b < 256; ++b) table[b] = convert_single_byte(cd, static_cast<std::uint8_t>(b));
    ::iconv_close(cd);
  }
  for (std::size_t b = 0x80; b < 0xA0; ++b) {
    if (table[b] == kUnmapped) table[b] = static_cast<char32_t>(b);
  }
  return table;
}

const std::array<char32_t, 256>* single_byte_table(std::size_t row) {
  // Built once per label, on first use; function-local statics are initialised once even
  // when several threads ask at the same time.
  static const std::vector<std::array<char32_t, 256>> tables = [] {
    std::vector<std::array<char32_t, 256>> all(kLabelCount);
    for (std::size_t i = 0; i < kLabelCount; ++i) {
      if (kLabels[i].single_byte) all[i] = build_table(kLabels[i].iconv_name);
    }
    return all;
  }();
  return &tables[row];
}

}  // namespace

bool iconv_decode_append(void* descriptor, std::span<const std::uint8_t> bytes, std::string& out) {
  const auto cd = static_cast<iconv_t>(descriptor);
  bool replaced = false;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // A double-byte character becomes at most 3 UTF-8 bytes and a four-byte GB18030 one 4;
  // the loop goes on whenever the buffer fills.
  std::string buffer(std::min<std::size_t>(bytes.size() * 2 + 16, std::size_t{1} << 20), '\0');
  std::size_t at = 0;
  while (at < bytes.size()) {
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data() + at));
    std::size_t in_left = bytes.size() - at;
    char* outp = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t rc = ::iconv(cd, &in, &in_left, &outp, &out_left);
    const int err = errno;
    out.append(buffer.data(), buffer.size() - out_left);
    const std::size_t before = at;
    at = bytes.size() - in_left;
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (err == E2BIG && (at > before || out_left < buffer.size())) continue;
    // A byte that starts no character, or a sequence cut off by the end: one replacement
    // character, and decoding goes on with the next byte.
    append_utf8(out, kReplacement);
    replaced = true;
    ++at;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return replaced;
}

struct LegacyTextDecoder::Converter {
  iconv_t cd;
  explicit Converter(iconv_t c) : cd(c) {}
  ~Converter() { ::iconv_close(cd); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
};

std::optional<LegacyTextDecoder> LegacyTextDecoder::open(std::string_view label) {
  for (std::size_t i = 0; i < kLabelCount; ++i) {
    if (kLabels[i].label != label) continue;
    LegacyTextDecoder decoder;
    if (kLabels[i].single_byte) {
      decoder.table_ = single_byte_table(i);
      return decoder;
    }
    const iconv_t cd = ::iconv_open("UTF-8", kLabels[i].iconv_name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    decoder.converter_ = std::make_shared<Converter>(cd);
    return decoder;
  }
  return std::nullopt;
}

bool LegacyTextDecoder::decode_append(std::span<const std::uint8_t> bytes, std::string& out) const {
  bool replaced = false;
  if (table_ != nullptr) {
    for (const std::uint8_t b : bytes) {
      if (b < 0x80) {
        out.push_back(static_cast<char>(b));
        continue;
      }
      const char32_t c = (*table_)[b];
      if (c == kUnmapped) {
        append_utf8(out, kReplacement);
        replaced = true;
      } else {
        append_utf8(out, c);
      }
    }
    return replaced;
  }
  return iconv_decode_append(converter_->cd, bytes, out);
}

namespace {

// A label iconv may be asked for: letters, digits and "-_.:", at most 40 bytes.
bool is_plain_charset_label(std::string_view label) {
  if (label.empty() || label.size() > 40) return false;
  for (const char c : label) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.' && c != ':') return false;
  }
  return true;
}

struct IconvCloser {
  void operator()(void* d) const { iconv_close(static_cast<iconv_t>(d)); }
};

}  // namespace

std::string decode_charset(std::string_view bytes, std::string_view charset, bool* replaced) {
  const std::string label = ascii_lower(trim_ascii_white_space(charset));
  bool bad = false;
  std::string out;
  const auto as_utf8 = [&] {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    bad = true;
    return utf8_lossy(bytes);
  };
  if (label.empty() || label == "utf-8" || label == "utf8" || label == "us-ascii" || label == "ascii" ||
      label == "unknown-8bit" || label == "x-unknown") {
    if (label.starts_with("utf") || is_valid_utf8(bytes)) {
      out = as_utf8();
    } else if (auto d = LegacyTextDecoder::open("windows-1252")) {
      d->decode_append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, out);
    } else {
      out = as_utf8();
    }
  } else {
    // The web reads Latin-1 as Windows-1252.
    const std::string_view web =
        label == "iso-8859-1" || label == "latin1" || label == "iso8859-1" || label == "iso_8859-1" || label == "cp1252"
            ? std::string_view("windows-1252")
            : std::string_view(label);
    const std::span<const std::uint8_t> data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    if (auto d = LegacyTextDecoder::open(web)) {
      bad = d->decode_append(data, out);
    } else if (is_plain_charset_label(label)) {
      const iconv_t cd = iconv_open("UTF-8", label.c_str());
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        const std::unique_ptr<void, IconvCloser> owner(cd);
        bad = iconv_decode_append(cd, data, out);
        if (!is_valid_utf8(out)) out = utf8_lossy(out);
      } else {
        out = as_utf8();
      }
    } else {
      out = as_utf8();
    }
  }
  if (replaced != nullptr) *replaced = *replaced || bad;
  return out;
}

}  // namespace lq
