// The bounded YAML loader over libyaml's event parser. libyaml is used for its events only:
// its document loader resolves aliases into shared nodes, which is what lets a small file
// expand into a huge tree, so it is never called. Every budget is checked as the events
// arrive; the size and line checks run before the parser starts.
#include "api_config/yaml_loader.hpp"

#include <yaml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "api_config/summary_helpers.hpp"
#include "base/ascii.hpp"
#include "base/json_writer.hpp"
#include "base/text_lines.hpp"

namespace lq {
namespace {

constexpr std::size_t kYamlMaxBytes = 16777216;
constexpr std::uint64_t kYamlMaxLines = 100000;
constexpr std::size_t kYamlMaxLineBytes = 1048576;
constexpr std::uint64_t kYamlMaxEvents = 400000;
constexpr std::uint64_t kYamlMaxNodes = 400000;
constexpr std::uint64_t kYamlMaxDocuments = 100;
constexpr std::size_t kYamlMaxDepth = 80;
constexpr std::size_t kYamlMaxScalar = 2097152;
constexpr std::size_t kYamlMaxBlocks = 200000;
constexpr std::uint64_t kYamlMaxRowText = 33554432;
constexpr std::size_t kYamlMaxPath = 4096;

ConvertError order_fault(std::string_view what) {
  return ConvertError::invalid("invalid YAML input: " + std::string(what));
}

void bump(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}

// One open collection. A sequence uses `next_index` and `count`; a mapping the key fields.
struct OpenCollection {
  bool mapping = false;
  std::string path;
  std::uint64_t next_index = 0;
  std::uint64_t count = 0;
  std::optional<std::string> pending_key;
  std::unordered_set<std::string> keys;
  bool expecting_key = true;
};

// Owns one libyaml parser and the event most recently taken from it.
class EventParser {
 public:
  explicit EventParser(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~EventParser() {
    if (has_event_) yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  // The next event, or the parser's error as "{description} at byte .. line .. column ..".
  Result<const yaml_event_t*> next() {
    if (has_event_) {
      yaml_event_delete(&event_);
      has_event_ = false;
    }
    if (yaml_parser_parse(&parser_, &event_) == 0) {
      std::string description = parser_.problem != nullptr ? parser_.problem : "parse error";
      if (parser_.context != nullptr) description += std::string(" ") + parser_.context;
      return ConvertError::invalid("invalid YAML input: " + position_text(description, parser_.problem_mark));
    }
    has_event_ = true;
    return &event_;
  }

  static std::string position_text(std::string_view description, const yaml_mark_t& mark) {
    return std::string(description) + " at byte " + std::to_string(mark.index) + " line " +
           std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
  }

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool has_event_ = false;
};

Status check_text_shape(std::string_view text) {
  if (text.size() > kYamlMaxBytes) return ConvertError::limit("YAML input exceeds 16777216 bytes");
  std::uint64_t lines = 0;
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    if (lines == kYamlMaxLines) return ConvertError::limit("YAML input exceeds 100000 lines");
    ++lines;
    if (line->size() > kYamlMaxLineBytes) return ConvertError::limit("YAML line exceeds 1048576 bytes");
  }
  return ok_status();
}

class Loader {
 public:
  Result<YamlPreview> run(std::string_view text) {
    LQ_TRY(check_text_shape(text));
    blocks_.push_back(DocumentBlock{DocumentBlock::Heading{"YAML data", 1}});
    EventParser parser(text);
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const yaml_event_t* event, parser.next());
      bump(events_);
      if (events_ > kYamlMaxEvents) return ConvertError::limit("YAML stream exceeds 400000 parser events");
      if (event->type == YAML_STREAM_END_EVENT) break;
      LQ_TRY(on_event(*event));
    }
    if (!stack_.empty()) return order_fault("parser ended with an unclosed collection");
    YamlPreview preview;
    preview.blocks = std::move(blocks_);
    const auto warn = [&](std::uint64_t n, std::string_view text_after) {
      if (n != 0) preview.warnings.push_back(std::to_string(n) + std::string(text_after));
    };
    warn(aliases_, " YAML alias reference(s) are shown as placeholders and were not expanded");
    warn(tagged_, " YAML custom-tagged node(s) are displayed as inert data; tag semantics were not applied");
    warn(duplicates_, " duplicate YAML mapping key(s) are shown as separate path rows");
    warn(truncated_, " YAML field path(s) were truncated to 4096 bytes for display");
    return preview;
  }

 private:
  Status on_event(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (!stack_.empty()) return order_fault("a new document started before the prior collection ended");
        bump(documents_);
        if (documents_ > kYamlMaxDocuments) return ConvertError::limit("YAML stream exceeds 100 documents");
        has_root_ = false;
        blocks_.push_back(DocumentBlock{DocumentBlock::Heading{"Document " + std::to_string(documents_), 2}});
        return ok_status();
      case YAML_DOCUMENT_END_EVENT:
        if (!stack_.empty()) return order_fault("document ended before a collection was closed");
        if (!has_root_) return add_row("$ (empty document): \"\"");
        return ok_status();
      case YAML_ALIAS_EVENT: return on_alias(event);
      case YAML_SCALAR_EVENT: return on_scalar(event);
      case YAML_SEQUENCE_START_EVENT:
        return on_open(false, event.data.sequence_start.anchor, event.data.sequence_start.tag);
      case YAML_MAPPING_START_EVENT:
        return on_open(true, event.data.mapping_start.anchor, event.data.mapping_start.tag);
      case YAML_SEQUENCE_END_EVENT: return on_close(false);
      case YAML_MAPPING_END_EVENT: return on_close(true);
      default: return ok_status();
    }
  }

  Status count_node(const yaml_char_t* anchor, const yaml_char_t* tag) {
    bump(nodes_);
    if (nodes_ > kYamlMaxNodes) return ConvertError::limit("YAML stream exceeds 400000 nodes");
    if (tag != nullptr) bump(tagged_);
    // Anchors are numbered in definition order; a name defined again takes a new number.
    if (anchor != nullptr) anchors_[reinterpret_cast<const char*>(anchor)] = ++anchor_count_;
    return ok_status();
  }

  bool in_key_position() const { return !stack_.empty() && stack_.back().mapping && stack_.back().expecting_key; }

  Status on_alias(const yaml_event_t& event) {
    LQ_TRY(count_node(nullptr, nullptr));
    bump(aliases_);
    const auto found = anchors_.find(reinterpret_cast<const char*>(event.data.alias.anchor));
    if (found == anchors_.end()) {
      return ConvertError::invalid("invalid YAML input: " +
                                   EventParser::position_text("found undefined alias", event.start_mark));
    }
    std::string placeholder = "*anchor-" + std::to_string(found->second);
    if (in_key_position()) return take_key(std::move(placeholder));
    LQ_ASSIGN_OR_RETURN(std::string path, make_path());
    return add_row(path + " (alias): " + placeholder + " (not expanded)");
  }

  Status on_scalar(const yaml_event_t& event) {
    LQ_TRY(count_node(event.data.scalar.anchor, event.data.scalar.tag));
    std::string_view value(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
    if (in_key_position()) return take_key(std::string(value));
    if (value.size() > kYamlMaxScalar) return ConvertError::limit("YAML scalar exceeds 2097152 bytes");
    LQ_ASSIGN_OR_RETURN(std::string row, make_path());
    row += " (scalar): ";
    append_json_string(row, value);
    return add_row(std::move(row));
  }

  Status on_open(bool mapping, const yaml_char_t* anchor, const yaml_char_t* tag) {
    LQ_TRY(count_node(anchor, tag));
    LQ_ASSIGN_OR_RETURN(std::string path, make_path());
    if (stack_.size() >= kYamlMaxDepth) return ConvertError::limit("YAML nesting exceeds 80 levels");
    OpenCollection entry;
    entry.mapping = mapping;
    entry.path = std::move(path);
    stack_.push_back(std::move(entry));
    return ok_status();
  }

  Status on_close(bool mapping) {
    if (stack_.empty() || stack_.back().mapping != mapping) {
      return order_fault(mapping ? "mapping end does not match an open mapping"
                                 : "sequence end does not match an open sequence");
    }
    OpenCollection entry = std::move(stack_.back());
    stack_.pop_back();
    if (mapping && entry.pending_key) return order_fault("mapping key has no value");
    if (entry.count == 0) return add_row(entry.path + (mapping ? " (mapping): {}" : " (sequence): []"));
    return ok_status();
  }

  Status take_key(std::string key) {
    if (key.size() > kYamlMaxScalar) return ConvertError::limit("YAML mapping key exceeds 2097152 bytes");
    OpenCollection& map = stack_.back();
    if (!map.keys.insert(key).second) bump(duplicates_);
    map.pending_key = std::move(key);
    map.expecting_key = false;
    return ok_status();
  }

  // The path of the node about to be shown or opened, cut to 4096 bytes.
  Result<std::string> make_path() {
    std::string path;
    if (stack_.empty()) {
      if (has_root_) return order_fault("document contains more than one root node");
      has_root_ = true;
      path = "$";
    } else if (OpenCollection& parent = stack_.back(); !parent.mapping) {
      path = parent.path + "[" + std::to_string(parent.next_index) + "]";
      ++parent.next_index;
      ++parent.count;
    } else {
      if (parent.expecting_key) {
        return ConvertError::unsupported("YAML complex mapping keys are not expanded in previews");
      }
      if (!parent.pending_key) return order_fault("mapping value has no preceding key");
      path = member_path(parent.path, *parent.pending_key);
      parent.pending_key.reset();
      parent.expecting_key = true;
      ++parent.count;
    }
    if (path.size() > kYamlMaxPath) {
      bump(truncated_);
      path.resize(utf8_prefix_length(path, kYamlMaxPath));
    }
    return path;
  }

  Status add_row(std::string row) {
    if (blocks_.size() >= kYamlMaxBlocks) return ConvertError::limit("YAML preview exceeds 200000 rendered values");
    if (row.size() > kYamlMaxRowText - row_text_) {
      return ConvertError::limit("YAML preview text exceeds 33554432 bytes");
    }
    row_text_ += row.size();
    blocks_.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(row)}});
    return ok_status();
  }

  std::vector<DocumentBlock> blocks_;
  std::vector<OpenCollection> stack_;
  std::unordered_map<std::string, std::uint64_t> anchors_;
  std::uint64_t anchor_count_ = 0;
  bool has_root_ = false;
  std::uint64_t documents_ = 0;
  std::uint64_t events_ = 0;
  std::uint64_t nodes_ = 0;
  std::uint64_t row_text_ = 0;
  std::uint64_t truncated_ = 0;
  std::uint64_t aliases_ = 0;
  std::uint64_t tagged_ = 0;
  std::uint64_t duplicates_ = 0;
};

}  // namespace

Result<YamlPreview> load_yaml_document(std::string_view text) { return Loader().run(text); }

}  // namespace lq
