// The JSON reader: parses one whole UTF-8 JSON text into a `JsonValue` tree. Object members
// are kept in ascending byte order of their names, and a name repeated in one object keeps
// the value of its last occurrence. White space (space, tab, line feed, carriage return) may
// surround the value; anything else after it is an error. At most 127 arrays or objects may
// nest inside each other. Errors carry the position as " at line L column C".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  // How a number is held: a non-negative integer that fits 64 bits, a negative one that
  // fits 64 bits signed, or a 64-bit float for everything else.
  enum class NumberKind { Unsigned, Signed, Float };

  Kind kind = Kind::Null;
  bool boolean = false;
  NumberKind number_kind = NumberKind::Unsigned;
  std::uint64_t unsigned_number = 0;
  std::int64_t signed_number = 0;
  double float_number = 0.0;
  // A string's text; for an integer literal past the 64-bit forms (held as a float) and for
  // -0 (held as signed 0), the literal as written, so that it can be shown as the file has it.
  std::string string;
  std::vector<JsonValue> elements;  // array elements, in order
  std::vector<JsonMember> members;  // object members, ascending by name, names unique

  bool is_null() const { return kind == Kind::Null; }
  bool is_boolean() const { return kind == Kind::Boolean; }
  bool is_number() const { return kind == Kind::Number; }
  bool is_string() const { return kind == Kind::String; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }

  // The member of that exact name of an object; nullptr for a missing name or a value
  // that is not an object.
  const JsonValue* member(std::string_view name) const;
  bool has_member(std::string_view name) const { return member(name) != nullptr; }
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

struct JsonParseResult {
  std::optional<JsonValue> value;  // set on success
  std::string error;               // the reader's message with its position, on failure
  bool over_budget = false;        // the failure is JsonParseOptions::max_values
};

// Opt-in checks for readers whose format asks for them; the defaults check nothing.
struct JsonParseOptions {
  // Names that may not repeat within one object: a second occurrence fails with "duplicate
  // field `name`". Checked in objects nested at most `duplicate_check_depth` deep (the root
  // object is at depth 1); deeper objects keep the default rule (the last occurrence wins).
  std::vector<std::string_view> refused_duplicates;
  int duplicate_check_depth = 0;
  // At most this many values (every array, object, member value and element counts); 0 is
  // no limit. A text over it fails with "value count exceeds {max_values}" and over_budget.
  std::uint64_t max_values = 0;
};

// Parses the whole text as one JSON value.
JsonParseResult parse_json(std::string_view text);
JsonParseResult parse_json(std::string_view text, const JsonParseOptions& options);

// The streaming form of the reader, for a reader that must see the document as written:
// members in text order, repeated names each time. The handler is told of each value as the
// reader meets it; any handler call may answer false to stop the walk, which then fails with
// the handler's own message (the reader's error text is left empty). Syntax errors, the
// reader's nesting limit and its messages and positions are those of parse_json.
class JsonEventHandler {
 public:
  virtual ~JsonEventHandler() = default;
  // Before each value is looked at, with its depth (the root at 0).
  virtual bool value_start(int depth) = 0;
  // A null, boolean or number value.
  virtual bool scalar(const JsonValue& value) = 0;
  virtual bool string(std::string& text) = 0;
  // Before element `index` of an array, and before each member value its name, with the
  // depth of the array or object that holds them.
  virtual bool element(int depth, std::size_t index) = 0;
  virtual bool member_name(int depth, std::string& name) = 0;
  // After a container at `depth`; `count` is its number of elements or members.
  virtual bool array_end(int depth, std::size_t count) = 0;
  virtual bool object_end(int depth, std::size_t count) = 0;
};

struct JsonEventResult {
  bool ok = false;
  bool stopped = false;  // a handler answered false
  std::string error;     // the reader's message with its position, when not stopped
};
JsonEventResult parse_json_events(std::string_view text, JsonEventHandler& handler);

// The reader's string and number lexers, for readers that walk a JSON text themselves (a
// schema-driven reader that reports its own errors in document order). `pos` is the index
// of the opening quotation mark, or of the '-' or first digit. On success the token's value
// is stored and `pos` is moved past it; on failure the reader's message is returned and
// `pos` is left at the byte where the reader stopped.
std::optional<std::string> lex_json_string(std::string_view text, std::size_t& pos, std::string& out);
std::optional<std::string> lex_json_number(std::string_view text, std::size_t& pos, JsonValue& out);

}  // namespace lq
