// Excalidraw element records from the JSON tree. Repeated keys were already refused by the
// JSON reader (excalidraw_json_options); here each known key's value is type-checked and
// every other key is ignored whatever it holds.
#include "diagram/excalidraw/excalidraw_element.hpp"

namespace lq {
namespace {

// Reads one element record from its JSON object, stopping at the first value of the wrong type.
// deserialize_excalidraw_element walks the members and hands each known one to read_number,
// read_text or read_points, which fill the record or describe the mismatch through type_error. The
// error string is passed down through all of them and means something only when the result is
// false. By then the record may be partly filled, so a caller has to drop it.
const char* kind_name(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Boolean: return "boolean";
    case JsonValue::Kind::Number: return "number";
    case JsonValue::Kind::String: return "string";
    case JsonValue::Kind::Array: return "sequence";
    case JsonValue::Kind::Object: return "map";
  }
  return "value";
}

// Integers beyond 2^53 lose precision as doubles: 9007199254740993 becomes 9007199254740992.
double number_of(const JsonValue& v) {
  switch (v.number_kind) {
    case JsonValue::NumberKind::Unsigned: return static_cast<double>(v.unsigned_number);
    case JsonValue::NumberKind::Signed: return static_cast<double>(v.signed_number);
    case JsonValue::NumberKind::Float: return v.float_number;
  }
  return 0;
}

// Returns false in every case, so a reader can report and fail in one statement. A "width" given
// as text yields "invalid type: string, expected f64 for `width`".
bool type_error(std::string& error, std::string_view key, const JsonValue& v, std::string_view expected) {
  error = "invalid type: " + std::string(kind_name(v)) + ", expected " + std::string(expected) + " for `" +
          std::string(key) + "`";
  return false;
}

bool read_number(const JsonValue& v, std::string_view key, double& out, std::string& error) {
  if (!v.is_number()) return type_error(error, key, v, "f64");
  out = number_of(v);
  return true;
}

bool read_text(const JsonValue& v, std::string_view key, std::string& out, std::string& error) {
  if (!v.is_string()) return type_error(error, key, v, "a string");
  out = v.string;
  return true;
}

// Each point must be an array of exactly two numbers; a third value such as a pressure is refused,
// not dropped. An empty list is accepted and leaves `out` empty.
bool read_points(const JsonValue& v, std::vector<std::pair<double, double>>& out, std::string& error) {
  if (!v.is_array()) return type_error(error, "points", v, "a sequence");
  out.reserve(v.elements.size());
  for (const JsonValue& point : v.elements) {
    if (!point.is_array()) return type_error(error, "points", point, "a point of two numbers");
    if (point.elements.size() != 2) {
      error = "invalid length " + std::to_string(point.elements.size()) + ", expected 2 numbers for a point";
      return false;
    }
    double px = 0;
    double py = 0;
    if (!read_number(point.elements[0], "points", px, error) || !read_number(point.elements[1], "points", py, error)) {
      return false;
    }
    out.emplace_back(px, py);
  }
  return true;
}

}  // namespace

std::string default_excalidraw_stroke_color() { return "#1e1e1e"; }
// element_fill in the converter treats this word as no fill, so the two must stay in step.
std::string default_excalidraw_background_color() { return "transparent"; }

JsonParseOptions excalidraw_json_options(std::uint64_t max_values) {
  JsonParseOptions options;
  // These are the keys deserialize_excalidraw_element knows, plus the scene's own "elements". A
  // key added there belongs here too; otherwise a repeated one would silently overwrite the
  // earlier value.
  options.refused_duplicates = {
      "elements",        "id",          "type",        "x",       "y",    "width",    "height", "strokeColor",
      "backgroundColor", "strokeWidth", "strokeStyle", "opacity", "text", "fontSize", "points", "isDeleted"};
  // The scene object (1), the element list (2) and its elements (3); the list may also
  // stand inside a one-item array (elements at 3 again).
  options.duplicate_check_depth = 3;
  options.max_values = max_values;
  return options;
}

// Fields whose keys are absent keep what `out` already holds, so pass a freshly made record to get
// the defaults.
bool deserialize_excalidraw_element(const JsonValue& value, ExcalidrawElement& out, std::string& error) {
  if (!value.is_object()) {
    error = "invalid type: " + std::string(kind_name(value)) + ", expected struct ExcalidrawElement";
    return false;
  }
  // Tracks the key, not its value: an empty "type" is accepted, and the converter then draws
  // nothing for it.
  bool has_type = false;
  for (const JsonMember& m : value.members) {
    const std::string_view key = m.name;
    const JsonValue& v = m.value;
    bool good = true;
    if (key == "id") {
      good = read_text(v, key, out.id, error);
    } else if (key == "type") {
      good = read_text(v, key, out.type, error);
      has_type = true;
    } else if (key == "x") {
      good = read_number(v, key, out.x, error);
    } else if (key == "y") {
      good = read_number(v, key, out.y, error);
    } else if (key == "width") {
      good = read_number(v, key, out.width, error);
    } else if (key == "height") {
      good = read_number(v, key, out.height, error);
    } else if (key == "strokeColor") {
      good = read_text(v, key, out.strokeColor, error);
    } else if (key == "backgroundColor") {
      good = read_text(v, key, out.backgroundColor, error);
    } else if (key == "strokeWidth") {
      good = read_number(v, key, out.strokeWidth, error);
    } else if (key == "strokeStyle") {
      good = read_text(v, key, out.strokeStyle, error);
    } else if (key == "opacity") {
      good = read_number(v, key, out.opacity, error);
    } else if (key == "text") {
      // For "text", "fontSize" and "points", null means the same as an absent key. For every other
      // known key, null is a type error.
      if (!v.is_null()) {
        std::string text;
        good = read_text(v, key, text, error);
        out.text = std::move(text);
      }
    } else if (key == "fontSize") {
      if (!v.is_null()) {
        double size = 0;
        good = read_number(v, key, size, error);
        out.fontSize = size;
      }
    } else if (key == "points") {
      if (!v.is_null()) {
        std::vector<std::pair<double, double>> points;
        good = read_points(v, points, error);
        out.points = std::move(points);
      }
    } else if (key == "isDeleted") {
      // Returns directly, as no read helper exists for booleans; null is refused here as well.
      if (!v.is_boolean()) return type_error(error, key, v, "a boolean");
      out.isDeleted = v.boolean;
    }
    if (!good) return false;
  }
  // Checked after the loop because members may come in any order; "type" is the one key that must
  // be present.
  if (!has_type) {
    error = "missing field `type`";
    return false;
  }
  return true;
}

}  // namespace lq
