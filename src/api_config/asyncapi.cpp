// The "asyncapi" format: AsyncAPI 2 and 3 descriptions, in JSON or YAML, as a paragraph of
// facts and one row per operation (a channel's publish and subscribe, or a member of the
// top-level operations). JSON is walked as a value; YAML passes the loader as a gate and is
// read line by line by relative indentation. Servers, references, bindings and examples are
// shown as text or left out; a server URL's password is never shown.
#include "api_config/api_config.hpp"

#include <set>
#include <string_view>

#include "api_config/internal.hpp"
#include "api_config/yaml_loader.hpp"
#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

using api_config::early_line_starts_with;
using api_config::has_leading_white_space;
using api_config::head_is_utf8;

// The two input limits differ by syntax: 64 MiB for the file read and for JSON, 16 MiB for YAML.
// The path entry reads under the larger one because the syntax is unknown until the text is at
// hand; convert_asyncapi_text then applies the limit of the branch it takes.
constexpr std::uint64_t kAsyncApiMaxInput = 67108864;
constexpr std::size_t kAsyncApiMaxYaml = 16777216;
constexpr std::size_t kAsyncApiMaxRows = 200000;

// Both readers fill this one shape, so the rendering code does not ask which syntax the text had.
// The strings are copies, which lets the summary outlive the parsed JSON tree. Each row has four
// cells in the order of the table header: channel, action with operation, summary, message count.
struct AsyncApiSummary {
  std::string spec_version, title, api_version, description;
  std::vector<std::string> servers;
  std::optional<std::pair<std::size_t, std::size_t>> components;  // messages, schemas (JSON only)
  std::vector<std::vector<std::string>> rows;
  bool has_references = false;
};

// A missing value and one that is not an object both count as zero, so callers may pass the result
// of member() unchecked.
std::size_t member_count(const JsonValue* value) {
  return value != nullptr && value->is_object() ? value->members.size() : 0;
}

// Builds the four cells of one JSON operation. Action "publish" with operationId "onUser" gives
// "PUBLISH / onUser"; an absent or empty operationId leaves "PUBLISH" alone. channel_messages may
// be null, which adds nothing to the count.
std::vector<std::string> asyncapi_operation_row(std::string_view channel, std::string_view action, const JsonValue& op,
                                                const JsonValue* channel_messages) {
  std::string cell2 = ascii_upper(action);
  if (const std::string* id = api_config::string_member(op, "operationId"); id != nullptr && !id->empty()) {
    cell2 += " / " + *id;
  }
  std::string summary;
  // The description stands in only when there is no string summary; a summary that is present but
  // empty still wins and leaves the cell empty.
  if (const std::string* s = api_config::string_member(op, "summary")) {
    summary = *s;
  } else if (const std::string* d = api_config::string_member(op, "description")) {
    summary = *d;
  }
  // A "message" member counts as one whatever it holds, while the "messages" objects count their
  // members. An operation with "message" in a channel with two messages thus shows 3; a total of
  // zero becomes an empty cell, not "0".
  std::uint64_t count = op.has_member("message") ? 1 : 0;
  count += member_count(op.member("messages"));
  count += member_count(channel_messages);
  return {truncate_text_2mib(channel), std::move(cell2), truncate_text_2mib(summary),
          count > 0 ? std::to_string(count) : std::string()};
}

Status add_json_row(AsyncApiSummary& summary, std::vector<std::string> row) {
  // The test comes before the push, so exactly 200000 rows fit and the next one fails. The callers
  // pass the error on through LQ_TRY, which ends the whole conversion instead of showing a partial
  // table.
  if (summary.rows.size() >= kAsyncApiMaxRows) return ConvertError::limit("AsyncAPI preview exceeds 200000 operations");
  summary.rows.push_back(std::move(row));
  return ok_status();
}

// Walks the parsed tree once. Only a root that is not an object, a version that is not a string,
// or too many rows is an error; other members of an unexpected type are passed over.
Result<AsyncApiSummary> walk_asyncapi_json(const JsonValue& root) {
  if (!root.is_object()) return ConvertError::invalid("AsyncAPI root must be a mapping/object");
  const std::string* version = api_config::string_member(root, "asyncapi");
  if (version == nullptr) return ConvertError::invalid("AsyncAPI document requires an asyncapi version field");
  AsyncApiSummary out;
  out.spec_version = *version;
  if (const JsonValue* info = api_config::object_member(root, "info")) {
    if (const std::string* s = api_config::string_member(*info, "title")) out.title = *s;
    if (const std::string* s = api_config::string_member(*info, "version")) out.api_version = *s;
    if (const std::string* s = api_config::string_member(*info, "description")) out.description = *s;
  }
  if (const JsonValue* servers = api_config::object_member(root, "servers")) {
    for (const JsonMember& m : servers->members) {
      if (const std::string* url = api_config::string_member(m.value, "url")) out.servers.push_back(*url);
    }
  }
  if (const JsonValue* components = api_config::object_member(root, "components")) {
    out.components =
        std::make_pair(member_count(components->member("messages")), member_count(components->member("schemas")));
  } else {
    // Zero counts are stored, not an empty optional, so a JSON description without components
    // still gets its "Components: 0 message(s), 0 schema(s)" line. The YAML scan leaves the
    // optional unset and the line is omitted.
    out.components = std::make_pair(std::size_t{0}, std::size_t{0});
  }
  out.has_references = api_config::json_contains_ref(root);
  if (const JsonValue* channels = api_config::object_member(root, "channels")) {
    for (const JsonMember& channel : channels->members) {
      if (!channel.value.is_object() || channel.value.members.empty()) continue;
      const JsonValue* messages = channel.value.member("messages");
      // The fixed list puts publish before subscribe in the table, whatever their order in the
      // document. Both rows take the same channel messages into their counts.
      for (const std::string_view action : {std::string_view("publish"), std::string_view("subscribe")}) {
        if (const JsonValue* op = api_config::object_member(channel.value, action)) {
          LQ_TRY(add_json_row(out, asyncapi_operation_row(channel.name, action, *op, messages)));
        }
      }
    }
  }
  if (const JsonValue* operations = api_config::object_member(root, "operations")) {
    for (const JsonMember& op : operations->members) {
      if (!op.value.is_object()) continue;
      const std::string* action_text = api_config::string_member(op.value, "action");
      const std::string_view action = action_text != nullptr ? std::string_view(*action_text) : "operation";
      // This text remains when the operation has no channel, or one that is neither a string nor
      // an object with a string "$ref" or "address". A "$ref" is preferred to an address and is
      // shown as written.
      std::string channel = "(channel reference)";
      if (const JsonValue* c = op.value.member("channel")) {
        if (c->is_object()) {
          if (const std::string* ref = api_config::string_member(*c, "$ref")) {
            channel = *ref;
          } else if (const std::string* address = api_config::string_member(*c, "address")) {
            channel = *address;
          }
        } else if (c->is_string()) {
          channel = c->string;
        }
      }
      std::vector<std::string> row = asyncapi_operation_row(channel, action, op.value, nullptr);
      // The member name identifies the operation here: action "send" under the name "sendUser"
      // gives "SEND (sendUser)". The first cell text is empty only when the action is an empty
      // string and there is no operationId; the name then stands without parentheses.
      row[1] = row[1].empty() ? op.name : row[1] + " (" + op.name + ")";
      LQ_TRY(add_json_row(out, std::move(row)));
    }
  }
  return out;
}

// The line scan of a YAML description. Channels are the keys one level under "channels",
// their publish and subscribe one level deeper, and an operation's fields lie deeper still;
// the operations of AsyncAPI 3 are the keys one level under "operations". Levels come from
// relative indentation, so a four-space file reads as its two-space twin.
class AsyncApiScan {
 public:
  // Takes the lines in document order, one call per line, since the meaning of a key depends on
  // the section and levels seen before it. An operation is gathered in the pending fields and
  // becomes a row only when a later key or finish() calls flush().
  void line(std::string_view raw) {
    const api_config::YamlKeyLine l = api_config::read_yaml_key_line(raw);
    if (api_config::is_yaml_filler_line(l.t)) return;
    // The level is taken before lines without a colon are dropped, so their indentation is tracked
    // too. The filler test has to stay ahead of this call, because front() on an empty view is
    // undefined.
    const std::size_t level = levels_.level(l.indent, l.t.front() == '-');
    if (!l.has_colon) return;
    if (level == 0) {
      // A root key ends whatever operation was still being gathered, so its row is written before
      // the next section starts.
      flush();
      section_ = l.key;
      if (l.key == "asyncapi") out_.spec_version = l.value;
      channel_open_ = false;
      in_messages_ = false;
      return;
    }
    if (section_ == "info") {
      if (l.key == "title") out_.title = l.value;
      if (l.key == "version") out_.api_version = l.value;
      if (l.key == "description") out_.description = l.value;
    } else if (section_ == "servers") {
      if (l.key == "url") out_.servers.push_back(l.value);
    } else if (section_ == "channels") {
      channel_line(l, level);
    } else if (section_ == "operations") {
      if (level == 1) {
        // The flush must precede the assignment; otherwise the row of the previous operation would
        // carry the key of this one.
        flush();
        operation_id_ = l.key;
      } else if (l.key == "$ref" || l.key == "address") {
        channel_ = l.value;
      } else if (l.key == "action") {
        action_ = l.value;
      } else if (l.key == "summary" || l.key == "description") {
        summary_ = l.value;
      }
    }
  }

  // The last operation has no later key to flush it, so that happens here. The summary is moved
  // out, so this is called once, after the final line.
  Result<AsyncApiSummary> finish(std::string_view text) {
    flush();
    if (out_.spec_version.empty()) return ConvertError::invalid("AsyncAPI YAML requires an asyncapi version field");
    out_.has_references = text.find("$ref:") != std::string_view::npos;
    return std::move(out_);
  }

 private:
  // For "channels:", "user/signup:", "publish:", "summary:", each nested in the one before, the
  // levels are 0, 1, 2 and 3: level 1 sets the channel, level 2 the action, and deeper keys fill
  // in the operation.
  void channel_line(const api_config::YamlKeyLine& l, std::size_t level) {
    if (level == 1) {
      flush();
      channel_ = l.key;
      channel_open_ = true;
      in_messages_ = false;
      return;
    }
    if (level == 2 && channel_open_ && (l.key == "publish" || l.key == "subscribe")) {
      // Writes the row of a preceding publish or subscribe of the same channel before its action
      // is replaced.
      flush();
      action_ = l.key;
      action_level_ = level;
      in_messages_ = false;
      return;
    }
    // Operation fields count only once an action is pending and only below its level, so keys
    // beside publish and subscribe are ignored.
    if (action_.empty() || level <= action_level_) return;
    if (l.key == "summary" || l.key == "description") {
      // The first non-empty summary or description is kept, and later ones do not replace it.
      if (summary_.empty()) summary_ = l.value;
    } else if (l.key == "message" || l.key == "messages") {
      if (l.key == "message") message_names_.insert(l.value);
      in_messages_ = true;
      messages_level_ = level;
    } else if (l.key == "operationId") {
      operation_id_ = l.value;
    } else if (in_messages_ && level > messages_level_) {
      message_names_.insert(l.key);
    }
  }

  // Turns the pending fields into a row. Without both a channel and an action it does nothing and
  // clears nothing, so it can be called at every boundary, including a channel key with no
  // operation before it.
  void flush() {
    if (channel_.empty() || action_.empty()) return;
    // At the cap the row is dropped but the fields are still cleared and the scan goes on, whereas
    // the JSON walk returns a limit error.
    if (out_.rows.size() < kAsyncApiMaxRows) {
      std::string cell2 = action_;
      if (!operation_id_.empty()) cell2 += " / " + operation_id_;
      out_.rows.push_back({truncate_text_2mib(channel_), std::move(cell2), truncate_text_2mib(summary_),
                           message_names_.empty() ? std::string() : std::to_string(message_names_.size())});
    }
    // channel_ is left alone on purpose: a subscribe that follows publish under the same channel
    // needs it for its own row.
    action_.clear();
    operation_id_.clear();
    summary_.clear();
    message_names_.clear();
  }

  IndentLevels levels_;
  std::string section_, channel_, action_, operation_id_, summary_;
  std::size_t action_level_ = 0, messages_level_ = 0;
  // A set, so a name repeated within one operation is counted once.
  std::set<std::string> message_names_;
  bool channel_open_ = false, in_messages_ = false;
  AsyncApiSummary out_;
};

Result<AsyncApiSummary> asyncapi_yaml_scan(std::string_view text, const ConvertOptions& options) {
  const std::uint64_t cap = input_cap(kAsyncApiMaxYaml, options);
  if (text.size() > cap) return ConvertError::limit(input_cap_message("AsyncAPI YAML", cap));
  // The line scan does not check syntax itself, so the loader has to accept the text first; its
  // error is returned and no line is scanned.
  LQ_TRY(check_yaml_document(text, options));
  AsyncApiScan scan;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) scan.line(*line);
  return scan.finish(text);
}

}  // namespace

// The opening brace is required first, so a YAML head that names asyncapi is left to the other
// sniffer.
bool sniff_asyncapi_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  return early_line_starts_with(h.text, 80, "\"asyncapi\"", {});
}

bool sniff_asyncapi(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  return any_line(head_view(head), [](std::string_view line) {
    // Only a key at the left margin counts, so an "asyncapi:" nested in some other YAML file does
    // not match.
    if (has_leading_white_space(line)) return false;
    const std::string_view t = trim_unicode_white_space(line);
    return t.size() >= 9 && t.starts_with("asyncapi:");
  });
}

ConvertResult convert_asyncapi(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input_under_option(input_path, options, kAsyncApiMaxInput, "AsyncAPI input",
                                                               "AsyncAPI input must be UTF-8: "));
  return convert_asyncapi_text(text, options, sink);
}

ConvertResult convert_asyncapi_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // A placeholder error, since a Result needs some state; both branches below replace it or
  // return.
  Result<AsyncApiSummary> summary = ConvertError::invalid("");
  if (api_config::starts_as_json_object(text)) {
    const std::uint64_t cap = input_cap(kAsyncApiMaxInput, options);
    if (text.size() > cap) return ConvertError::limit(input_cap_message("AsyncAPI JSON", cap));
    LQ_ASSIGN_OR_RETURN(const JsonValue root,
                        parse_json_under_budget(text, kAsyncApiBudget, "invalid AsyncAPI JSON: "));
    summary = walk_asyncapi_json(root);
  } else {
    summary = asyncapi_yaml_scan(text, options);
  }
  if (!summary) return std::move(summary).error();
  std::vector<std::string> lines = {"Specification: " + summary->spec_version};
  if (!summary->title.empty()) lines.push_back("Title: " + summary->title);
  if (!summary->api_version.empty()) lines.push_back("API version: " + summary->api_version);
  if (!summary->description.empty()) lines.push_back("Description: " + truncate_text_2mib(summary->description));
  if (!summary->servers.empty()) {
    std::vector<std::string> shown;
    for (const std::string& url : summary->servers) {
      // The password is removed from the full URL before it is shortened, not from the cut text.
      shown.push_back(truncate_text_2mib(api_config::url_without_password(url)));
    }
    lines.push_back("Servers: " + api_config::join_texts(shown, ", "));
  }
  if (summary->components) {
    lines.push_back("Components: " + std::to_string(summary->components->first) + " message(s), " +
                    std::to_string(summary->components->second) + " schema(s)");
  }
  Warnings notes = {
      "AsyncAPI server URLs, `$ref`, externalDocs, examples, protocol bindings, and security schemes "
      "are displayed inertly and are never fetched or executed"};
  if (summary->has_references) notes.emplace_back("AsyncAPI reference(s) were retained as text and not resolved");
  // This test has to run before the rows are moved into the blocks below, after which their
  // emptiness says nothing about the document.
  if (summary->rows.empty()) {
    notes.emplace_back("AsyncAPI document contains no publish/subscribe or send/receive operations");
  }
  const std::vector<DocumentBlock> blocks =
      api_config::summary_blocks("AsyncAPI description", lines, {"Channel", "Action / Operation", "Summary", "Msgs"},
                                 std::move(summary->rows), true);
  // The pages go to the sink through this wrapper, which is given the notes as well, so every note
  // must be added before it is built. The same notes are returned as the result.
  FormatNotice notice(sink, std::string("asyncapi"), std::string("AsyncAPI description"), LabelRule::WhenTitleEmpty,
                      std::string("AsyncAPI channels and operations are rendered inertly; servers and references are "
                                  "not resolved"),
                      notes);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return notes;
}

}  // namespace lq
