/*
 * Turns a .proto text into table rows one character at a time. Each line goes through comment and
 * string handling into a pending statement, which a ";", "{" or "}" outside strings and brackets
 * hands to the statement, header or close step. Those steps share a stack of open bodies, whose
 * top decides how the next text is read and under which name its rows are listed. Lines must
 * arrive in file order because comments, statements and bodies may span them, and the end check
 * has to run before the rows are taken away.
 */
#include "api_config/protobuf_schema.hpp"

#include <algorithm>

#include "api_config/internal.hpp"
#include "base/text_utf8.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq::api_config {
namespace {

// The error texts spell these limits out as digits, so a changed limit needs its message changed
// too.
constexpr std::uint64_t kProtoMaxLines = 500000;
constexpr std::size_t kProtoMaxLineBytes = 1048576;
constexpr std::uint64_t kProtoMaxDefinitions = 100000;
constexpr std::uint64_t kProtoMaxMembers = 300000;
constexpr std::size_t kProtoMaxStatementBytes = 2097152;

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_identifier(std::string_view word) {
  if (word.empty() || !((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z') || word[0] == '_')) {
    return false;
  }
  return std::all_of(word.begin(), word.end(), is_name_char);
}

// Whether a statement begins with a keyword word ("message Inner", not "messages").
bool starts_with_word(std::string_view t, std::string_view keyword) {
  // The character after the keyword decides: "optional int32 a = 1" does not start with the word
  // "option", because an "a" follows it.
  return t.starts_with(keyword) && (t.size() == keyword.size() || !is_name_char(t[keyword.size()]));
}

std::string_view after_word(std::string_view t, std::string_view keyword) {
  // The text must already have passed starts_with_word for the same keyword; the keyword's length
  // is cut off without another look.
  return trim_unicode_white_space(t.substr(keyword.size()));
}

// The number of a member and its options as the table shows them: "2 [packed = true]".
std::string number_cell(std::string_view right) {
  // The number ends at white space or at the bracket, so "2[packed=true]" and "2 [packed=true]"
  // both give "2 [packed=true]". With neither present the search yields npos, which min turns into
  // the whole text.
  const std::string_view number = right.substr(0, std::min(right.find_first_of(" \t\n["), right.size()));
  std::string cell(number);
  if (const std::size_t bracket = right.find('['); bracket != std::string_view::npos) {
    // The last "]" is taken, so brackets nested inside the options stay part of them; with no
    // closing bracket the options run to the end of the text.
    const std::size_t end = right.rfind(']');
    const std::string_view inside = right.substr(
        bracket + 1, end == std::string_view::npos || end < bracket ? std::string_view::npos : end - bracket - 1);
    const std::string_view options = trim_unicode_white_space(inside);
    // Empty options are dropped: "2 []" is shown as "2".
    if (!options.empty()) cell += " [" + std::string(options) + "]";
  }
  return cell;
}

// White space runs of a statement read over several lines shown as one space.
std::string folded(std::string_view text) {
  std::string out;
  for (const std::string_view word : split_unicode_words(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace

Status ProtoSchema::line(std::string_view raw) {
  if (lines_ == kProtoMaxLines) return ConvertError::limit("Protocol Buffers input exceeds 500000 lines");
  ++lines_;
  if (raw.size() > kProtoMaxLineBytes) {
    return ConvertError::limit("Protocol Buffers line " + std::to_string(lines_) + " exceeds 1048576 bytes");
  }
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const char c = raw[at];
    const char next = at + 1 < raw.size() ? raw[at + 1] : '\0';
    // This state outlives the call, which lets a block comment span lines. Nothing inside it
    // reaches the pending statement.
    if (in_comment_) {
      if (c == '*' && next == '/') {
        in_comment_ = false;
        ++at;
      }
      continue;
    }
    if (quote_ == 0 && c == '/' && next == '/') break;
    if (quote_ == 0 && c == '/' && next == '*') {
      in_comment_ = true;
      pending_ += ' ';
      ++at;
      continue;
    }
    LQ_TRY(character(c));
  }
  // A line end inside a statement is white space; a string does not run over it.
  quote_ = 0;
  escaped_ = false;
  return character(' ');
}

Status ProtoSchema::character(char c) {
  // Strings come first, so a semicolon, brace or bracket inside one is plain text. In "a\"b" the
  // backslash sets escaped_, and the quote after it does not end the string.
  if (quote_ != 0) {
    pending_ += c;
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == quote_) {
      quote_ = 0;
    }
    return ok_status();
  }
  if (c == '"' || c == '\'') {
    quote_ = c;
  } else if (c == '[' || c == '(') {
    // Inside brackets a brace is text, so an option value such as [(opt) = { a: 1 }] stays within
    // its field's statement.
    ++brackets_;
  } else if ((c == ']' || c == ')') && brackets_ > 0) {
    --brackets_;
  } else if (brackets_ == 0 && (c == ';' || c == '{' || c == '}')) {
    // A copy is needed because pending_ is cleared before the text is used. The delimiter itself
    // is not part of the text.
    const std::string text(trim_unicode_white_space(pending_));
    pending_.clear();
    if (c == ';') return statement(text);
    if (c == '{') return header(text);
    // The last statement of a body may lack its semicolon: "enum E { A = 0 }" still lists A,
    // provided it is read before the body is closed.
    if (!text.empty()) LQ_TRY(statement(text));
    return close();
  }
  if (pending_.size() >= kProtoMaxStatementBytes) {
    return ConvertError::limit("Protocol Buffers statement exceeds 2097152 bytes");
  }
  pending_ += c;
  return ok_status();
}

// The result points into stack_, so it is valid just until the stack next changes; null means no
// message is open.
const ProtoSchema::Open* ProtoSchema::enclosing_message() const {
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (it->body == Body::kMessage) return &*it;
  }
  return nullptr;
}

Status ProtoSchema::add_row(ProtoRow row, bool is_member) {
  // The limit counts rows, including those that stand for a definition without members, while
  // members_ leaves the latter out.
  if (rows_.size() >= kProtoMaxMembers) return ConvertError::limit("Protocol Buffers fields exceed 300000");
  if (is_member) bump_counter(members_);
  rows_.push_back(std::move(row));
  return ok_status();
}

Status ProtoSchema::open_definition(Body body, std::string_view name) {
  if (definitions_ == kProtoMaxDefinitions) return ConvertError::limit("Protocol Buffers definitions exceed 100000");
  ++definitions_;
  std::string qualified(name);
  if (body == Body::kMessage || body == Body::kEnum) {
    // Messages and enums take the parent's full name, so Inner in Outer becomes "Outer.Inner". A
    // service or extend keeps the name as written.
    if (const Open* parent = enclosing_message()) qualified = parent->name + "." + qualified;
  }
  // The row count at this moment is stored so that close can tell which rows were added while the
  // body was open.
  stack_.push_back({body, std::move(qualified), rows_.size(), true});
  return ok_status();
}

// The text before a "{": a definition opens its body; anything else (an rpc's options, an
// aggregate option value, a block we do not read) is passed over to its closing brace.
Status ProtoSchema::header(std::string_view text) {
  // An empty stack is read as a message body because messages, enums and extends may stand in
  // either place; top tells the two apart where it matters.
  const Body within = stack_.empty() ? Body::kMessage : stack_.back().body;
  const bool top = stack_.empty();
  const bool message_like = top || within == Body::kMessage;
  const std::vector<std::string_view> words = split_unicode_words(text);
  const std::string_view name = words.size() >= 2 ? words[1] : std::string_view();
  if (within == Body::kIgnored) {
    // Blocks inside an ignored block are pushed too, so that each "}" pops its own "{" and the
    // body around them stays open.
    stack_.push_back({Body::kIgnored, std::string(), rows_.size(), false});
    return ok_status();
  }
  if (message_like && words.size() == 2 && is_identifier(name)) {
    if (words[0] == "message") return open_definition(Body::kMessage, name);
    if (words[0] == "enum") return open_definition(Body::kEnum, name);
    if (words[0] == "service" && top) return open_definition(Body::kService, name);
    if (words[0] == "oneof" && !top) {
      // A oneof borrows its message's name, so its fields are listed under the message. It is not
      // marked as a definition, and an empty one therefore gives no row.
      stack_.push_back({Body::kOneof, stack_.back().name, rows_.size(), false});
      return ok_status();
    }
    if (words[0] == "oneof") return open_definition(Body::kOneof, name);
  }
  // The extended type may be dotted, as in "extend foo.Bar", so it is not held to the identifier
  // test above.
  if (message_like && words.size() == 2 && words[0] == "extend") return open_definition(Body::kExtend, words[1]);
  // An rpc with a body has no semicolon after its signature; its row is made here, before the body
  // is passed over.
  if (within == Body::kService && starts_with_word(text, "rpc")) LQ_TRY(statement(text));
  // Covers "option (x) = { ... };". The ";" left after the closing brace arrives as an empty
  // statement and is dropped.
  if (starts_with_word(text, "option")) bump_counter(options_);
  stack_.push_back({Body::kIgnored, std::string(), rows_.size(), false});
  return ok_status();
}

Status ProtoSchema::close() {
  // A "}" with nothing open is passed over without an error.
  if (stack_.empty()) return ok_status();
  const Open open = std::move(stack_.back());
  stack_.pop_back();
  if (!open.definition || open.body == Body::kIgnored) return ok_status();
  // Rows from before the body opened are skipped. If Outer holds just Inner, the rows since then
  // are named "Outer.Inner", none matches "Outer", and Outer gets a row of its own.
  const bool listed = std::any_of(rows_.begin() + static_cast<std::ptrdiff_t>(open.first_row), rows_.end(),
                                  [&](const ProtoRow& row) { return row[0] == open.name; });
  if (listed) return ok_status();
  const char* kind = open.body == Body::kEnum      ? "enum"
                     : open.body == Body::kService ? "service"
                     : open.body == Body::kExtend  ? "extend"
                     : open.body == Body::kOneof   ? "oneof"
                                                   : "message";
  // A definition with no member of its own is still a row, after what it nests.
  return add_row({open.name, kind, std::string(), std::string(), std::string()}, false);
}

Status ProtoSchema::statement(std::string_view text) {
  // Empty text comes from ";;" or from the semicolon after a closed block.
  if (text.empty()) return ok_status();
  if (stack_.empty()) {
    if (starts_with_word(text, "syntax") || starts_with_word(text, "edition")) {
      // The whole statement is kept for the summary, keyword included; a later one replaces it.
      syntax_ = folded(text);
    } else if (starts_with_word(text, "package")) {
      package_ = folded(text);
    } else if (starts_with_word(text, "import")) {
      bump_counter(imports_);
    } else if (starts_with_word(text, "option")) {
      bump_counter(options_);
    }
    return ok_status();
  }
  const Open& open = stack_.back();
  // Statements in a passed-over body leave no trace, so options inside an rpc's braces are not
  // counted.
  if (open.body == Body::kIgnored) return ok_status();
  if (starts_with_word(text, "option")) {
    bump_counter(options_);
    return ok_status();
  }
  if (starts_with_word(text, "reserved") || starts_with_word(text, "extensions")) return ok_status();
  return member(text, open);
}

// Text that does not fit the shape expected in its body is skipped with success, so one odd
// statement does not stop the conversion.
Status ProtoSchema::member(std::string_view text, const Open& open) {
  if (open.body == Body::kService) {
    if (!starts_with_word(text, "rpc")) return ok_status();
    const std::string rest = folded(after_word(text, "rpc"));
    // For "rpc Get(Req) returns (Res)" the rest is "Get(Req) returns (Res)" and the name ends at
    // the "(", giving "Get".
    const std::string_view name = std::string_view(rest).substr(0, std::min(rest.find_first_of(" ("), rest.size()));
    if (!is_identifier(name)) return ok_status();
    return add_row({open.name, "rpc", std::string(name), truncate_text_2mib(rest), std::string()}, true);
  }
  // The first "=" comes before any options, so in "int32 ids = 2 [packed = true]" the split falls
  // after ids.
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return ok_status();
  const std::string_view left = trim_unicode_white_space(text.substr(0, eq));
  const std::string right = folded(text.substr(eq + 1));
  if (open.body == Body::kEnum) {
    if (!is_identifier(left)) return ok_status();
    return add_row({open.name, "enum value", std::string(left), std::string(), number_cell(right)}, true);
  }
  // A field needs something before its options; "= [x = 1]" gives no row.
  if (right.empty() || right.front() == '[') return ok_status();
  const std::vector<std::string_view> words = split_unicode_words(left);
  if (words.size() < 2 || !is_identifier(words.back())) return ok_status();
  // The last word is the name and the others form the type: "map<string, int32> m" splits into
  // three words, and the first two are joined again as "map<string, int32>".
  std::vector<std::string> type_words(words.begin(), words.end() - 1);
  const char* kind = open.body == Body::kOneof ? "oneof field" : "field";
  return add_row(
      {open.name, kind, std::string(words.back()), truncate_text_2mib(join_texts(type_words, " ")), number_cell(right)},
      true);
}

Status ProtoSchema::finish() {
  if (!stack_.empty()) return ConvertError::invalid("Protocol Buffers input has an unclosed declaration");
  // A schema holding just "message Empty {}" passes, because its definition row is present though
  // members_ is zero. One with nothing but imports or a package fails.
  if (members_ == 0 && rows_.empty())
    return ConvertError::invalid("Protocol Buffers input contains no message, enum or service members");
  return ok_status();
}

std::string ProtoSchema::summary() const {
  std::string out;
  if (!syntax_.empty()) out += syntax_ + "\n";
  if (!package_.empty()) out += package_ + "\n";
  // Uses the counters rather than rows_, so the result is the same after take_rows. Members can be
  // lower than the number of rows.
  return out + "Definitions: " + std::to_string(definitions_) + "\nMembers: " + std::to_string(members_);
}

std::vector<std::string> ProtoSchema::notes() const {
  std::vector<std::string> notes = {
      "Protocol Buffers imports, options, annotations, default values and URLs remain inert; no "
      "protoc/code generation, external file access, RPC call or message validation is performed"};
  if (imports_ > 0) notes.push_back(std::to_string(imports_) + " protobuf import(s) were not opened");
  if (options_ > 0) notes.push_back(std::to_string(options_) + " protobuf option line(s) were omitted from the table");
  return notes;
}

}  // namespace lq::api_config
