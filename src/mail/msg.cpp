// The "msg" format (Outlook items): its content sniffer and its converter entry. Only the
// subject, sender, recipient lists and the two bodies are read; attachments, embedded
// messages and transport headers are counted or noted, never opened.
#include "mail/mail.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/ascii.hpp"
#include "base/legacy_text.hpp"
#include "base/text_utf8.hpp"
#include "input/compound_check.hpp"
#include "input/compound_file.hpp"
#include "mail/internal.hpp"
#include "zip/opc_package.hpp"

namespace lq {

// A compound file of 512 bytes to 64 MiB with the property stream of an Outlook item at its
// root. The signature is checked on the head first and the container is then read on
// demand, so a large file that is no compound file costs one head read.
bool sniff_msg(const DetectInput& input) {
  // Same value as kMaxMsgInput below, so the sniffer does not claim a file that convert_msg would
  // turn away for its size.
  constexpr std::uint64_t kMaxMsgBytes = 67108864;
  const std::optional<std::uint64_t> size = input.size();
  // An input whose size is unknown is rejected here as well, not only one that is too small or too
  // large.
  if (!size || *size < 512 || *size > kMaxMsgBytes) return false;
  const Result<std::vector<std::uint8_t>> head = input.head();
  // The length test has to come before the loop, which indexes the head up to the length of the
  // signature without checking again.
  if (!head.ok() || head->size() < sizeof kCompoundFileSignature) return false;
  for (std::size_t i = 0; i < sizeof kCompoundFileSignature; ++i) {
    if ((*head)[i] != kCompoundFileSignature[i]) return false;
  }
  const Result<CompoundFile> file = input.compound_file();
  // The container is opened only after the cheap tests have passed. Failing to open it means "not
  // this format" and is not reported as an error.
  return file.ok() && file->container_size() <= kMaxMsgBytes && file->exists("/__properties_version1.0");
}

namespace {

// The 64 MiB ceiling for a file on disk. convert_msg takes the smaller of this and the caller's
// limit, so options can lower it but never raise it.
constexpr std::uint64_t kMaxMsgInput = 67108864;
// At 16 bytes an entry after a 32-byte header, 1 MiB leaves room for 65534 properties.
constexpr std::uint64_t kMaxMsgPropertyStream = 1048576;
// The cap for one string or HTML stream. It equals the budget for all streams together, so two
// bodies of 10 MiB each pass this cap but fail on the sum.
constexpr std::uint64_t kMaxMsgStringStream = 16777216;
constexpr std::uint64_t kMaxMsgTextBudget = 16777216;
constexpr std::string_view kPropertyStream = "/__properties_version1.0";

// What the fixed-size property stream tells the converter. An empty field means the property was
// absent, which is not the same as a property stored with the value 0.
struct MsgCodePages {
  std::optional<std::uint32_t> message;
  std::optional<std::uint32_t> internet;
  // FILETIME values (100 ns since 1601-01-01 UTC) of PR_CLIENT_SUBMIT_TIME (0x0039) and
  // PR_MESSAGE_DELIVERY_TIME (0x0E06).
  std::optional<std::uint64_t> submit_time;
  std::optional<std::uint64_t> delivery_time;
};

// Reads the item's properties and keeps the running total of bytes read. It holds references to
// the container and to the warning list, so both must outlive it. One reader has to serve the
// whole message, since a second one would start with a fresh budget.
struct MsgReader {
  const CompoundFile& file;
  std::uint64_t budget = 0;
  std::vector<std::string>& warnings;

  // Gives three kinds of result: an empty optional when the path is missing or is not a stream,
  // the bytes when it could be read, and an error otherwise. Callers rely on the empty case to try
  // another property or to leave a row out.
  Result<std::optional<std::vector<std::uint8_t>>> read_msg_stream(const std::string& path, std::uint64_t cap) {
    LQ_ASSIGN_OR_RETURN(const std::optional<CompoundEntry> entry, file.find(path));
    if (!entry) return std::optional<std::vector<std::uint8_t>>();
    if (entry->kind != CompoundEntryKind::Stream) return std::optional<std::vector<std::uint8_t>>();
    // Asking for one byte more than the cap lets the size test below tell a stream of exactly cap
    // bytes from a longer one.
    auto bytes = file.read_stream(*entry, cap + 1);
    if (!bytes.ok()) {
      // An I/O failure keeps its own kind, so it is not mistaken for a malformed message. Other
      // failures are reported as invalid input with the original text appended.
      if (bytes.error().kind == ErrorKind::Io) return std::move(bytes).error();
      return ConvertError::invalid("cannot read Outlook MSG stream: " + bytes.error().message);
    }
    if (bytes->size() > cap) {
      return ConvertError::limit("Outlook MSG property stream exceeds " + std::to_string(cap) + " bytes");
    }
    // Every successful read is charged, including the property stream and the names and MIME tags
    // of attachments. Many small strings can therefore exhaust the budget just as one large body
    // can.
    budget += bytes->size();
    if (budget > kMaxMsgTextBudget) {
      return ConvertError::limit("Outlook MSG text properties exceed " + std::to_string(kMaxMsgTextBudget) + " bytes");
    }
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
  }

  // Collects the two code pages and the two times in one pass over the property stream. It has to
  // run before the string properties are read, because their 8-bit form cannot be decoded without
  // a code page.
  Result<MsgCodePages> read_msg_code_pages() {
    LQ_ASSIGN_OR_RETURN(const std::optional<std::vector<std::uint8_t>> bytes,
                        read_msg_stream(std::string(kPropertyStream), kMaxMsgPropertyStream));
    MsgCodePages pages;
    if (!bytes) return pages;
    // The root stream is a 32-byte header followed by 16-byte entries. As 32 is itself a multiple
    // of 16, one remainder test covers the whole length, and a stream of exactly 32 bytes is valid
    // and holds no properties.
    if (bytes->size() < 32 || bytes->size() % 16 != 0) {
      return ConvertError::invalid("Outlook MSG property stream has an invalid length");
    }
    // Each entry holds the type at offset 0, the property id at offset 2 and the value at offset
    // 8, all little-endian.
    for (std::size_t at = 32; at + 16 <= bytes->size(); at += 16) {
      // Reads two bytes of the current entry, low byte first. The bytes 03 00 FD 3F give type
      // 0x0003 at offset 0 and id 0x3FFD at offset 2.
      const auto u16 = [&](std::size_t o) {
        return static_cast<std::uint16_t>((*bytes)[at + o] | ((*bytes)[at + o + 1] << 8));
      };
      if (u16(0) == 0x0040) {  // PT_SYSTIME: a 64-bit FILETIME in the value field
        std::uint64_t time = 0;
        // Runs from the highest byte down because the value is stored low byte first: 01 02
        // followed by six zero bytes gives 0x0201.
        for (int b = 7; b >= 0; --b) time = (time << 8) | (*bytes)[at + 8 + static_cast<std::size_t>(b)];
        // When an id occurs twice, the later entry replaces the earlier one. The same holds for
        // the code pages below.
        if (u16(2) == 0x0039) pages.submit_time = time;
        if (u16(2) == 0x0E06) pages.delivery_time = time;
        continue;
      }
      // Only 32-bit integers are of interest from here on. The type is tested before the id, so an
      // entry with a known id but another type is ignored.
      if (u16(0) != 0x0003) continue;
      const std::uint32_t value =
          static_cast<std::uint32_t>((*bytes)[at + 8]) | (static_cast<std::uint32_t>((*bytes)[at + 9]) << 8) |
          (static_cast<std::uint32_t>((*bytes)[at + 10]) << 16) | (static_cast<std::uint32_t>((*bytes)[at + 11]) << 24);
      if (u16(2) == 0x3FFD) pages.message = value;
      if (u16(2) == 0x3FDE) pages.internet = value;
    }
    return pages;
  }

  // Looks for the UTF-16 stream first and for the 8-bit one only if the first is absent. For id
  // 0037 at the root the paths are "/__substg1.0_0037001F" and then "/__substg1.0_0037001E"; a
  // storage path is put in front for an attachment. A Unicode stream that is present but empty
  // still wins and gives an empty string, while an empty optional means that neither stream
  // exists.
  Result<std::optional<std::string>> read_msg_string_property(std::string_view id,
                                                              std::optional<std::uint32_t> code_page,
                                                              std::string_view storage = "") {
    const std::string base = std::string(storage) + "/__substg1.0_" + std::string(id);
    LQ_ASSIGN_OR_RETURN(std::optional<std::vector<std::uint8_t>> unicode,
                        read_msg_stream(base + "001F", kMaxMsgStringStream));
    std::string text;
    if (unicode) {
      // UTF-16 needs whole pairs of bytes. The decoder below would silently drop a last odd byte,
      // so the damage is reported here instead.
      if (unicode->size() % 2 != 0) {
        return ConvertError::invalid("Outlook Unicode property " + std::string(id) + " has an odd byte length");
      }
      text = msg_decode_utf16le(*unicode);
    } else {
      LQ_ASSIGN_OR_RETURN(std::optional<std::vector<std::uint8_t>> ansi,
                          read_msg_stream(base + "001E", kMaxMsgStringStream));
      if (!ansi) return std::optional<std::string>();
      std::optional<LegacyTextDecoder> decoder;
      if (const std::optional<std::string> label = code_page ? encoding_for_code_page(*code_page) : std::nullopt) {
        // UTF-8 does not go through LegacyTextDecoder. Invalid bytes are noted first, because
        // utf8_lossy returns only the repaired text.
        if (*label == "utf-8") {
          const std::string_view raw(reinterpret_cast<const char*>(ansi->data()), ansi->size());
          if (!is_valid_utf8(raw)) {
            add_warning_to_list(warnings,
                                "Outlook ANSI text contained invalid byte sequences for its declared code page");
          }
          return std::optional<std::string>(msg_clean_text(utf8_lossy(raw)));
        }
        decoder = LegacyTextDecoder::open(*label);
      }
      // Reached in three cases: no code page was declared, encoding_for_code_page does not know
      // it, or no decoder could be opened for its label. All three give the same warning and the
      // same fallback.
      if (!decoder) {
        add_warning_to_list(
            warnings, "Outlook ANSI text used a missing or unsupported code page; Windows-1252 fallback was used");
        decoder = LegacyTextDecoder::open("windows-1252");
      }
      // The text is appended even when the decoder reports bad bytes, so a damaged property costs
      // a warning and not the whole message.
      if (decoder && decoder->decode_append(*ansi, text)) {
        add_warning_to_list(warnings, "Outlook ANSI text contained invalid byte sequences for its declared code page");
      }
    }
    return std::optional<std::string>(msg_clean_text(text));
  }

  // The HTML body is a binary property (type 0102), so its stream name says nothing about the
  // encoding. The decoders are tried in this order: declared UTF-8, a declared legacy code page,
  // undeclared bytes that happen to be valid UTF-8, and last Windows-1252. Unlike the string
  // properties, the result is not passed through msg_clean_text.
  Result<std::optional<std::string>> read_msg_html_body(std::optional<std::uint32_t> internet) {
    LQ_ASSIGN_OR_RETURN(std::optional<std::vector<std::uint8_t>> bytes,
                        read_msg_stream("/__substg1.0_10130102", kMaxMsgStringStream));
    if (!bytes) return std::optional<std::string>();
    std::span<const std::uint8_t> data(*bytes);
    // The byte order mark is dropped before a decoder is chosen, so that it does not turn into
    // text at the start of the body.
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) data = data.subspan(3);
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    const std::optional<std::string> label = internet ? encoding_for_code_page(*internet) : std::nullopt;
    std::string text;
    bool replaced = false;
    if (label && *label == "utf-8") {
      replaced = !is_valid_utf8(raw);
      text = utf8_lossy(raw);
    } else if (std::optional<LegacyTextDecoder> decoder = label ? LegacyTextDecoder::open(*label) : std::nullopt) {
      replaced = decoder->decode_append(data, text);
    } else if (is_valid_utf8(raw)) {
      // No usable code page, but the bytes are valid UTF-8, so they are taken as they are and no
      // warning is given.
      text = std::string(raw);
    } else {
      // This warning comes from the choice of fallback alone. The one further down is added as
      // well if Windows-1252 decoding also reports bad bytes.
      add_warning_to_list(warnings,
                          "Outlook HTML body had no supported code page; UTF-8/Windows-1252 fallback was used");
      if (std::optional<LegacyTextDecoder> d = LegacyTextDecoder::open("windows-1252"))
        replaced = d->decode_append(data, text);
    }
    if (replaced) {
      add_warning_to_list(warnings, "Outlook HTML body contained invalid byte sequences for its declared code page");
    }
    return std::optional<std::string>(std::move(text));
  }

  // Turns UTF-16LE into UTF-8, one 16-bit unit at a time, joining surrogate pairs. The reserved
  // size is only a first guess: ASCII needs half of it, while other characters may need three
  // bytes for each two read.
  static std::string msg_decode_utf16le(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char32_t unit = static_cast<char32_t>(bytes[i] | (bytes[i + 1] << 8));
      // The bound on i + 3 makes sure a whole second unit exists before it is read. A high
      // surrogate at the very end falls through to the replacement below.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
        const char32_t low = static_cast<char32_t>(bytes[i + 2] | (bytes[i + 3] << 8));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Example: the units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
          // step of 2 skips the low half, which would otherwise be decoded again as a stray unit.
          append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
      }
      // A surrogate without its partner becomes U+FFFD, since it has no valid UTF-8 form. Only
      // this one unit is used up, so the unit after it is still decoded normally.
      if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
      append_utf8(out, unit);
    }
    return out;
  }

  // CR becomes LF; tab and LF stay; other controls go.
  static std::string msg_clean_text(std::string_view text) { return mail::strip_control_chars(text); }

  // Maps a Windows code page number to an encoding label, for example 1251 to "windows-1251".
  // Every number outside this table gives nothing, which sends the callers to their fallback, so a
  // new entry here changes which messages get a fallback warning.
  static std::optional<std::string> encoding_for_code_page(std::uint32_t cp) {
    if (cp == 874) return "windows-874";
    if (cp >= 1250 && cp <= 1258) return "windows-" + std::to_string(cp);
    if (cp == 932) return "shift_jis";
    if (cp == 936) return "gbk";
    if (cp == 949) return "euc-kr";
    if (cp == 950) return "big5";
    if (cp == 65001) return "utf-8";
    return std::nullopt;
  }
};

// Gives "name <address>" when both are present and differ, otherwise whichever one is not blank,
// and nothing when both are blank. The comparison ignores ASCII case, so an address repeated in
// other letter case still counts as the same.
std::optional<std::string> msg_sender_text(const std::optional<std::string>& name,
                                           const std::optional<std::string>& address) {
  const std::string_view n = name ? trim_unicode_white_space(*name) : std::string_view();
  const std::string_view a = address ? trim_unicode_white_space(*address) : std::string_view();
  // A name that only repeats the address is shown once.
  if (!n.empty() && !a.empty() && !equals_ascii_ci(n, a)) return std::string(n) + " <" + std::string(a) + ">";
  if (!a.empty()) return std::string(a);
  if (!n.empty()) return std::string(n);
  return std::nullopt;
}

// An absent or blank value adds no row, so callers can pass each property on without testing it
// first.
void push_msg_header_row(std::vector<DocumentBlock>& blocks, std::string_view label,
                         const std::optional<std::string>& value) {
  if (!value) return;
  const std::string_view t = trim_unicode_white_space(*value);
  if (!t.empty()) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(label) + ": " + std::string(t)}});
}

// Pieces between blank lines, each with its lines joined by single spaces.
void msg_body_paragraphs(std::vector<DocumentBlock>& blocks, std::string_view text) {
  mail::plain_text_paragraphs(blocks, text);
}

// A FILETIME as the EML page shows dates, in UTC ("2018-03-23T16:06:29Z"); nothing for 0
// or a time past the year 9999.
std::optional<std::string> msg_filetime_text(std::uint64_t filetime) {
  constexpr std::uint64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kDaysFrom1601To1970 = 134774;
  const std::uint64_t seconds = filetime / kTicksPerSecond;
  // Days are counted from 1601 and then shifted to the 1970 epoch that sys_days uses. For the date
  // in the comment above, 152387 - 134774 = 17613 days after 1970-01-01. The subtraction is done
  // on a signed type because dates before 1970 give a negative count.
  const auto days = static_cast<std::int64_t>(seconds / 86400) - kDaysFrom1601To1970;
  const std::uint64_t of_day = seconds % 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(date.year());
  if (filetime == 0 || year > 9999) return std::nullopt;
  char text[32];
  // With 57989 seconds into the day this prints 16 hours, 966 % 60 = 6 minutes and 29 seconds.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", year, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<unsigned>(of_day / 3600),
                static_cast<unsigned>(of_day / 60 % 60), static_cast<unsigned>(of_day % 60));
  return std::string(text);
}

// Absent, empty and all-whitespace text count as the same thing, so that each of them leads to the
// next fallback.
bool msg_blank(const std::optional<std::string>& text) { return !text || trim_unicode_white_space(*text).empty(); }

// The attachments directly below the root, one line each: the long file name (else the
// short one, else the display name, else "(unnamed)"), the MIME tag when there is one and
// the declared length of the data stream. Names are shown as text; nothing is opened.
Result<std::vector<std::string>> msg_attachment_lines(const CompoundFile& file, MsgReader& reader,
                                                      std::optional<std::uint32_t> code_page) {
  std::vector<std::string> lines;
  LQ_ASSIGN_OR_RETURN(CompoundWalk walk, file.walk("/"));
  std::vector<std::string> storages;
  while (true) {
    LQ_ASSIGN_OR_RETURN(const std::optional<CompoundEntry> entry, walk.next());
    if (!entry) break;
    if (entry->kind != CompoundEntryKind::Storage || !starts_with_ascii_ci(entry->name, "__attach_version1.0_")) {
      continue;
    }
    // Only the item's own attachments: "/__attach_version1.0_#N", not those of embedded items.
    if (entry->path.find('/', 1) != std::string::npos) continue;
    // Only paths are gathered during the walk; the properties are read in a second pass, after the
    // walk has ended.
    storages.push_back(entry->path);
  }
  for (const std::string& storage : storages) {
    std::optional<std::string> name;
    // The loop stops at the first name that is not blank. If none is found, name holds the result
    // for the last id, which msg_blank catches below.
    for (const std::string_view id : {"3707", "3704", "3001"}) {
      LQ_ASSIGN_OR_RETURN(name, reader.read_msg_string_property(id, code_page, storage));
      if (!msg_blank(name)) break;
    }
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string> mime,
                        reader.read_msg_string_property("370E", code_page, storage));
    std::string line = msg_blank(name) ? std::string("(unnamed)") : collapse_whitespace(*name);
    std::string details;
    if (!msg_blank(mime)) details = collapse_whitespace(*mime);
    // Only the directory entry is looked up, so the size costs no read and nothing is charged to
    // the budget. When the data is missing or is a storage, the line simply has no size.
    LQ_ASSIGN_OR_RETURN(const std::optional<CompoundEntry> data, file.find(storage + "/__substg1.0_37010102"));
    if (data && data->kind == CompoundEntryKind::Stream) {
      if (!details.empty()) details += ", ";
      details += std::to_string(data->length) + (data->length == 1 ? " byte" : " bytes");
    }
    // Possible endings are " (image/png, 2048 bytes)", " (1 byte)" and, with neither detail known,
    // nothing at all.
    if (!details.empty()) line += " (" + details + ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

ConvertResult convert_msg(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxMsgInput);
  LQ_ASSIGN_OR_RETURN(const std::string buffer, mail::read_capped_input(input_path, cap, "Outlook MSG"));
  return mail::convert_msg_bytes({reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()}, options, sink);
}

// Converts a message already in memory. The 64 MiB limit is applied in convert_msg and not here,
// so another caller has to bound the bytes itself. The checks run from cheap to costly before a
// property is read, and on success the collected warnings are the return value.
ConvertResult mail::convert_msg_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                      PageSink& sink) {
  if (bytes.size() < 8 || !std::equal(bytes.begin(), bytes.begin() + 8, std::begin(kCompoundFileSignature))) {
    return ConvertError::invalid("Outlook MSG input is not a Compound File Binary document");
  }
  auto opened = CompoundFile::open_bytes(bytes);
  if (!opened.ok()) return ConvertError::invalid("Outlook MSG compound file is invalid: " + opened.error().message);
  const CompoundFile& file = *opened;
  // The directory check comes before any lookup by path, so a container that fails it is never
  // searched for properties.
  LQ_TRY(check_compound_directory(file, bytes.size(), CompoundMember::OutlookMsg));
  if (!file.exists(kPropertyStream)) {
    return ConvertError::invalid("Compound document does not contain the Outlook message property stream");
  }
  Warnings warnings;
  MsgReader reader{file, 0, warnings};
  LQ_ASSIGN_OR_RETURN(const MsgCodePages pages, reader.read_msg_code_pages());
  // Header fields prefer the message code page and the plain body the internet one, each falling
  // back to the other. With 1252 and 65001 declared, an 8-bit subject is read as Windows-1252 and
  // an 8-bit body as UTF-8. Unicode streams ignore both.
  const std::optional<std::uint32_t> header_cp = pages.message ? pages.message : pages.internet;
  const std::optional<std::uint32_t> body_cp = pages.internet ? pages.internet : pages.message;
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> subject, reader.read_msg_string_property("0037", header_cp));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> sender_name, reader.read_msg_string_property("0C1A", header_cp));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> sender_addr, reader.read_msg_string_property("0C1F", header_cp));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> to, reader.read_msg_string_property("0E04", header_cp));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> cc, reader.read_msg_string_property("0E03", header_cp));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> bcc, reader.read_msg_string_property("0E02", header_cp));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> body, reader.read_msg_string_property("1000", body_cp));
  // The message code page is deliberately not a fallback here: without an internet code page,
  // read_msg_html_body tests the bytes for UTF-8 itself.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> html, reader.read_msg_html_body(pages.internet));

  const std::string title =
      msg_blank(subject) ? std::string("Outlook message") : std::string(trim_unicode_white_space(*subject));
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{title, 1}});
  push_msg_header_row(blocks, "From", msg_sender_text(sender_name, sender_addr));
  push_msg_header_row(blocks, "To", to);
  push_msg_header_row(blocks, "Cc", cc);
  push_msg_header_row(blocks, "Bcc", bcc);
  // The delivery time is used only when the submit time property is absent.
  if (const std::optional<std::uint64_t> time = pages.submit_time ? pages.submit_time : pages.delivery_time) {
    push_msg_header_row(blocks, "Date", msg_filetime_text(*time));
  }
  blocks.push_back(DocumentBlock{DocumentBlock::Rule{}});
  if (!msg_blank(html)) {
    // This test only decides about the warning; the HTML is handed on unchanged.
    if (contains_ascii_ci(*html, "<script") || contains_ascii_ci(*html, "<style")) {
      warnings.emplace_back("active script and style content in Outlook HTML was omitted");
    }
    LQ_ASSIGN_OR_RETURN(HtmlBlocks converted,
                        html_to_blocks(*html, options.max_xml_events, kMaxMsgStringStream, {}, false, std::nullopt));
    for (DocumentBlock& b : converted.blocks) blocks.push_back(std::move(b));
    for (std::string& w : converted.warnings) warnings.push_back(std::move(w));
    // The HTML body wins whenever it is not blank. The plain text was still read by then and has
    // counted against the budget.
    if (!msg_blank(body)) {
      warnings.emplace_back("Outlook plain-text alternative was omitted because an HTML body was present");
    }
  } else if (!msg_blank(body)) {
    msg_body_paragraphs(blocks, *body);
  } else {
    // A message without a body is not an error: the heading, the header rows and any attachments
    // are still rendered.
    warnings.emplace_back("Outlook message has no supported text body");
  }
  const std::uint64_t attachments = count_msg_attachments(file);
  if (attachments > 0) {
    warnings.push_back(std::to_string(attachments) + " Outlook attachment(s), including inline images, were omitted");
    blocks.push_back(
        DocumentBlock{DocumentBlock::Paragraph{"Attachments: " + std::to_string(attachments) + " omitted"}});
    // A failure while reading attachment names, a used-up budget included, ends the whole
    // conversion, although the count is already known.
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string> lines, msg_attachment_lines(file, reader, header_cp));
    for (const std::string& line : lines) blocks.push_back(DocumentBlock{DocumentBlock::ListItem{"\u2022 ", line}});
  }
  // The same property under its three possible types: Unicode, 8-bit and binary. Only its presence
  // is tested.
  if (file.exists("/__substg1.0_007D001F") || file.exists("/__substg1.0_007D001E") ||
      file.exists("/__substg1.0_007D0102")) {
    warnings.emplace_back("Outlook transport headers beyond sender and recipient fields were omitted");
  }
  // Created once the last warning has been added. The 0 is the number of pages already written,
  // where convert_vcard_bytes passes its running total.
  mail::CountingPageWrapper wrapper(sink, "msg", title, warnings, 0);
  LQ_TRY(render_document_blocks(std::move(blocks), wrapper, options));
  return warnings;
}

}  // namespace lq
