// The "json" format: JSON text that no vocabulary claims, listed value by value. The text is
// read in streaming form, so members keep their document order and a repeated name is shown
// at each occurrence; no tree is built. Each value with no children gives one line "path
// (kind): value". The text is read twice: once to test it whole and count its lines and
// warnings (every page shows them), then again to lay each line out as it is made, so the
// listing is never held.
#include "json_data/json_data.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "base/json_writer.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "json_data/internal.hpp"
#include "sniff/json_prefix.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kJsonMaxInput = 67108864;
constexpr int kPreviewMaxDepth = 100;
constexpr std::uint64_t kPreviewMaxValues = 200000;
constexpr std::size_t kPreviewMaxString = 2097152;
constexpr std::uint64_t kPreviewMaxText = 33554432;
constexpr std::size_t kPreviewMaxPath = 4096;

void saturating_add(std::uint64_t& counter, std::uint64_t by) {
  counter = counter > UINT64_MAX - by ? UINT64_MAX : counter + by;
}

// Where the walk's lines go: kept (the preview of a sequence record), only counted, or laid
// out at once.
enum class LineUse { Keep, Count, Lay };

// The walk's state: one path per open depth (paths_[d] is the path of the value at depth d),
// the lines kept or laid out so far and the counters of the budgets and warnings.
class PreviewWalk final : public JsonEventHandler {
 public:
  PreviewWalk(const ConvertOptions* options, LineUse use, ListingStream* listing = nullptr)
      : use_(use), listing_(listing) {
    paths_.emplace_back("$");
    if (options != nullptr) {
      max_values_ = preview_cap(kPreviewMaxValues, *options);
      max_text_ = preview_cap(kPreviewMaxText, *options);
      raise_ = kRaiseXmlEvents;
    }
  }

  bool value_start(int depth) override {
    depth_ = depth;
    if (depth > kPreviewMaxDepth) return stop("JSON nesting exceeds 100 levels");
    saturating_add(values_, 1);
    if (values_ > max_values_) {
      return stop("JSON contains more than " + std::to_string(max_values_) + " values" + std::string(raise_));
    }
    return true;
  }

  bool scalar(const JsonValue& value) override {
    switch (value.kind) {
      case JsonValue::Kind::Null: return push_line("null", "null");
      case JsonValue::Kind::Boolean: return push_line("boolean", value.boolean ? "true" : "false");
      default: break;
    }
    // An integer past the 64-bit forms, and -0, are shown with the file's own digits.
    if (!value.string.empty()) return push_line("number", value.string);
    char digits[24];
    std::to_chars_result end{};
    switch (value.number_kind) {
      case JsonValue::NumberKind::Unsigned:
        end = std::to_chars(digits, digits + sizeof digits, value.unsigned_number);
        break;
      case JsonValue::NumberKind::Signed:
        end = std::to_chars(digits, digits + sizeof digits, value.signed_number);
        break;
      case JsonValue::NumberKind::Float:
        saturating_add(float_numbers_, 1);
        number_.clear();
        json_data::append_plain_shortest(number_, value.float_number);
        return push_line("number", number_);
    }
    return push_line("number", std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
  }

  bool string(std::string& text) override {
    if (text.size() > kPreviewMaxString) return stop("JSON string exceeds 2097152 bytes");
    // Printable ASCII without quotation marks or backslashes is shown as it is, quoted; the
    // rest is escaped as JSON writes it.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; })) {
      return push_line("string", text, true);
    }
    quoted_.clear();
    append_shown_string(quoted_, text);
    return push_line("string", quoted_);
  }

  bool element(int depth, std::size_t index) override {
    std::string& path = path_at(depth + 1);
    path = paths_[static_cast<std::size_t>(depth)];
    char digits[24];
    digits[0] = '[';
    char* end = std::to_chars(digits + 1, digits + sizeof digits - 1, index).ptr;
    *end++ = ']';
    path.append(digits, static_cast<std::size_t>(end - digits));
    return true;
  }

  bool member_name(int depth, std::string& name) override {
    if (name.size() > kPreviewMaxString) return stop("JSON object key exceeds 2097152 bytes");
    std::string& path = path_at(depth + 1);
    path = paths_[static_cast<std::size_t>(depth)];
    if (is_plain_path_key(name)) {
      path += '.';
      path += name;
    } else {
      path += '[';
      append_json_string(path, name);
      path += ']';
    }
    if (path.size() > kPreviewMaxPath) {
      saturating_add(truncated_paths_, 1);
      path.resize(utf8_prefix_length(path, kPreviewMaxPath));
    }
    return true;
  }

  bool array_end(int depth, std::size_t count) override {
    depth_ = depth;
    return count != 0 || push_line("array", "[]");
  }
  bool object_end(int depth, std::size_t count) override {
    depth_ = depth;
    return count != 0 || push_line("object", "{}");
  }

  const std::optional<std::string>& limit_message() const { return limit_message_; }
  // The listing's failure that stopped the walk, if any.
  const std::optional<ConvertError>& listing_failure() const { return listing_failure_; }
  std::uint64_t line_count() const { return line_count_; }

  Warnings warnings() const {
    Warnings out;
    if (truncated_paths_ != 0) {
      out.push_back(std::to_string(truncated_paths_) + " JSON field path(s) were truncated to 4096 bytes for display");
    }
    if (float_numbers_ != 0) {
      out.push_back(std::to_string(float_numbers_) +
                    " JSON decimal/exponent number(s) were normalized for display; original number "
                    "spelling is not retained");
    }
    return out;
  }

  JsonPreview finish() && {
    JsonPreview out;
    out.blocks.reserve(lines_.size() + 1);
    out.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"JSON data", 1}});
    for (std::string& line : lines_)
      out.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(line), true}});
    out.warnings = warnings();
    return out;
  }

 private:
  bool stop(std::string message) {
    limit_message_ = std::move(message);
    return false;
  }

  std::string& path_at(int depth) {
    const auto d = static_cast<std::size_t>(depth);
    if (paths_.size() <= d) paths_.resize(d + 1);
    return paths_[d];
  }

  // The line "path (kind): value", the value between quotation marks when `quoted`.
  bool push_line(std::string_view kind, std::string_view value, bool quoted = false) {
    const std::string& path = paths_[static_cast<std::size_t>(depth_)];
    const std::size_t size = path.size() + kind.size() + value.size() + 5 + (quoted ? 2 : 0);
    std::uint64_t total = text_bytes_;
    saturating_add(total, size);
    if (total > max_text_) {
      return stop("JSON preview text exceeds " + std::to_string(max_text_) + " bytes" + std::string(raise_));
    }
    text_bytes_ = total;
    ++line_count_;
    if (use_ == LineUse::Count) return true;
    std::string line;
    line.reserve(size);
    line += path;
    line += " (";
    line += kind;
    line += "): ";
    if (quoted) line += '"';
    line += value;
    if (quoted) line += '"';
    if (use_ == LineUse::Keep) {
      lines_.push_back(std::move(line));
      return true;
    }
    Status laid = listing_->add(DocumentBlock{DocumentBlock::Paragraph{std::move(line), true}});
    if (!laid) {
      listing_failure_ = std::move(laid).error();
      return false;
    }
    return true;
  }

  LineUse use_;
  ListingStream* listing_;
  std::optional<ConvertError> listing_failure_;
  std::uint64_t line_count_ = 0;
  std::uint64_t max_values_ = kPreviewMaxValues;
  std::uint64_t max_text_ = kPreviewMaxText;
  std::string_view raise_;
  std::vector<std::string> paths_;
  std::vector<std::string> lines_;
  std::string quoted_;
  std::string number_;
  std::optional<std::string> limit_message_;
  int depth_ = 0;
  std::uint64_t values_ = 0;
  std::uint64_t text_bytes_ = 0;
  std::uint64_t truncated_paths_ = 0;
  std::uint64_t float_numbers_ = 0;
};

// The walk's refusal of a text it could not read whole.
ConvertError walk_error(const JsonEventResult& result, const PreviewWalk& walk) {
  if (result.stopped && walk.listing_failure()) return *walk.listing_failure();
  if (result.stopped && walk.limit_message()) return ConvertError::limit(*walk.limit_message());
  if (result.error.starts_with("trailing characters")) {
    return ConvertError::invalid("invalid trailing JSON data: " + result.error);
  }
  return ConvertError::invalid("invalid JSON input: " + result.error);
}

}  // namespace

bool sniff_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  // '[' and '{' also open INI sections ("[Unit]") and shell blocks: the text must read as
  // JSON up to the end of the head.
  return (h.rest_starts_with('[') || h.rest_starts_with('{')) && is_json_text_prefix(h.rest());
}

Result<JsonPreview> build_json_preview(std::string_view text, const ConvertOptions* options) {
  PreviewWalk walk(options, LineUse::Keep);
  const JsonEventResult result = parse_json_events(text, walk);
  if (!result.ok) return walk_error(result, walk);
  return std::move(walk).finish();
}

ConvertResult convert_json(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_under_option(input_path, options, kJsonMaxInput, "JSON input"));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return convert_json_text(text, options, sink);
}

ConvertResult convert_json_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("JSON input must be UTF-8: " + *fault);
  }
  constexpr std::string_view kWhat = "JSON document";
  PreviewWalk counted(&options, LineUse::Count);
  const JsonEventResult first = parse_json_events(text, counted);
  if (!first.ok) return walk_error(first, counted);
  LQ_TRY(check_listing_page_count(counted.line_count(), options, kWhat));
  Warnings warnings = counted.warnings();
  FormatNotice notice(sink, std::string("json"), std::string("JSON data"), LabelRule::WhenTitleEmpty, std::nullopt,
                      warnings);
  ListingStream listing(notice, options);
  Status laid = listing.add(DocumentBlock{DocumentBlock::Heading{"JSON data", 1}});
  if (laid) {
    PreviewWalk walk(&options, LineUse::Lay, &listing);
    const JsonEventResult second = parse_json_events(text, walk);
    if (!second.ok) laid = walk_error(second, walk);
  }
  if (laid) laid = listing.finish();
  if (!laid) return listing_pages_error(std::move(laid).error(), options, kWhat);
  return warnings;
}

}  // namespace lq
