// The workbook cell reader, globals half: finds the workbook stream in the compound file,
// reads its version, code page and encryption mark, the sheet directory and the shared
// strings. Sheets are read on demand (biff_sheet.cpp).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_cursor.hpp"
#include "compound_file.hpp"
#include "ooxml/xls/internal.hpp"

namespace lq::xls {
namespace {

constexpr std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t kMaxStreamBytes = 67108864;
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kDefaultCodePage = 1252;

ConvertError refused(std::string reason) { return ConvertError::unsupported(std::move(reason)); }
ConvertError malformed(std::string what) { return ConvertError::invalid(std::move(what)); }

// The shared strings as UTF-8, one per declared string.
class StringCollector final : public SharedStringVisitor {
 public:
  explicit StringCollector(std::vector<std::string>& out) : out_(out) {}
  Status begin(std::uint32_t unique_count) override {
    out_.clear();
    // The preflight has bounded the count; the reserve stays small for a crafted header.
    out_.reserve(std::min<std::uint32_t>(unique_count, 1u << 16));
    return ok_status();
  }
  Status string_start(std::uint16_t /*char_count*/) override { return ok_status(); }
  void chars(Bytes bytes, bool wide) override { text_.append_biff8(bytes, wide); }
  void string_end() override { out_.push_back(text_.take()); }

 private:
  std::vector<std::string>& out_;
  Utf16Text text_;
};

}  // namespace

Result<BiffWorkbook> BiffWorkbook::open(Bytes input) {
  if (input.size() < sizeof kCompoundSignature ||
      std::memcmp(input.data(), kCompoundSignature, sizeof kCompoundSignature) != 0) {
    return refused("Cannot detect file format");
  }
  auto file = CompoundFile::open_bytes(input);
  if (!file.ok()) return refused(std::move(file).error().message);
  std::string_view name = "Workbook";
  if (!file->is_stream(name)) name = "Book";
  LQ_ASSIGN_OR_RETURN(const std::optional<CompoundEntry> entry, file->find(name));
  if (!entry || entry->kind != CompoundEntryKind::Stream) return refused("no Workbook stream in the compound file");
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> stream, file->read_stream(*entry, kMaxStreamBytes));
  return open_stream(std::move(stream));
}

Result<BiffWorkbook> BiffWorkbook::open_stream(std::vector<std::uint8_t> stream) {
  BiffWorkbook book;
  book.stream_ = std::move(stream);
  LQ_TRY(book.read_globals());
  return book;
}

Result<std::string> BiffWorkbook::read_string(const std::vector<Bytes>& parts, std::uint64_t at,
                                              bool short_length) const {
  const Bytes body = parts.front();
  const std::uint64_t length_bytes = short_length ? 1 : 2;
  if (at > body.size() || body.size() - at < length_bytes + (biff8_ ? 1 : 0)) {
    return malformed("Excel string header is truncated");
  }
  const std::uint64_t count = short_length ? body[at] : load_u16le(body, at);
  at += length_bytes;
  if (!biff8_) {
    const std::optional<Bytes> chars = bytes_at(body, at, count);
    if (!chars) return malformed("Excel string is truncated");
    return codepage_->decode(*chars);
  }
  const std::uint8_t options = body[at];
  FragmentCursor cursor(parts, static_cast<std::size_t>(at + 1));
  Utf16Text text;
  const auto outcome =
      cursor.chars(count, options, [&text](Bytes bytes, bool wide) { text.append_biff8(bytes, wide); });
  if (outcome != FragmentCursor::CharsOutcome::Ok) return malformed("Excel string is truncated");
  return text.take();
}

Status BiffWorkbook::read_globals() {
  const Bytes stream(stream_);
  LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> first, read_biff_record(stream, 0));
  if (!first || first->record.type != kRecBof || first->record.body.size() < 2) {
    return refused("the Workbook stream does not begin with a BOF record");
  }
  const std::uint16_t version = load_u16le(first->record.body, 0);
  if (version != kBiff8 && version != kBiff5) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(version));
    return refused("BIFF version 0x" + std::string(hex) + " is not supported");
  }
  biff8_ = version == kBiff8;
  std::uint16_t codepage = kDefaultCodePage;
  struct Pending {
    std::vector<Bytes> parts;
    SheetVisibility visibility;
    std::uint64_t offset;
  };
  std::vector<Pending> pending;
  std::uint64_t at = first->next;
  while (true) {
    LQ_ASSIGN_OR_RETURN(const std::optional<RecordAt> read, read_biff_record(stream, at));
    if (!read) return malformed("the workbook globals end without an EOF record");
    LQ_ASSIGN_OR_RETURN(Fragments fragments, collect_continue_fragments(stream, read->record, read->next, nullptr));
    const BiffRecord& record = read->record;
    if (record.type == kRecEof) break;
    switch (record.type) {
      case kRecFilePass: return refused("the workbook is encrypted");
      case kRecCodePage:
        if (record.body.size() >= 2) codepage = load_u16le(record.body, 0);
        break;
      case kRecBoundSheet: {
        if (record.body.size() < 7) return malformed("Excel BoundSheet record is truncated");
        const std::uint8_t state = record.body[4] & 0x03;
        const SheetVisibility visibility = state == 0   ? SheetVisibility::Visible
                                           : state == 1 ? SheetVisibility::Hidden
                                                        : SheetVisibility::VeryHidden;
        pending.push_back({std::move(fragments.parts), visibility, load_u32le(record.body, 0)});
        break;
      }
      case kRecSst:
        if (biff8_) {
          StringCollector collector(shared_strings_);
          LQ_TRY(walk_shared_strings(fragments.parts, collector));
        }
        break;
      default: break;
    }
    at = fragments.next;
  }
  // Names are decoded once the code page is known, wherever its record stood.
  codepage_ = std::make_shared<CodepageDecoder>(biff8_ ? kDefaultCodePage : codepage);
  std::vector<std::uint64_t> starts;
  for (const Pending& p : pending) starts.push_back(p.offset);
  std::sort(starts.begin(), starts.end());
  for (const Pending& p : pending) {
    BiffSheet sheet;
    LQ_ASSIGN_OR_RETURN(sheet.name, read_string(p.parts, 6, true));
    sheet.visibility = p.visibility;
    sheet.offset = p.offset;
    const auto after = std::upper_bound(starts.begin(), starts.end(), p.offset);
    sheet.end = after == starts.end() ? stream.size() : *after;
    sheets_.push_back(std::move(sheet));
  }
  return ok_status();
}

}  // namespace lq::xls
