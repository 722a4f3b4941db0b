// The Excalidraw scene records: one ExcalidrawElement per item of a scene's "elements"
// list, read from the JSON tree with its keys' types checked and absent keys defaulted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_reader.hpp"
#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

std::string default_excalidraw_stroke_color();
std::string default_excalidraw_background_color();

struct ExcalidrawElement {
  std::string id;
  std::string type;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string strokeColor = default_excalidraw_stroke_color();
  std::string backgroundColor = default_excalidraw_background_color();
  double strokeWidth = 2;
  std::string strokeStyle;
  double opacity = 100;
  std::optional<std::string> text;
  std::optional<double> fontSize;
  std::optional<std::vector<std::pair<double, double>>> points;
  bool isDeleted = false;
};

struct ExcalidrawDoc {
  std::vector<ExcalidrawElement> elements;
};

// The JSON reader's options for a scene: the element keys (and the scene's "elements") may
// not repeat within their object.
JsonParseOptions excalidraw_json_options(std::uint64_t max_values);

// One element from its JSON value: the error text ("missing field `type`", "invalid type:
// ..., expected ...") on failure.
bool deserialize_excalidraw_element(const JsonValue& value, ExcalidrawElement& out, std::string& error);

}  // namespace lq

namespace lq {

// The converter body over a decoded scene text: one page, or the scene's error.
Result<Page> render_excalidraw(std::string_view text);

}  // namespace lq
