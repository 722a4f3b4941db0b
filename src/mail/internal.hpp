// Private helpers of the mail, e-book, calendar and web-archive readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/json_reader.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"
#include "mail/mime.hpp"
#include "zip/opc_package.hpp"

namespace lq::mail {

// ---- shared input reading ------------------------------------------------------------

// The whole file when it holds at most `cap` bytes (never reading more than cap + 1), else
// LimitExceeded "{label} input exceeds maximum limit of {cap} bytes". Io errors as read.
Result<std::string> read_capped_input(const Path& path, std::uint64_t cap, std::string_view label);

// ---- text helpers --------------------------------------------------------------------

// Tab and LF kept, CR (alone or before LF) becomes one LF, other C0 and C1 controls and
// U+007F dropped.
std::string sanitize_mail_text(std::string_view text);
// Each CR becomes LF; tab and LF kept; U+0000 to U+001F and U+007F to U+009F dropped.
std::string strip_control_chars(std::string_view text);
// The vCard and iCalendar TEXT escapes decoded (\, \; \n \N \\).
std::string unescape_text_value(std::string_view text);
// Trimmed, then every leading "<" and every trailing ">" removed.
std::string normalize_content_id(std::string_view id);
// Cut at every "\n\n"; each piece trimmed; non-blank pieces become paragraphs.
std::vector<DocumentBlock> split_text_paragraphs(std::string_view text);
// The text cut at the given length on a character boundary with "…" appended when longer.
std::string truncate_mail_text(std::string_view text, std::size_t max_bytes);
// For each charset label of the message's parts that no decoder knows, once:
// "{what} character set '{label}' is unknown; its text was read as UTF-8" (or "as
// Windows-1252"), added to `notices` when not there yet.
void add_unknown_charset_notices(const mime::MimeMessage& message, std::string_view what,
                                 std::vector<std::string>& notices);

// ---- plain and flowed text -----------------------------------------------------------

void plain_text_paragraphs(std::vector<DocumentBlock>& blocks, std::string_view text);
// A plain body that is not flowed, kept as written: one monospace block per paragraph
// (paragraphs end at blank lines) with its line breaks, indentation and runs of spaces;
// lines longer than the page are wrapped at the page edge only.
void plain_text_as_written(std::vector<DocumentBlock>& blocks, std::string_view text);
void unwrap_flowed_text(std::vector<DocumentBlock>& blocks, std::string_view text, bool delete_spaces);

// ---- inline images -------------------------------------------------------------------

enum class MimeImageMode : std::uint8_t { Email, Mhtml };

// The running totals of a message's drawn images (pixels, image bytes, data-URI bytes).
struct MimeImageBudget {
  std::uint64_t pixels = 0;
  std::uint64_t bytes = 0;
  std::uint64_t uri = 0;
};

enum class MimeImageRefusal : std::uint8_t { None, Type, Size, Signature, Malformed, Pixels, Bytes };

struct PreparedMimeImage {
  EmbeddedImage image;
  std::uint64_t pixels = 0;
  MimeImageRefusal refusal = MimeImageRefusal::None;
  // Said when the image is drawn: a JPEG that did not decode in full, encoded again.
  std::optional<std::string> notice;
};

// A PNG or JPEG part checked for its type, signature, size and pixels against the budget
// so far, and encoded as a data URI; or why it is refused.
PreparedMimeImage prepare_mime_image(const mime::MimePart& part, const MimeImageBudget& budget);
// Adds a prepared image to the budget; false (nothing added) when its data URI would pass
// the total.
bool charge_mime_image(const PreparedMimeImage& image, std::uint64_t part_bytes, MimeImageBudget& budget);

struct MimeImageSet {
  std::vector<std::string> warnings;
  MimeImageBudget budget;  // of the images in the map
  std::optional<std::string> base_url;
  std::unordered_map<std::string, EmbeddedImage> images;
  std::unordered_map<std::string, std::uint32_t> label_parts;
  std::uint64_t embedded_parts = 0;
  // The text/css parts, under the labels images take, and their bytes.
  LinkedStyleSheets style_sheets;
  std::uint64_t style_sheet_bytes = 0;
};

MimeImageSet resolve_mime_images(const std::vector<mime::MimePart>& parts, std::uint32_t html_part, MimeImageMode mode);

// The distinct part numbers that the used references name.
std::unordered_set<std::uint32_t> collect_used_part_indices(
    const std::unordered_set<std::string>& references,
    const std::unordered_map<std::string, std::uint32_t>& part_index);

// ---- vCard content lines ------------------------------------------------------------

struct VcardParam {
  std::string name;  // ASCII upper case
  std::string value;
};

struct VcardProperty {
  std::string name;  // ASCII upper case, group removed
  std::vector<VcardParam> params;
  std::string value;  // decoded, still escaped
};

struct VcardCard {
  std::string version;
  std::vector<VcardProperty> properties;
  bool has_unsupported = false;
  bool has_media = false;
};

struct VcardCards {
  std::vector<VcardCard> cards;
  std::vector<std::string> warnings;
};

Result<VcardCards> parse_vcard_cards(std::string_view bytes, std::uint64_t max_pages);
// Components of an escaped structured value, cut at unescaped semicolons, still escaped.
std::vector<std::string> split_structured_value(std::string_view value);
// The text as a double-quoted string with control characters escaped.
std::string quoted_debug_text(std::string_view text);

// ---- calendar content lines ---------------------------------------------------------

struct CalendarProperty {
  std::string name;
  std::string value;
  std::optional<std::string> tzid;
};

struct CalendarComponent {
  std::string name;
  std::vector<CalendarProperty> properties;
  bool has_alarm = false;
  bool has_recurrence = false;
  bool has_attachment = false;
  bool has_unsupported_properties = false;
};

struct ParsedCalendar {
  std::vector<CalendarComponent> components;
  std::optional<std::string> calendar_name;
  std::vector<std::string> warnings;
};

Result<ParsedCalendar> parse_calendar(std::string_view bytes, std::uint64_t max_pages,
                                      std::string_view expected_version);
ConvertResult convert_ical_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink,
                                 std::string_view format_id, std::string_view version);

// ---- web archives ---------------------------------------------------------------------

struct WarcTable {
  std::vector<std::vector<std::string>> rows;  // Type, Target URI, HTTP status, MIME, Date, Length
  std::vector<std::string> versions;           // sorted, distinct
  std::uint64_t skipped = 0;
  std::uint64_t masked = 0;
};

Result<WarcTable> read_warc_records(std::string_view bytes);
ConvertResult convert_warc_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

struct WaczPages {
  std::vector<std::vector<std::string>> rows;  // Page, URL, Status / MIME, Title / time
  std::uint64_t pages = 0;
  std::uint64_t masked = 0;
  std::optional<std::string> list_title;  // the title of the list's header line
  bool header = false;                    // the list began with its header line
};

// The page list of a WACZ package, one JSON object per line: a row per page line, the page
// count and the number of masked URL values. A first object with "format" and no URL is
// the list's header, not a page; its title is kept. Blank lines are skipped but counted in
// the line numbers of the messages.
Result<WaczPages> parse_wacz_pages(std::string_view bytes);
// The manifest resources whose "path" ends in ".warc" in any letter case.
std::uint64_t count_warc_resources(const std::vector<JsonValue>& resources);
// The converter over the package's bytes, after the input was read under its cap.
ConvertResult convert_wacz_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

// ---- S/MIME ---------------------------------------------------------------------------

// The encapsulated content of a DER or BER ContentInfo of type signed-data (the MIME entity
// an opaque-signed message carries); nothing when the bytes are no such structure or hold
// no content. The signature is not verified.
std::optional<std::string> smime_signed_content(std::string_view der);

// ---- the mail message renderer -------------------------------------------------------

inline constexpr std::uint64_t kMaxMailLines = 1000000;
inline constexpr std::uint64_t kMaxMailLineBytes = 1048576;
inline constexpr std::uint64_t kMaxMailHeaderFields = 100000;
inline constexpr std::uint64_t kMaxMailParts = 20000;
inline constexpr std::uint64_t kMaxMailBodyBytes = 33554432;
inline constexpr std::uint64_t kMaxMailNormalizedHtml = 67108864;
// The refusal of a message without any header field.
inline constexpr std::string_view kNoParseableHeaders = "mail message contains no parseable message headers";

Status check_mail_limits(std::string_view bytes);

struct MailRenderResult {
  std::vector<std::string> warnings;
  std::uint64_t pages_emitted = 0;
};

Result<MailRenderResult> render_mail_message(std::string_view bytes, const ConvertOptions& options,
                                             std::string_view format_id, std::uint64_t page_offset, PageSink& sink);

// The page-sink wrapper of the multi-document readers: adds the offset to each page number
// (saturating), sets the format id, fills an empty title, adds the warnings in order, and
// counts the pages the inner sink accepts. With `describe` it also sets the description.
class CountingPageWrapper final : public PageSink {
 public:
  CountingPageWrapper(PageSink& inner, std::string format_id, std::optional<std::string> title,
                      const std::vector<std::string>& warnings, std::uint64_t offset)
      : inner_(inner),
        format_id_(std::move(format_id)),
        title_(std::move(title)),
        warnings_(warnings),
        offset_(offset) {}
  Status emit_page(Page page) override;
  std::uint64_t accepted() const { return accepted_; }

 private:
  PageSink& inner_;
  std::string format_id_;
  std::optional<std::string> title_;
  const std::vector<std::string>& warnings_;
  std::uint64_t offset_;
  std::uint64_t accepted_ = 0;
};

// The converters of the byte-level entries, after their file was read under its cap.
ConvertResult convert_msg_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mbox_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_vcard_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_epub_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mobi_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_feed_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mhtml_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

// The options with max_pages lowered by the pages already emitted (never below 0).
ConvertOptions remaining_page_options(const ConvertOptions& options, std::uint64_t emitted);

}  // namespace lq::mail
