// The topology's text read into a JSON tree with its arcs kept compact (see topojson.hpp).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geospatial/internal.hpp"
#include "geospatial/topojson.hpp"

namespace lq::topojson {

namespace {

// Builds the tree parse_json builds from the reader's events (members sorted by name, the
// last of a repeated name kept), except inside the root's "arcs" array, whose arcs are
// collected as raw arcs. Answers false (and so stops the reader) at anything a raw arc
// cannot hold, or at a second "arcs" member of the root.
class TopologyBuilder final : public JsonEventHandler {
 public:
  StreamedTopology result;

  bool value_start(int depth) override {
    if (in_arcs_) {
      if (depth == 2) arc_.clear();
      if (depth == 3) position_ = RawPosition{}, ordinates_ = 0;
      return depth <= 4;
    }
    frames_.emplace_back();
    return true;
  }

  bool scalar(const JsonValue& value) override {
    if (in_arcs_) {
      // Only an ordinate of a position: a finite number.
      if (depth_of_scalar_ != 4 || !value.is_number()) return false;
      const double v = geo::json_number_value(value);
      if (!std::isfinite(v)) return false;
      const bool integral = value.number_kind != JsonValue::NumberKind::Float;
      if (ordinates_ == 0) position_.x = v, position_.integral = integral;
      if (ordinates_ == 1) position_.y = v, position_.integral = position_.integral && integral;
      if (ordinates_ >= 2) position_.extra = true;
      return true;
    }
    frames_.back().value = value;
    return complete();
  }

  bool string(std::string& text) override {
    if (in_arcs_) return false;
    JsonValue& v = frames_.back().value;
    v.kind = JsonValue::Kind::String;
    v.string = std::move(text);
    return complete();
  }

  bool element(int depth, std::size_t index) override {
    if (in_arcs_) {
      // Elements of the arcs array (arcs), of an arc (positions) and of a position
      // (ordinates); nothing deeper.
      if (depth == 3) ordinates_ = index;
      depth_of_scalar_ = depth + 1;
      return depth >= 1 && depth <= 3;
    }
    Frame& f = frames_.back();
    f.value.kind = JsonValue::Kind::Array;
    if (depth == 1 && index == 0 && frames_.size() == 2 && frames_[0].value.kind == JsonValue::Kind::Object &&
        frames_[0].name == "arcs") {
      in_arcs_ = true;
      result.arcs_streamed = true;
    }
    return true;
  }

  bool member_name(int depth, std::string& name) override {
    if (in_arcs_) return false;
    Frame& f = frames_.back();
    f.value.kind = JsonValue::Kind::Object;
    if (depth == 0 && name == "arcs" && std::exchange(root_has_arcs_, true)) return false;
    f.name = std::move(name);
    return true;
  }

  bool array_end(int depth, std::size_t count) override {
    if (in_arcs_) {
      if (depth == 3) {
        if (count < 2) return false;
        arc_.push_back(position_);
        return true;
      }
      if (depth == 2) {
        if (count < 2) return false;
        result.arcs.push_back(std::move(arc_));
        arc_ = {};
        return true;
      }
      // An array inside a position (an empty one has no element to refuse) is no ordinate.
      if (depth != 1) return false;
      in_arcs_ = false;  // the arcs array itself ends: it stays in the tree, empty
    }
    frames_.back().value.kind = JsonValue::Kind::Array;
    return complete();
  }

  bool object_end(int, std::size_t) override {
    if (in_arcs_) return false;
    JsonValue& v = frames_.back().value;
    v.kind = JsonValue::Kind::Object;
    // Ascending by name; of a repeated name the last occurrence is kept.
    std::stable_sort(v.members.begin(), v.members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.name < b.name; });
    std::vector<JsonMember> unique;
    unique.reserve(v.members.size());
    for (JsonMember& m : v.members) {
      if (!unique.empty() && unique.back().name == m.name) {
        unique.back() = std::move(m);
      } else {
        unique.push_back(std::move(m));
      }
    }
    v.members = std::move(unique);
    return complete();
  }

 private:
  struct Frame {
    JsonValue value;
    std::string name;  // of an object: the name of the member being read
  };

  // The value on top is whole: it goes into its container, or becomes the root.
  bool complete() {
    Frame done = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) {
      result.root = std::move(done.value);
      return true;
    }
    Frame& parent = frames_.back();
    if (parent.value.kind == JsonValue::Kind::Object) {
      parent.value.members.push_back(JsonMember{std::move(parent.name), std::move(done.value)});
    } else {
      parent.value.elements.push_back(std::move(done.value));
    }
    return true;
  }

  std::vector<Frame> frames_;
  bool in_arcs_ = false;
  bool root_has_arcs_ = false;
  int depth_of_scalar_ = 0;
  std::size_t ordinates_ = 0;
  RawArc arc_;
  RawPosition position_;
};

}  // namespace

std::optional<StreamedTopology> stream_topology_text(std::string_view text) {
  TopologyBuilder builder;
  const JsonEventResult read = parse_json_events(text, builder);
  if (!read.ok) return std::nullopt;
  return std::move(builder.result);
}

}  // namespace lq::topojson
