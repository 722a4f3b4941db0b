// Streaming reader of a chart part: one pass over the XML events, a stack of open local
// names, and only the values the preview renderer draws. Every list growth is counted
// against one slot budget before memory is taken.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/chart/chart_part.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// Where captured text goes, decided once when its element starts and used again when it ends.
// Nowhere means the text is skipped.
enum class TextTarget : std::uint8_t { Nowhere, Title, AxisTitle, SeriesName, Category, XValue, Value, BubbleSize };

// Titles, text sizes and label positions all use this test to tell what belongs to an axis from
// what belongs to the chart.
bool is_axis_element(std::string_view local) {
  return local == "valAx" || local == "catAx" || local == "dateAx" || local == "serAx";
}

// Matches an open element at any depth, unlike stack_at, which asks for an exact place. The
// handlers call it before the current element is pushed, so it sees ancestors only.
bool stack_has(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

// Picks the target from the open ancestors. Outside a series only title text counts; inside one
// the enclosing part decides, so a v under cat is a category and the same v under val is a value.
TextTarget text_target_of_stack(const std::vector<std::string_view>& stack, bool series_open) {
  if (!series_open) {
    if (!stack_has(stack, "title")) return TextTarget::Nowhere;
    // An axis's own title is not the chart's.
    return std::any_of(stack.begin(), stack.end(), is_axis_element) ? TextTarget::AxisTitle : TextTarget::Title;
  }
  if (stack_has(stack, "tx")) return TextTarget::SeriesName;
  if (stack_has(stack, "xVal")) return TextTarget::XValue;
  if (stack_has(stack, "cat")) return TextTarget::Category;
  if (stack_has(stack, "bubbleSize")) return TextTarget::BubbleSize;
  // Scatter and bubble series keep their y values under yVal, other kinds under val; both fill the
  // one values list.
  if (stack_has(stack, "yVal") || stack_has(stack, "val")) return TextTarget::Value;
  return TextTarget::Nowhere;
}

// A missing attribute counts as false, the same as a false value.
bool is_true_value(const std::optional<std::string>& text) { return text && parse_bool_text(*text); }

bool stack_has_legend(const std::vector<std::string_view>& stack) { return stack_has(stack, "legend"); }

// An unsigned decimal with an optional '+', digits only, that fits in 64 bits.
std::optional<std::uint64_t> unsigned_value(const std::optional<std::string>& text) {
  // Missing and malformed numbers look the same to callers, and each picks its own fallback: a
  // point index takes the next automatic one, a point count becomes 0, and a setting is ignored.
  if (!text) return std::nullopt;
  return parse_u64_text(*text);
}

// Any other value, such as clustered, and a missing attribute give Standard.
ChartGrouping grouping_of(const std::optional<std::string>& val) {
  if (val && *val == "stacked") return ChartGrouping::Stacked;
  if (val && *val == "percentStacked") return ChartGrouping::PercentStacked;
  return ChartGrouping::Standard;
}

ScatterStyle scatter_style_of(const std::optional<std::string>& val) {
  if (!val) return ScatterStyle::Other;
  if (*val == "marker") return ScatterStyle::Marker;
  if (*val == "line") return ScatterStyle::Line;
  if (*val == "smooth") return ScatterStyle::Smooth;
  if (*val == "smoothMarker") return ScatterStyle::SmoothMarker;
  return ScatterStyle::Other;
}

// The data points whose own fills are kept.
constexpr std::size_t kMaxPointFills = 4096;

// The chart groups one plot area may hold.
constexpr std::size_t kMaxChartGroups = 16;

// A reference longer than this is not a range a chart series draws from.
constexpr std::size_t kMaxReferenceBytes = 1024;

// "#RRGGBB" of a six-digit hexadecimal colour value.
std::optional<std::string> hex_color(std::string_view val) {
  // Exactly six digits are taken, so ff8000 gives #FF8000 while a three- or eight-digit value
  // gives nothing and the caller keeps the colour it had.
  if (val.size() != 6) return std::nullopt;
  std::string out = "#";
  for (char c : val) {
    // The cast matters: isxdigit and toupper are undefined for negative char values, which bytes
    // above 127 can be.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

// The colours of the default theme's accents and text and background slots.
std::optional<std::string> scheme_color(std::string_view val) {
  // A fixed table: the colours do not follow the package's own theme. A name outside it gives
  // nothing, and the setting stays as it was.
  static constexpr std::pair<std::string_view, std::string_view> kScheme[] = {
      {"accent1", "#4472C4"}, {"accent2", "#ED7D31"}, {"accent3", "#A5A5A5"}, {"accent4", "#FFC000"},
      {"accent5", "#5B9BD5"}, {"accent6", "#70AD47"}, {"tx1", "#000000"},     {"dk1", "#000000"},
      {"bg1", "#FFFFFF"},     {"lt1", "#FFFFFF"},     {"tx2", "#44546A"},     {"dk2", "#44546A"},
      {"bg2", "#E7E6E6"},     {"lt2", "#E7E6E6"}};
  for (const auto& [name, color] : kScheme) {
    if (val == name) return std::string(color);
  }
  return std::nullopt;
}

// Text that is no number, or one that is infinite or NaN, becomes an empty value, so the renderer
// is handed finite numbers or gaps.
std::optional<double> finite_number(std::string_view text) {
  auto value = xml::parse_decimal_f64(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Turns the event stream into one model. on_start decides what an element's text is for and pushes
// its name, handle collects the text, and on_end stores it and pops. Settings held in attributes
// are applied at once, judged by the stack of open ancestors. run moves the model out at its end,
// so a parser serves for one part.
class ChartPartParser {
 public:
  explicit ChartPartParser(std::uint64_t max_events) : max_events_(max_events) {}

  Result<ChartPartModel> run(std::string_view bytes) {
    xml::XmlReader reader(bytes, xml::XmlReaderOptions{.check_end_names = true, .trim_text = true});
    // The check comes before the read, so the end of input needs a turn of its own: with a limit
    // of 3, a part of three events fails on the fourth turn, before Eof is seen.
    for (std::uint64_t handled = 0;; ++handled) {
      if (handled >= max_events_)
        return ConvertError::limit("chart XML exceeds " + std::to_string(max_events_) + " events");
      auto event = reader.next();
      if (!event) return std::move(event).error();
      if (event->kind == xml::XmlEventKind::Eof) break;
      if (auto status = handle(*event); !status) return std::move(status).error();
    }
    // Covers both a value axis without a format and a source-linked one, whose format was cleared.
    // The first series' cached code stands in, and stays empty if that series has none.
    if (model_.value_axis_format.empty() && !model_.series.empty()) {
      model_.value_axis_format = model_.series.front().format_code;
    }
    // Must follow the last event, since kind and secondary axes depend on all groups together.
    finish_groups();
    return std::move(model_);
  }

 private:
  Status handle(const xml::XmlEvent& event) {
    switch (event.kind) {
      case xml::XmlEventKind::Start: return on_start(event);
      case xml::XmlEventKind::Empty: return on_empty(event);
      case xml::XmlEventKind::End: return on_end(event);
      case xml::XmlEventKind::Text:
        // References and format codes have their own buffer and flag, apart from the text capture
        // below. A piece that would take the buffer past 1024 bytes is not added.
        if (capture_ref_ && ref_buffer_.size() + event.content.size() <= kMaxReferenceBytes) {
          ref_buffer_.append(event.content);
        }
        if (!capture_) return {};
        // Only captured text is checked for valid UTF-8; text the model does not keep passes
        // unread.
        if (auto fault = utf8_error_text(event.content)) return ConvertError::invalid("invalid chart text: " + *fault);
        buffer_.append(event.content);
        return {};
      case xml::XmlEventKind::Reference: {
        if (!capture_) return {};
        // Entity references arrive as events of their own, so a name such as A&amp;B is put
        // together from three pieces in the buffer.
        auto text = xml::resolve_entity_ref(event.content, "chart text");
        if (!text) return std::move(text).error();
        buffer_.append(*text);
        return {};
      }
      default: return {};
    }
  }

  // A chart group element of the plot area opens a group of its kind; a kind the preview
  // does not draw is kept by name, to be reported.
  void apply_kind_rule(std::string_view local) {
    constexpr std::string_view suffix = "Chart";
    if (local.size() < suffix.size() || local.substr(local.size() - suffix.size()) != suffix) return;
    // The group's own element is not on the stack yet, so its parent is at place 0. This keeps
    // names that merely end in Chart elsewhere in the part from opening a group.
    if (stack_at(0) != "plotArea" || model_.groups.size() >= kMaxChartGroups) return;
    ChartPartGroup& group = model_.groups.emplace_back();
    const auto kind = chart_kind_of_element(local);
    group.kind = kind.value_or(ChartPartKind::Unsupported);
    group.drawn = kind.has_value();
    // Each kind is listed once, so two surfaceChart groups are named once in the warning.
    if (!kind && std::find(model_.left_out.begin(), model_.left_out.end(), local) == model_.left_out.end()) {
      model_.left_out.emplace_back(local);
    }
  }

  // The group being read: an element directly inside the plot area is open.
  ChartPartGroup* open_group() {
    if (model_.groups.empty()) return nullptr;
    const auto plot = std::find(stack_.begin(), stack_.end(), std::string_view("plotArea"));
    if (plot == stack_.end() || plot + 1 == stack_.end()) return nullptr;
    return &model_.groups.back();
  }

  // The model's kind from its drawn groups: one gives its own, several a combination; the
  // second value axis is the one the first drawn group does not use.
  void finish_groups() {
    // Groups that are not drawn do not count here: a surfaceChart beside one barChart gives kind
    // Bar, not Combo.
    const ChartPartGroup* first = nullptr;
    std::size_t drawn = 0;
    for (ChartPartGroup& group : model_.groups) {
      if (!group.drawn) continue;
      ++drawn;
      if (!first) {
        first = &group;
        continue;
      }
      // One axis id unknown to the first drawn group is enough. With ids 1 and 2 on the first
      // group, a group on 3 and 4 is secondary, while one on 1 and 2 shares its axes.
      for (std::uint32_t id : group.axis_ids) {
        if (std::find(first->axis_ids.begin(), first->axis_ids.end(), id) == first->axis_ids.end()) {
          group.secondary = true;
        }
      }
    }
    if (!first) {
      // Groups, none of them drawn; a part without any keeps the default kind.
      if (!model_.groups.empty()) model_.kind = ChartPartKind::Unsupported;
      return;
    }
    // These replace what the grouping and barDir elements wrote to the model while reading, where
    // the last one read had won.
    model_.kind = drawn == 1 ? first->kind : ChartPartKind::Combo;
    model_.grouping = first->grouping;
    model_.horizontal = first->horizontal;
  }

  // A text size (sz, hundredths of a point) of run or default run properties, by the part
  // of the chart it stands in.
  void apply_text_size(const xml::XmlEvent& event) {
    const auto sz = unsigned_value(xml::attr_local(event, "sz"));
    // Sizes from 1 to 4000 points are accepted; 1400 gives 14 points. Anything else leaves the
    // slot free for a later size.
    if (!sz || *sz < 100 || *sz > 400000) return;
    const double points = static_cast<double>(*sz) / 100.0;
    ChartTextSizes& t = model_.text_sizes;
    std::optional<double>* slot = nullptr;
    const bool axis = std::any_of(stack_.begin(), stack_.end(), is_axis_element);
    // The order of the tests matters, as an element can have several of these ancestors. An axis
    // title lies inside both title and valAx, and must set the axis title's size rather than that
    // of the value labels.
    if (stack_has(stack_, "title")) {
      slot = axis ? &t.axis_title : &t.title;
    } else if (stack_has(stack_, "legend")) {
      slot = &t.legend;
    } else if (stack_has(stack_, "dLbls")) {
      slot = &t.labels;
    } else if (stack_has(stack_, "valAx")) {
      slot = &t.value;
    } else if (axis) {
      // valAx was taken above, so what remains is a category, date or series axis.
      slot = &t.category;
    } else if (stack_.size() >= 2 && stack_[0] == "chartSpace" && stack_[1] == "txPr") {
      slot = &t.base;
    }
    // The first size found for a slot wins; later runs with other sizes do not change it.
    if (slot && !*slot) *slot = points;
  }

  // A point without a readable idx takes the number after the previous point's. The bound also
  // keeps the index + 1 of the callers from overflowing.
  Result<std::uint64_t> point_index(const xml::XmlEvent& event) {
    const auto index = unsigned_value(xml::attr_local(event, "idx")).value_or(next_auto_index_);
    if (index >= max_events_) {
      return ConvertError::limit("chart point index " + std::to_string(index) + " exceeds chart event limit " +
                                 std::to_string(max_events_));
    }
    return index;
  }

  // Charges growth against the budget shared by all lists of all series, and must be called before
  // the resize. With 999998 slots used, growing by 2 passes and growing by 3 fails. A list already
  // long enough costs nothing.
  Status grow_to(std::size_t old_size, std::uint64_t new_size) {
    if (new_size <= old_size) return {};
    const std::uint64_t growth = new_size - old_size;
    if (growth > kChartCacheSlotLimit - std::min(slots_used_, kChartCacheSlotLimit) ||
        slots_used_ > kChartCacheSlotLimit) {
      return ConvertError::limit("chart cache arrays exceed " + std::to_string(kChartCacheSlotLimit) + " slots");
    }
    slots_used_ += growth;
    return {};
  }

  // Grows `list` for one point and returns the slot to fill.
  template <class T>
  Result<std::size_t> slot_for_point(std::vector<std::optional<T>>& list) {
    // An indexed point may leave gaps: index 5 on a list of 2 asks for 6 slots, charges 4 and
    // fills the last, while slots 2 to 4 stay empty. Text outside a point goes to the end of the
    // list.
    const std::uint64_t wanted = text_has_index_ ? text_point_index_ + 1 : list.size() + 1;
    if (auto status = grow_to(list.size(), wanted); !status) return std::move(status).error();
    if (wanted > list.size()) list.resize(static_cast<std::size_t>(wanted));
    return text_has_index_ ? static_cast<std::size_t>(text_point_index_) : list.size() - 1;
  }

  // Sizes the list ahead of its points, so trailing points without a value still have slots, and
  // the points that follow are not charged again. A missing or malformed count is 0 and changes
  // nothing.
  Status apply_point_count(const xml::XmlEvent& event) {
    const auto count = unsigned_value(xml::attr_local(event, "val")).value_or(0);
    // Tested before the series check, so an excessive count fails the part wherever it stands. A
    // count equal to the limit passes, though the highest index is one less.
    if (count > max_events_) {
      return ConvertError::limit("chart point count " + std::to_string(count) + " exceeds chart event limit " +
                                 std::to_string(max_events_));
    }
    if (!series_) return {};
    auto grow = [&](auto& list) -> Status {
      if (auto status = grow_to(list.size(), count); !status) return status;
      if (count > list.size()) list.resize(static_cast<std::size_t>(count));
      return {};
    };
    switch (text_target_of_stack(stack_, true)) {
      case TextTarget::Category: return grow(series_->categories);
      case TextTarget::XValue: return grow(series_->x_values);
      case TextTarget::Value: return grow(series_->values);
      case TextTarget::BubbleSize: return grow(series_->sizes);
      default: return {};
    }
  }

  void apply_delete(const xml::XmlEvent& event) {
    if (stack_has_legend(stack_) && is_true_value(xml::attr_local(event, "val"))) model_.legend = false;
  }

  // The helpers called here expect the stack to hold ancestors only, so the push must stay last.
  Status on_start(const xml::XmlEvent& event) {
    const auto local = event.tag.local_name();
    apply_kind_rule(local);
    apply_settings(event, local);
    if ((local == "f" || local == "formatCode") && series_) {
      ref_target_ = text_target_of_stack(stack_, true);
      ref_is_format_ = local == "formatCode";
      // A format code is kept only from the values, not from the x values, categories or bubble
      // sizes.
      capture_ref_ = ref_target_ != TextTarget::Nowhere && (!ref_is_format_ || ref_target_ == TextTarget::Value);
      if (capture_ref_) ref_buffer_.clear();
    } else if (local == "t" || local == "v") {
      target_ = text_target_of_stack(stack_, series_.has_value());
      capture_ = target_ != TextTarget::Nowhere;
      if (capture_) {
        // The index is copied when the text starts, so that the store at its end uses the point
        // this text began in.
        text_has_index_ = has_index_;
        text_point_index_ = point_index_;
        buffer_.clear();
      }
    } else if (local == "pt") {
      auto index = point_index(event);
      if (!index) return std::move(index).error();
      point_index_ = *index;
      next_auto_index_ = *index + 1;
      has_index_ = true;
    } else if (local == "ser") {
      series_ = ChartPartSeries{};
      // The series belongs to the group opened last, which is the one enclosing it. It is 0 when
      // there is no group, so check that groups is not empty before using it as an index.
      series_->group = model_.groups.empty() ? 0 : model_.groups.size() - 1;
    } else if (local == "legend") {
      model_.legend = true;
    } else if (local == "delete") {
      apply_delete(event);
    } else if (local == "ptCount") {
      if (auto status = apply_point_count(event); !status) return status;
    } else if (local == "numCache" || local == "strCache" || local == "multiLvlStrCache") {
      // Numbering restarts with each cache; otherwise points without idx in the values would carry
      // on from the count of the categories.
      next_auto_index_ = 0;
    }
    stack_.push_back(local);
    return {};
  }

  // Handles elements without content. They are not pushed, because only on_end pops the stack.
  Status on_empty(const xml::XmlEvent& event) {
    const auto local = event.tag.local_name();
    apply_kind_rule(local);
    apply_settings(event, local);
    if (local == "barDir") {
      model_.horizontal = xml::attr_local(event, "val") == std::optional<std::string>("bar");
      if (ChartPartGroup* group = open_group()) group->horizontal = model_.horizontal;
    } else if (local == "grouping") {
      model_.grouping = grouping_of(xml::attr_local(event, "val"));
      if (ChartPartGroup* group = open_group()) group->grouping = model_.grouping;
    } else if (local == "firstSliceAng") {
      const auto angle = unsigned_value(xml::attr_local(event, "val"));
      if (ChartPartGroup* group = open_group(); group && angle && *angle <= 360) {
        // Angles run from 0 to 360; a larger or malformed one leaves the group's angle as it was.
        group->first_slice_angle = static_cast<double>(*angle);
      }
    } else if (local == "idx" && series_ && stack_at(0) == "dPt") {
      const auto index = unsigned_value(xml::attr_local(event, "val"));
      point_ = index && *index < kMaxPointFills ? std::optional<std::size_t>(*index) : std::nullopt;
    } else if (local == "radarStyle") {
      if (ChartPartGroup* group = open_group()) group->filled = xml::attr_local(event, "val") == "filled";
    } else if (local == "axId" && !series_) {
      ChartPartGroup* group = open_group();
      const auto id = unsigned_value(xml::attr_local(event, "val"));
      if (group && id && stack_at(1) == "plotArea" && group->axis_ids.size() < 4) {
        group->axis_ids.push_back(static_cast<std::uint32_t>(*id));
      }
    } else if (local == "orientation") {
      // The orientation of value axes is not taken up; only category and date axes can reverse the
      // categories.
      if (stack_at(0) == "scaling" && (stack_at(1) == "catAx" || stack_at(1) == "dateAx")) {
        model_.categories_reversed = xml::attr_local(event, "val") == "maxMin";
      }
    } else if (local == "scatterStyle") {
      model_.scatter_style = scatter_style_of(xml::attr_local(event, "val"));
    } else if (local == "holeSize") {
      const auto value = unsigned_value(xml::attr_local(event, "val"));
      // The old value goes first, so a hole size outside 10 to 90 leaves none rather than an
      // earlier one.
      model_.inner_percent = std::nullopt;
      if (value && *value >= 10 && *value <= 90) model_.inner_percent = static_cast<std::uint8_t>(*value);
    } else if (local == "legend") {
      model_.legend = true;
    } else if (local == "delete") {
      apply_delete(event);
    } else if (local == "pt") {
      // An empty point stores nothing but still takes up its number: between points 1 and 3, it
      // leaves slot 2 empty.
      auto index = point_index(event);
      if (!index) return std::move(index).error();
      next_auto_index_ = *index + 1;
    } else if (local == "ptCount") {
      return apply_point_count(event);
    }
    return {};
  }

  // Works from the target and flags saved in on_start, so nothing has to be worked out from the
  // stack again.
  Status on_end(const xml::XmlEvent& event) {
    const auto local = event.tag.local_name();
    if ((local == "f" || local == "formatCode") && capture_ref_) {
      if (ref_is_format_) {
        if (series_ && series_->format_code.empty()) series_->format_code = ref_buffer_;
      } else {
        store_reference();
      }
      capture_ref_ = false;
    }
    if (local == "ser") {
      // A series is added even if it holds no values, so the model's list keeps the order and
      // count of the part's series.
      if (series_) model_.series.push_back(std::move(*series_));
      series_.reset();
    } else if (local == "pt") {
      has_index_ = false;
    } else if ((local == "t" || local == "v") && capture_) {
      if (auto status = store(); !status) return status;
      capture_ = false;
    }
    if (!stack_.empty()) stack_.pop_back();
    return {};
  }

  // Moves the finished buffer to its target. A failure can come only from the slot budget, when a
  // list has to grow.
  Status store() {
    switch (target_) {
      case TextTarget::Title:
        if (!buffer_.empty()) {
          // A title can consist of several runs, which are joined by spaces: Sales and 2020 become
          // Sales 2020.
          if (!model_.title.empty()) model_.title.push_back(' ');
          model_.title += buffer_;
        }
        return {};
      case TextTarget::AxisTitle:
        if (!buffer_.empty()) {
          // Uses the axis flags as they stand now, so axPos takes effect only if it was read
          // before the title.
          std::string& title = !axis_vertical_ ? model_.horizontal_axis_title
                               : axis_right_   ? model_.right_axis_title
                                               : model_.vertical_axis_title;
          if (!title.empty()) title.push_back(' ');
          title += buffer_;
        }
        return {};
      case TextTarget::SeriesName:
        // The first text that is not empty names the series; later ones are ignored.
        if (series_ && series_->name.empty()) series_->name = buffer_;
        return {};
      case TextTarget::Category:
        if (!series_) return {};
        return store_in(series_->categories, std::optional<std::string>(buffer_));
      case TextTarget::XValue:
        if (!series_) return {};
        // Text that is no finite number still takes its slot, as an empty value, so later points
        // keep their places beside their categories.
        return store_in(series_->x_values, finite_number(buffer_));
      case TextTarget::Value:
        if (!series_) return {};
        return store_in(series_->values, finite_number(buffer_));
      case TextTarget::BubbleSize:
        if (!series_) return {};
        return store_in(series_->sizes, finite_number(buffer_));
      case TextTarget::Nowhere: return {};
    }
    return {};
  }

  // A later reference for the same list replaces the earlier one. Bubble sizes have no reference
  // field, so theirs is dropped.
  void store_reference() {
    if (!series_) return;
    switch (ref_target_) {
      case TextTarget::SeriesName: series_->name_ref = ref_buffer_; break;
      case TextTarget::Category: series_->category_ref = ref_buffer_; break;
      case TextTarget::XValue: series_->x_ref = ref_buffer_; break;
      case TextTarget::Value: series_->value_ref = ref_buffer_; break;
      default: break;
    }
  }

  // The stack's local name `back` places from its top (0: the innermost open element).
  std::string_view stack_at(std::size_t back) const {
    // Gives an empty name beyond the bottom of the stack, so callers can test several levels
    // without checking the depth.
    return back < stack_.size() ? stack_[stack_.size() - 1 - back] : std::string_view();
  }

  // Colours, markers, data labels and gridlines: the few settings the preview draws.
  void apply_settings(const xml::XmlEvent& event, std::string_view local) {
    if (local == "defRPr" || local == "rPr") apply_text_size(event);
    // The exact depth keeps out the fills of nested shapes: only chartSpace, spPr and solidFill
    // may be open.
    const bool chart_space_fill = stack_at(1) == "spPr" && stack_at(2) == "chartSpace" && stack_.size() == 3;
    if (local == "noFill" && stack_at(0) == "spPr" && stack_at(1) == "chartSpace" && stack_.size() == 2) {
      // An empty background means no fill at all, which differs from the white default.
      model_.background.reset();
      return;
    }
    if (local == "srgbClr" || local == "schemeClr") {
      const auto val = xml::attr_local(event, "val");
      if (!val) return;
      const std::optional<std::string> color = local == "srgbClr" ? hex_color(*val) : scheme_color(*val);
      if (!color) return;
      if (chart_space_fill && stack_at(0) == "solidFill") {
        model_.background = color;
        return;
      }
      if (!series_) return;
      // A point's outline has ln between solidFill and spPr, so its colour does not match here and
      // the fill is left alone.
      if (stack_at(0) == "solidFill" && stack_at(1) == "spPr" && stack_at(2) == "dPt") {
        set_point_fill(*color);
        return;
      }
      // Only the series' own shape properties: not those of its points, markers or labels.
      if (stack_at(0) == "solidFill" && stack_at(1) == "spPr" && stack_at(2) == "ser") {
        series_->fill_color = color;
      } else if (stack_at(0) == "solidFill" && stack_at(1) == "ln" && stack_at(2) == "spPr" && stack_at(3) == "ser") {
        series_->line_color = color;
      }
    } else if (local == "symbol") {
      if (series_ && stack_at(0) == "marker" && stack_at(1) == "ser") {
        series_->marker = xml::attr_local(event, "val").value_or("");
      }
    } else if (local == "marker") {
      // Inside a series the same element holds that series' symbol; directly under a line group it
      // is the switch for the whole group.
      if (stack_at(0) == "lineChart" || stack_at(0) == "line3DChart") {
        model_.line_markers = is_true_value(xml::attr_local(event, "val"));
      }
    } else if (local == "showVal") {
      if (stack_at(0) != "dLbls" || !is_true_value(xml::attr_local(event, "val"))) return;
      // Labels switched on directly under a series apply to it alone; under a chart group they set
      // the flag for the whole model. Those of a single point have another parent and were turned
      // away above.
      if (series_ && stack_at(1) == "ser") {
        series_->data_labels = true;
      } else if (!series_ && chart_kind_of_element(stack_at(1))) {
        model_.data_labels = true;
      }
    } else if (local == "majorGridlines") {
      if (stack_at(0) == "valAx") model_.value_gridlines = true;
    } else if (local == "numFmt" && stack_at(0) == "valAx") {
      const auto code = xml::attr_local(event, "formatCode");
      value_axis_linked_ = is_true_value(xml::attr_local(event, "sourceLinked"));
      // Left empty when source-linked, which makes run fall back to the first series' format code.
      model_.value_axis_format = code && !value_axis_linked_ ? *code : "";
    } else if (local == "axPos") {
      // The axis's place decides where its title goes; category axes lie below unless placed.
      const auto pos = xml::attr_local(event, "val").value_or("b");
      axis_vertical_ = pos == "l" || pos == "r";
      axis_right_ = pos == "r";
    } else if (is_axis_element(local)) {
      // Resets both flags as each axis opens, so nothing carries over from the axis before: value
      // axes start as vertical and the others as horizontal, until axPos says otherwise.
      axis_vertical_ = local == "valAx";
      axis_right_ = false;
    } else if (local == "noFill") {
      if (series_ && stack_at(0) == "ln" && stack_at(1) == "spPr" && stack_at(2) == "ser") series_->line_hidden = true;
      if (series_ && stack_at(0) == "spPr" && stack_at(1) == "dPt") set_point_fill("none");
    }
  }

  // The fill of the data point being read (c:dPt after its c:idx).
  void set_point_fill(std::string fill) {
    // Without a usable index there is no place for the fill, so it is dropped.
    if (!series_ || !point_) return;
    // Grows just far enough: index 3 on an empty list makes four entries, the first three empty,
    // meaning no fill of their own. kMaxPointFills bounds the length.
    if (series_->point_fills.size() <= *point_) series_->point_fills.resize(*point_ + 1);
    series_->point_fills[*point_] = std::move(fill);
  }

  // Shared by all the point lists, so each one grows under the same budget and index rules.
  template <class T>
  Status store_in(std::vector<std::optional<T>>& list, std::optional<T> value) {
    auto slot = slot_for_point(list);
    if (!slot) return std::move(slot).error();
    list[*slot] = std::move(value);
    return {};
  }

  std::uint64_t max_events_;
  ChartPartModel model_;
  // Holds views, not copies, so each name must stay readable until its element closes.
  std::vector<std::string_view> stack_;
  // Set from the start of a ser element to its end; whether it is set also tells series text from
  // chart text.
  std::optional<ChartPartSeries> series_;
  std::string buffer_;
  TextTarget target_ = TextTarget::Nowhere;
  bool capture_ = false;
  bool text_has_index_ = false;
  std::uint64_t text_point_index_ = 0;
  // The index of the pt last opened; it counts only while has_index_ is true.
  std::uint64_t point_index_ = 0;
  std::uint64_t next_auto_index_ = 0;
  bool has_index_ = false;
  // Slots taken by all series so far. It only grows, and grow_to keeps it within
  // kChartCacheSlotLimit.
  std::uint64_t slots_used_ = 0;
  // Whether the axis being read lies beside the plot (its title is drawn upright).
  bool axis_vertical_ = false;
  // The index of the data point (c:dPt) being read.
  std::optional<std::size_t> point_;
  // Whether it lies at the right of the plot (a second value axis).
  bool axis_right_ = false;
  // The value axis takes its number format from the values (numFmt sourceLinked).
  bool value_axis_linked_ = false;
  bool ref_is_format_ = false;
  // The reference text being read (c:f of a series part).
  bool capture_ref_ = false;
  TextTarget ref_target_ = TextTarget::Nowhere;
  std::string ref_buffer_;
};

}  // namespace

// Flat and 3D forms share one kind, so a 3D chart is drawn flat. The parser also uses this to
// recognise the parent of group-wide data labels.
std::optional<ChartPartKind> chart_kind_of_element(std::string_view local_name) {
  if (local_name == "barChart" || local_name == "bar3DChart") return ChartPartKind::Bar;
  if (local_name == "lineChart" || local_name == "line3DChart") return ChartPartKind::Line;
  if (local_name == "pieChart" || local_name == "pie3DChart") return ChartPartKind::Pie;
  if (local_name == "doughnutChart") return ChartPartKind::Doughnut;
  if (local_name == "areaChart" || local_name == "area3DChart") return ChartPartKind::Area;
  if (local_name == "scatterChart") return ChartPartKind::Scatter;
  if (local_name == "bubbleChart") return ChartPartKind::Bubble;
  if (local_name == "radarChart") return ChartPartKind::Radar;
  if (local_name == "stockChart") return ChartPartKind::Stock;
  return std::nullopt;
}

// Each call builds a fresh parser, so nothing carries over from one part to the next.
Result<ChartPartModel> parse_chart_part(std::string_view bytes, std::uint64_t max_events) {
  return ChartPartParser(max_events).run(bytes);
}

bool chart_fails_alone(const ConvertError& error) { return error.kind == ErrorKind::LimitExceeded; }

std::optional<std::string> chart_left_out_warning(std::string_view part, const ChartPartModel& model) {
  if (model.left_out.empty()) return std::nullopt;
  std::string kinds;
  for (std::size_t i = 0; i < model.left_out.size(); ++i) {
    // The last name is joined with and, the others with commas: three names read a, b and c, two
    // read a and b.
    if (i > 0) kinds += i + 1 == model.left_out.size() ? " and " : ", ";
    kinds += model.left_out[i];
  }
  return "chart part " + std::string(part) + " was drawn without its " + kinds;
}

std::string chart_not_drawn_warning(std::string_view part, const ConvertError& error) {
  return "chart part " + std::string(part) + " was not drawn: " + error.message;
}

}  // namespace lq
