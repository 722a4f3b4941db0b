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
    {"windows-1250", "CP1250", true},
    {"windows-1251", "CP1251", true},
    {"windows-1252", "CP1252", true},
    {"windows-1253", "CP1253", true},
    {"windows-1254", "CP1254", true},
    {"windows-1255", "CP1255", true},
    {"windows-1256", "CP1256", true},
    {"windows-1257", "CP1257", true},
    {"windows-1258", "CP1258", true},
    {"windows-874", "CP874", true},
    {"shift_jis", "CP932", false},
    {"gbk", "GB18030", false},
    {"big5", "BIG5-HKSCS", false},
    {"euc-kr", "CP949", false},
    {"iso-8859-2", "ISO-8859-2", true},
    {"iso-8859-3", "ISO-8859-3", true},
    {"iso-8859-4", "ISO-8859-4", true},
    {"iso-8859-5", "ISO-8859-5", true},
    {"iso-8859-6", "ISO-8859-6", true},
    {"iso-8859-7", "ISO-8859-7", true},
    {"iso-8859-8", "ISO-8859-8", true},
    {"iso-8859-10", "ISO-8859-10", true},
    {"iso-8859-13", "ISO-8859-13", true},
    {"iso-8859-14", "ISO-8859-14", true},
    {"iso-8859-15", "ISO-8859-15", true},
    {"iso-8859-16", "ISO-8859-16", true},
    {"koi8-r", "KOI8-R", true},
    {"koi8-u", "KOI8-U", true},
    {"ibm866", "IBM866", true},
    {"macintosh", "MACINTOSH", true},
    {"x-mac-cyrillic", "MAC-CYRILLIC", true},
};
constexpr std::size_t kLabelCount = sizeof kLabels / sizeof kLabels[0];

// Other labels of the encodings above, as the web's encoding standard lists them, and the
// names mail writers use: Latin-1 is read as Windows-1252, as the web reads it, and the
// Korean labels name the unified Hangul code.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"l1", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"iso-8859-9", "windows-1254"},
    {"latin5", "windows-1254"},
    {"iso-8859-11", "windows-874"},
    {"tis-620", "windows-874"},
    {"latin2", "iso-8859-2"},
    {"latin3", "iso-8859-3"},
    {"latin4", "iso-8859-4"},
    {"latin6", "iso-8859-10"},
    {"cp866", "ibm866"},
    {"866", "ibm866"},
    {"mac", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"csmacintosh", "macintosh"},
    {"ks_c_5601-1987", "euc-kr"},
    {"ks_c_5601-1989", "euc-kr"},
    {"ks_c_5601", "euc-kr"},
    {"ksc5601", "euc-kr"},
    {"ksc_5601", "euc-kr"},
    {"windows-949", "euc-kr"},
    {"csksc56011987", "euc-kr"},
    {"iso-ir-149", "euc-kr"},
    {"korean", "euc-kr"},
    {"cseuckr", "euc-kr"},
};

// The web name a lower-cased label stands for: an alias's encoding, "iso-8859-N" for the
// "iso8859-N" and "iso_8859-N" spellings, else the label itself.
std::string web_name(std::string_view label) {
  for (const auto& [alias, name] : kAliases) {
    if (alias == label) return std::string(name);
  }
  for (const std::string_view spelling : {std::string_view("iso8859-"), std::string_view("iso_8859-")}) {
    if (label.starts_with(spelling)) {
      std::string name = "iso-8859-" + std::string(label.substr(spelling.size()));
      for (const auto& [alias, target] : kAliases) {
        if (alias == name) return std::string(target);
      }
      return name;
    }
  }
  return std::string(label);
}

const LabelRow* label_row(std::string_view name) {
  for (const LabelRow& row : kLabels) {
    if (row.label == name) return &row;
  }
  return nullptr;
}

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
  const LabelRow* row = label_row(label);
  if (row == nullptr) return std::nullopt;
  LegacyTextDecoder decoder;
  if (row->single_byte) {
    decoder.table_ = single_byte_table(static_cast<std::size_t>(row - kLabels));
    return decoder;
  }
  const iconv_t cd = ::iconv_open("UTF-8", row->iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  decoder.converter_ = std::make_shared<Converter>(cd);
  return decoder;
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

bool is_single_byte_charset(std::string_view charset) {
  const std::string label = ascii_lower(trim_ascii_white_space(charset));
  if (label == "us-ascii" || label == "ascii") return true;
  const LabelRow* row = label_row(web_name(label));
  return row != nullptr && row->single_byte;
}

CharsetText decode_charset_text(std::string_view bytes, std::string_view charset) {
  const std::string label = ascii_lower(trim_ascii_white_space(charset));
  const std::span<const std::uint8_t> data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  CharsetText out;
  // UTF-8 when the bytes are UTF-8, else Windows-1252: what a label that promises nothing
  // better, or one nothing here reads, is taken to mean.
  const auto utf8_or_windows_1252 = [&] {
    if (is_valid_utf8(bytes)) {
      out.text = std::string(bytes);
      out.read_as_utf8 = true;
    } else if (auto d = LegacyTextDecoder::open("windows-1252")) {
      out.replaced = d->decode_append(data, out.text);
    }
  };
  if (label.empty() || label == "us-ascii" || label == "ascii" || label == "unknown-8bit" || label == "x-unknown") {
    utf8_or_windows_1252();
    return out;
  }
  if (label == "utf-8" || label == "utf8") {
    out.read_as_utf8 = true;
    out.replaced = !is_valid_utf8(bytes);
    out.text = out.replaced ? utf8_lossy(bytes) : std::string(bytes);
    return out;
  }
  if (auto d = LegacyTextDecoder::open(web_name(label))) {
    out.replaced = d->decode_append(data, out.text);
    return out;
  }
  if (is_plain_charset_label(label)) {
    const iconv_t cd = iconv_open("UTF-8", label.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      const std::unique_ptr<void, IconvCloser> owner(cd);
      out.replaced = iconv_decode_append(cd, data, out.text);
      if (!is_valid_utf8(out.text)) out.text = utf8_lossy(out.text);
      return out;
    }
  }
  out.unknown_label = true;
  utf8_or_windows_1252();
  return out;
}

std::string decode_charset(std::string_view bytes, std::string_view charset, bool* replaced) {
  CharsetText decoded = decode_charset_text(bytes, charset);
  if (replaced != nullptr) *replaced = *replaced || decoded.replaced;
  return std::move(decoded.text);
}

}  // namespace lq
