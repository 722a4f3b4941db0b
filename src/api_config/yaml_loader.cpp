// The bounded YAML loader over libyaml's event parser. libyaml is used for its events only:
// its document loader resolves aliases into shared nodes, which is what lets a small file
// expand into a huge tree, so it is never called. Every budget is checked as the events
// arrive; the size and line checks run before the parser starts.
#include "api_config/yaml_loader.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "api_config/internal.hpp"
#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "core/read_input.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// Turns libyaml's event stream into path rows or JsonValue trees. Loader::run pulls events from
// EventParser and on_event passes each to a handler, which keeps a stack of open collections in
// place of recursion. For a value node the handler first calls make_path, which uses up the
// parent's index or pending key, then emits a row, and in a tree load attach puts the value into
// that parent. Collections used as mapping keys bypass the stack and are tracked by key_depth_
// until they close. A Loader serves one run, since its counters, anchors and stack are not reset.
constexpr std::size_t kYamlMaxBytes = 16777216;
constexpr std::uint64_t kYamlMaxLines = 100000;
constexpr std::size_t kYamlMaxLineBytes = 1048576;
constexpr std::uint64_t kYamlMaxEvents = 400000;
constexpr std::uint64_t kYamlMaxNodes = 400000;
constexpr std::uint64_t kYamlMaxDocuments = 100;
// This and the scalar, path, document and line-length limits stay fixed whatever the options say.
// Several messages spell such a limit out as digits, so a changed constant needs its message
// changed too.
constexpr std::size_t kYamlMaxDepth = 80;
constexpr std::size_t kYamlMaxScalar = 2097152;
constexpr std::size_t kYamlMaxBlocks = 200000;
constexpr std::uint64_t kYamlMaxRowText = 33554432;
constexpr std::size_t kYamlMaxPath = 4096;

// Reports events arriving in an order the loader's own state does not allow, as distinct from the
// syntax errors that EventParser::next passes on from libyaml.
ConvertError order_fault(std::string_view what) {
  return ConvertError::invalid("invalid YAML input: " + std::string(what));
}

// One open collection. A sequence uses `next_index` and `count`; a mapping the key fields.
struct OpenCollection {
  bool mapping = false;
  std::string path;
  std::uint64_t next_index = 0;
  std::uint64_t count = 0;
  // Set by take_key and emptied by make_path when the value arrives. If it is still set when the
  // mapping closes, the key had no value.
  std::optional<std::string> pending_key;
  // Holds the keys seen so far, to count repeats; a repeated key is not refused.
  std::unordered_set<std::string> keys;
  bool expecting_key = true;
  JsonValue node;             // the collection as a value, built by a tree load only
  std::string key_in_parent;  // its key, when the parent is a mapping
};

// A mapping's members in ascending key order, a repeated key keeping its last value (the
// JSON reader's rule, so a YAML document and its JSON twin give the same object).
void order_members(std::vector<JsonMember>& members) {
  // The sort has to be stable: equal names keep their source order, so the last of a run is the
  // latest in the text. Members b=1, a=2, b=3 sort to a=2, b=1, b=3, and the loop below leaves
  // a=2, b=3.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
  std::size_t out = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].name == members[i].name) continue;
    // The test avoids moving a member onto itself while nothing has been dropped yet.
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
}

// A complex key's source text on one line: each run of white space that holds a line break
// becomes one space, and the ends are trimmed.
std::string one_line_key(std::string_view source) {
  std::string out;
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      std::size_t j = i;
      bool newline = false;
      while (j < source.size() && (source[j] == ' ' || source[j] == '\t' || source[j] == '\n' || source[j] == '\r')) {
        newline = newline || source[j] == '\n' || source[j] == '\r';
        ++j;
      }
      if (newline) {
        out += ' ';
      } else {
        // A run without a line break is copied unchanged, so spacing inside one source line
        // survives: "[a,  b]" keeps both spaces, while "[a,", a line break and "  b]" become "[a,
        // b]".
        out.append(source.substr(i, j - i));
      }
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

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
    // The previous event is released here, so a pointer returned by next() and the strings inside
    // it are valid just until the following call. Handlers copy whatever they keep.
    if (has_event_) {
      yaml_event_delete(&event_);
      has_event_ = false;
    }
    // On failure has_event_ stays false, so the destructor does not delete an event that was not
    // produced.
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

// The count caps of one load: fixed, or grown with max_xml_events.
struct YamlCaps {
  std::uint64_t bytes = kYamlMaxBytes;
  std::uint64_t lines = kYamlMaxLines;
  std::uint64_t events = kYamlMaxEvents;
  std::uint64_t nodes = kYamlMaxNodes;
  std::uint64_t blocks = kYamlMaxBlocks;
  std::uint64_t row_text = kYamlMaxRowText;
  std::string_view raise;  // the words naming the option, when it grows the caps

  static YamlCaps grown(const ConvertOptions& options) {
    // The values are positional and must follow the order in which the fields are declared; the
    // fields share one integer type, so a swap among them would compile unnoticed.
    return {input_cap(kYamlMaxBytes, options),
            preview_cap(kYamlMaxLines, options),
            preview_cap(kYamlMaxEvents, options),
            preview_cap(kYamlMaxNodes, options),
            preview_cap(kYamlMaxBlocks, options),
            preview_cap(kYamlMaxRowText, options),
            kRaiseXmlEvents};
  }

  // Builds the refusal from the cap in force, so a grown cap shows its grown number. With fixed
  // caps `raise` is empty and no option is named.
  ConvertError over(std::string_view what, std::uint64_t cap, std::string_view unit) const {
    return ConvertError::limit(std::string(what) + std::to_string(cap) + std::string(unit) + std::string(raise));
  }
};

Status check_text_shape(std::string_view text, const YamlCaps& caps) {
  if (text.size() > caps.bytes) return ConvertError::limit(input_cap_message("YAML input", caps.bytes));
  std::uint64_t lines = 0;
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    // Tested before counting, so a text of exactly 100000 lines passes under the default cap and
    // the 100001st line is refused.
    if (lines == caps.lines) return caps.over("YAML input exceeds ", caps.lines, " lines");
    ++lines;
    if (line->size() > kYamlMaxLineBytes) return ConvertError::limit("YAML line exceeds 1048576 bytes");
  }
  return ok_status();
}

class Loader {
 public:
  // A tree load keeps the values and counts the preview's rows without keeping them.
  explicit Loader(bool tree = false, YamlCaps caps = {}) : tree_(tree), caps_(caps) {}

  // Reuses run for its checks and events, then drops the returned preview, warnings included, and
  // hands over the trees that attach collected, one per document.
  Result<std::vector<JsonValue>> run_tree(std::string_view text) {
    LQ_TRY(run(text));
    return std::move(values_);
  }

  Result<YamlPreview> run(std::string_view text) {
    LQ_TRY(check_text_shape(text, caps_));
    text_ = text;
    // Headings count towards the block cap although they are not refused by it. With one document
    // the two headings leave room for 199998 rows under the default of 200000.
    push_block(DocumentBlock{DocumentBlock::Heading{"YAML data", 1}});
    EventParser parser(text);
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const yaml_event_t* event, parser.next());
      api_config::bump_counter(events_);
      // The stream-start, document and end events count as well as the nodes.
      if (events_ > caps_.events) return caps_.over("YAML stream exceeds ", caps_.events, " parser events");
      if (event->type == YAML_STREAM_END_EVENT) break;
      LQ_TRY(on_event(*event));
    }
    if (!stack_.empty()) return order_fault("parser ended with an unclosed collection");
    YamlPreview preview;
    preview.blocks = std::move(blocks_);
    // A zero count adds no warning, so an ordinary document gives an empty list; the order of the
    // calls fixes the order of the warnings.
    const auto warn = [&](std::uint64_t n, std::string_view text_after) {
      if (n != 0) preview.warnings.push_back(std::to_string(n) + std::string(text_after));
    };
    warn(aliases_, " YAML alias reference(s) are shown as placeholders and were not expanded");
    warn(tagged_, " YAML custom-tagged node(s) are displayed as inert data; tag semantics were not applied");
    warn(duplicates_, " duplicate YAML mapping key(s) are shown as separate path rows");
    warn(truncated_, " YAML field path(s) were truncated to 4096 bytes for display");
    warn(complex_keys_, " YAML complex mapping key(s) are shown as their source text and were not expanded");
    return preview;
  }

 private:
  Status on_event(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (!stack_.empty()) return order_fault("a new document started before the prior collection ended");
        api_config::bump_counter(documents_);
        if (documents_ > kYamlMaxDocuments) return ConvertError::limit("YAML stream exceeds 100 documents");
        // Each document gets its own root, so the flag is cleared here and set again by make_path.
        has_root_ = false;
        push_block(DocumentBlock{DocumentBlock::Heading{"Document " + std::to_string(documents_), 2}});
        return ok_status();
      case YAML_DOCUMENT_END_EVENT:
        if (!stack_.empty()) return order_fault("document ended before a collection was closed");
        if (!has_root_) {
          // A null value stands for the empty document, so that in a tree load the position in the
          // result still matches the document's place in the stream.
          attach(JsonValue{});
          return add_row("$ (empty document): \"\"");
        }
        return ok_status();
      case YAML_ALIAS_EVENT: return on_alias(event);
      case YAML_SCALAR_EVENT: return on_scalar(event);
      case YAML_SEQUENCE_START_EVENT:
        return on_open(false, event.data.sequence_start.anchor, event.data.sequence_start.tag, event);
      case YAML_MAPPING_START_EVENT:
        return on_open(true, event.data.mapping_start.anchor, event.data.mapping_start.tag, event);
      case YAML_SEQUENCE_END_EVENT: return on_close(false, event);
      case YAML_MAPPING_END_EVENT: return on_close(true, event);
      default: return ok_status();
    }
  }

  // Runs first for every node, even inside a complex key, so such nodes still use up the node
  // budget and their anchors can be the target of later aliases. A collection's anchor is recorded
  // when it opens, so an alias to it from within is accepted; with nothing expanded, that makes no
  // cycle.
  Status count_node(const yaml_char_t* anchor, const yaml_char_t* tag) {
    api_config::bump_counter(nodes_);
    if (nodes_ > caps_.nodes) return caps_.over("YAML stream exceeds ", caps_.nodes, " nodes");
    if (tag != nullptr) api_config::bump_counter(tagged_);
    if (anchor != nullptr) anchors_.insert(reinterpret_cast<const char*>(anchor));
    return ok_status();
  }

  // Handlers test key_depth_ before or along with this: while a complex key is being read, the
  // mapping on top of the stack is still waiting for its key.
  bool in_key_position() const { return !stack_.empty() && stack_.back().mapping && stack_.back().expecting_key; }

  Status on_alias(const yaml_event_t& event) {
    LQ_TRY(count_node(nullptr, nullptr));
    api_config::bump_counter(aliases_);
    const std::string name = reinterpret_cast<const char*>(event.data.alias.anchor);
    if (!anchors_.contains(name)) {
      return ConvertError::invalid("invalid YAML input: " +
                                   EventParser::position_text("found undefined alias", event.start_mark));
    }
    // Inside a complex key the alias has been counted and checked against the known anchors, but
    // its text shows up only as part of the key's source.
    if (key_depth_ != 0) return ok_status();
    std::string placeholder = "*" + name;
    if (in_key_position()) return take_key(std::move(placeholder));
    LQ_ASSIGN_OR_RETURN(std::string path, make_path());
    LQ_TRY(add_row(path + " (alias): " + placeholder + " (not expanded)"));
    attach(string_value(std::move(placeholder)));
    return ok_status();
  }

  Status on_scalar(const yaml_event_t& event) {
    LQ_TRY(count_node(event.data.scalar.anchor, event.data.scalar.tag));
    if (key_depth_ != 0) return ok_status();
    std::string_view value(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
    // A key makes no row of its own; it is stored until its value calls make_path.
    if (in_key_position()) return take_key(std::string(value));
    if (value.size() > kYamlMaxScalar) return ConvertError::limit("YAML scalar exceeds 2097152 bytes");
    LQ_ASSIGN_OR_RETURN(std::string row, make_path());
    row += " (scalar): ";
    append_shown_string(row, value);
    LQ_TRY(add_row(std::move(row)));
    if (tree_) {
      // The style decides as well as the text: a plain null, or nothing after "a:", becomes a null
      // value, while a quoted "null" or "" stays a string.
      const bool null = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE &&
                        (value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL");
      attach(null ? JsonValue{} : string_value(std::string(value)));
    }
    return ok_status();
  }

  // A collection in key position is a complex key: its events are counted but not shown,
  // and its source text becomes the key.
  Status on_open(bool mapping, const yaml_char_t* anchor, const yaml_char_t* tag, const yaml_event_t& event) {
    LQ_TRY(count_node(anchor, tag));
    if (key_depth_ != 0 || in_key_position()) {
      // Levels inside the key add to the collections already open, so nesting cannot escape the
      // limit by moving into keys. With 79 open the 80th is allowed; with 80 open the next is
      // refused.
      if (stack_.size() + key_depth_ >= kYamlMaxDepth) return ConvertError::limit("YAML nesting exceeds 80 levels");
      // Only the outermost collection of the key sets the start; nested ones just raise the depth.
      if (key_depth_ == 0) key_start_ = event.start_mark.index;
      ++key_depth_;
      return ok_status();
    }
    // Must come before the push, since the path and the index or key belong to the parent, which
    // is still on top of the stack.
    LQ_ASSIGN_OR_RETURN(std::string path, make_path());
    if (stack_.size() >= kYamlMaxDepth) return ConvertError::limit("YAML nesting exceeds 80 levels");
    OpenCollection entry;
    entry.mapping = mapping;
    entry.path = std::move(path);
    if (tree_) {
      entry.node.kind = mapping ? JsonValue::Kind::Object : JsonValue::Kind::Array;
      // Saved here because the members of this collection will overwrite last_key_; on_close puts
      // it back before attaching the finished node.
      entry.key_in_parent = std::move(last_key_);
    }
    stack_.push_back(std::move(entry));
    return ok_status();
  }

  Status on_close(bool mapping, const yaml_event_t& event) {
    if (key_depth_ != 0) {
      // For a key such as [[a], b] the depth goes 1, 2, 1, 0, and only the last close takes the
      // key.
      if (--key_depth_ != 0) return ok_status();
      const std::size_t end = std::min<std::size_t>(event.end_mark.index, text_.size());
      // Both ends are clamped so that the start cannot pass the end or the end the text; substr
      // throws on a start beyond the text.
      const std::size_t start = std::min(key_start_, end);
      api_config::bump_counter(complex_keys_);
      return take_key(one_line_key(text_.substr(start, end - start)));
    }
    if (stack_.empty() || stack_.back().mapping != mapping) {
      return order_fault(mapping ? "mapping end does not match an open mapping"
                                 : "sequence end does not match an open sequence");
    }
    OpenCollection entry = std::move(stack_.back());
    // Popped before attach runs, so that the top of the stack is the parent, or the stack is empty
    // and the node is a document root.
    stack_.pop_back();
    if (mapping && entry.pending_key) return order_fault("mapping key has no value");
    // A collection with children is shown through their rows alone; an empty one would otherwise
    // leave no trace in the preview.
    if (entry.count == 0) LQ_TRY(add_row(entry.path + (mapping ? " (mapping): {}" : " (sequence): []")));
    if (tree_) {
      if (mapping) order_members(entry.node.members);
      last_key_ = std::move(entry.key_in_parent);
      attach(std::move(entry.node));
    }
    return ok_status();
  }

  static JsonValue string_value(std::string text) {
    JsonValue v;
    v.kind = JsonValue::Kind::String;
    v.string = std::move(text);
    return v;
  }

  // Places a finished value in its parent (under the key make_path took) or as a document.
  void attach(JsonValue value) {
    if (!tree_) return;
    if (stack_.empty()) {
      values_.push_back(std::move(value));
    } else if (OpenCollection& parent = stack_.back(); parent.mapping) {
      parent.node.members.push_back(JsonMember{std::move(last_key_), std::move(value)});
    } else {
      parent.node.elements.push_back(std::move(value));
    }
    last_key_.clear();
  }

  // The caller guarantees that the top of the stack is a mapping waiting for a key. The key is
  // copied into the set before being moved into pending_key. Keys compare as text, so an alias key
  // *a and a quoted "*a" count as duplicates.
  Status take_key(std::string key) {
    if (key.size() > kYamlMaxScalar) return ConvertError::limit("YAML mapping key exceeds 2097152 bytes");
    OpenCollection& map = stack_.back();
    if (!map.keys.insert(key).second) api_config::bump_counter(duplicates_);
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
      if (parent.expecting_key || !parent.pending_key) return order_fault("mapping value has no preceding key");
      path = member_path(parent.path, *parent.pending_key);
      // Moved only after member_path has read it. The tree keeps the full key even when the path
      // below is cut.
      if (tree_) last_key_ = std::move(*parent.pending_key);
      parent.pending_key.reset();
      parent.expecting_key = true;
      ++parent.count;
    }
    if (path.size() > kYamlMaxPath) {
      api_config::bump_counter(truncated_);
      // Children build on the cut path, so memory per open level stays bounded. A child of a
      // 4096-byte path is over the limit again and is counted again: "[0]" makes 4099 bytes.
      path.resize(utf8_prefix_length(path, kYamlMaxPath));
    }
    return path;
  }

  Status add_row(std::string row) {
    if (block_count_ >= caps_.blocks) return caps_.over("YAML preview exceeds ", caps_.blocks, " rendered values");
    // Subtracting on this side cannot wrap, because row_text_ never exceeds the cap: a row is
    // added only once it is known to fit.
    if (row.size() > caps_.row_text - row_text_) {
      return caps_.over("YAML preview text exceeds ", caps_.row_text, " bytes");
    }
    row_text_ += row.size();
    push_block(DocumentBlock{DocumentBlock::Paragraph{std::move(row), true}});
    return ok_status();
  }

  void push_block(DocumentBlock block) {
    ++block_count_;
    // A tree load counts the block but drops it, so both kinds of load refuse the same text at the
    // same cap.
    if (!tree_) blocks_.push_back(std::move(block));
  }

  const bool tree_;
  const YamlCaps caps_;
  std::string_view text_;
  std::vector<DocumentBlock> blocks_;
  std::size_t block_count_ = 0;
  std::vector<JsonValue> values_;
  // Carries a mapping key from make_path to attach, in a tree load only.
  std::string last_key_;
  // Open collections inside the complex key being read; zero when there is none. They are not on
  // stack_.
  std::size_t key_depth_ = 0;
  std::size_t key_start_ = 0;
  std::uint64_t complex_keys_ = 0;
  std::vector<OpenCollection> stack_;
  std::unordered_set<std::string> anchors_;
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

Result<YamlPreview> load_yaml_document(std::string_view text, const ConvertOptions& options) {
  return Loader(false, YamlCaps::grown(options)).run(text);
}

Status check_yaml_document(std::string_view text, const ConvertOptions& options) {
  // Only the byte cap follows the options; the others keep their defaults. The preview is built in
  // full and then discarded, so the result agrees with a real load under these caps.
  YamlCaps caps;
  caps.bytes = input_cap(kYamlMaxBytes, options);
  LQ_TRY(Loader(false, caps).run(text));
  return {};
}

Result<std::vector<JsonValue>> load_yaml_values(std::string_view text) { return Loader(true).run_tree(text); }

Result<std::vector<JsonValue>> load_yaml_values(std::string_view text, const ConvertOptions& options) {
  YamlCaps caps;
  caps.bytes = input_cap(kYamlMaxBytes, options);
  return Loader(true, caps).run_tree(text);
}

}  // namespace lq
