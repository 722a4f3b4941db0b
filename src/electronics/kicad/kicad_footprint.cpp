/*
 * Turns one footprint expression into board items: it settles the footprint's placement and text
 * variables once, then walks the children in file order and hands each pad, shape or text on with
 * that placement. A pad is first reduced to copper layer names, then outlined around its own
 * origin, turned by its own angle and moved to its place on the board. Custom pads branch off to a
 * path of several outlines. Pads that can't be read leave a notice and an ok status, so one bad
 * pad doesn't cost the rest of the board, while a failed status ends the footprint.
 */
#include <cmath>
#include <numbers>
#include <string>

#include "base/text_utf8.hpp"
#include "cad/cad_path_data.hpp"
#include "electronics/kicad/kicad_board.hpp"

namespace lq {

namespace {

// Turns p about the origin, from +x towards +y for a positive theta. Callers pass the file's angle
// negated: a pad angle of 90 gives theta -pi/2, which takes (1, 0) to (0, -1), upwards where y
// grows downwards.
KicadPoint rotate_point(KicadPoint p, double theta) {
  const double c = std::cos(theta), s = std::sin(theta);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// The diameter of the pad's round hole. It is 0 when there is no drill or no positive size, and
// callers take 0 to mean that no hole is drawn.
double kicad_pad_drill(const SexprTree& tree, SexprIndex pad, BoardScene& scene) {
  const SexprIndex drill = sexpr_find_child(tree, pad, "drill");
  if (drill == kSexprNone) return 0;
  const SexprIndex offset = sexpr_find_child(tree, drill, "offset");
  const std::optional<double> ox = sexpr_arg_number(tree, offset, 0), oy = sexpr_arg_number(tree, offset, 1);
  // The offset is only reported, not applied; values within 1e-8 count as zero, so rounding noise
  // in a file raises no notice.
  if (ox && oy && (std::fabs(*ox) > 1e-8 || std::fabs(*oy) > 1e-8)) {
    add_board_notice(scene, "KiCad pad drill offsets are centered in the preview");
  }
  if (const std::optional<double> d = sexpr_arg_number(tree, drill, 0)) return *d > 0 ? *d : 0;
  const SexprIndex size = sexpr_find_child(tree, drill, "size");
  const std::optional<double> w = sexpr_arg_number(tree, size, 0), h = sexpr_arg_number(tree, size, 1);
  if (!w || !h) return 0;
  if (std::fabs(*w - *h) > 1e-6) add_board_notice(scene, "Oval KiCad pad drills are approximated as circular holes");
  // The smaller side keeps the round hole within the slot: a size of 1 by 2 gives a hole 1 across.
  const double m = std::min(*w, *h);
  return m > 0 ? m : 0;
}

// Position in the footprint's frame, angle in degrees as the file gives it, and size. read_pad
// fills it by position, so the order of the fields matters.
struct PadFrame {
  double x = 0, y = 0, angle = 0, w = 0, h = 0;
};

// A custom pad: its anchor and primitives turned with the pad and placed with the footprint,
// drawn as one pad; its drill a hole through all of them.
Status read_custom_pad(const SexprTree& tree, SexprIndex pad, BoardScene& scene, const FootprintPlacement& placement,
                       PadFrame frame, std::vector<std::string> layers) {
  const double theta = -frame.angle * std::numbers::pi / 180;
  // Only the pad's position goes through the footprint's placement. The outlines are turned by
  // theta alone, since the pad's angle already includes the footprint's rotation.
  const KicadPoint centre = place_footprint_point(placement, frame.x, frame.y);
  std::vector<std::vector<KicadPoint>> outlines = custom_pad_outlines(tree, pad, frame.w, frame.h, scene);
  const double drill = kicad_pad_drill(tree, pad, scene);
  if (drill > 0) {
    std::vector<KicadPoint> hole;
    for (int k = 32; k > 0; --k) {
      const double a = 2 * std::numbers::pi * k / 32;
      hole.push_back({drill / 2 * std::cos(a), drill / 2 * std::sin(a)});
    }
    outlines.push_back(std::move(hole));
  }
  std::string d;
  // Collects the placed points of all outlines, since each layer's item takes one flat list of
  // points beside the path text.
  std::vector<KicadPoint> all;
  for (std::vector<KicadPoint>& outline : outlines) {
    for (KicadPoint& p : outline) {
      const KicadPoint r = rotate_point(p, theta);
      p = {r.x + centre.x, r.y + centre.y};
      all.push_back(p);
    }
    if (!d.empty()) d += ' ';
    d += polyline_path_data(outline, true);
  }
  // Each layer gets its own item with the same path. The nonzero rule keeps copper filled where
  // the anchor and a primitive overlap; evenodd would blank an area covered twice.
  for (std::string& layer : layers) {
    LQ_TRY(push_board_item(scene, d, all, {std::move(layer), "nonzero", "pcb:pad", 0, true}));
  }
  return ok_status();
}

// Checks the pad step by step and draws it once per copper layer. The shape is the third plain
// argument, hence the minimum of three. A non-ok status comes only from adding an item to the
// scene, not from a malformed pad.
Status read_pad(const SexprTree& tree, SexprIndex pad, BoardScene& scene, const FootprintPlacement& placement) {
  std::size_t args = 0;
  for_each_sexpr_arg(tree, pad, [&](SexprIndex) { ++args; });
  if (args < 3) {
    add_board_notice(scene, "Malformed KiCad pad was omitted");
    return ok_status();
  }
  const std::optional<SexprText> shape = sexpr_arg_text(tree, pad, 2);
  if (!shape) {
    add_board_notice(scene, "KiCad custom pad shape was omitted");
    return ok_status();
  }
  const SexprIndex at = sexpr_find_child(tree, pad, "at");
  const std::optional<double> ax = sexpr_arg_number(tree, at, 0), ay = sexpr_arg_number(tree, at, 1);
  if (!ax || !ay) {
    add_board_notice(scene, "KiCad pad without a valid at position was omitted");
    return ok_status();
  }
  const double pad_angle = sexpr_arg_number(tree, at, 2).value_or(0);
  const SexprIndex size = sexpr_find_child(tree, pad, "size");
  const std::optional<double> w = sexpr_arg_number(tree, size, 0), h = sexpr_arg_number(tree, size, 1);
  if (!w || !h) {
    add_board_notice(scene, "KiCad pad without a valid size was omitted");
    return ok_status();
  }
  // Written as a negated test so that a NaN size is turned away as well as zero and negative ones.
  if (!(*w > 0) || !(*h > 0)) {
    add_board_notice(scene, "KiCad pad with non-positive dimensions was omitted");
    return ok_status();
  }
  const std::vector<std::string> names = sexpr_atom_args(tree, sexpr_find_child(tree, pad, "layers"));
  for (const std::string& unknown : unknown_pad_layers(names)) {
    add_board_notice(scene, "KiCad pad layer " + cut_utf8_with_ellipsis(utf8_lossy(unknown), 64) +
                                " is not a layer this reader knows; it was not drawn");
  }
  std::vector<std::string> layers;
  // The wildcard is kept as one name, so a pad on all copper layers makes a single item whatever
  // else it lists. It has to be caught here because copper_layer_names passes over it.
  if (std::find(names.begin(), names.end(), "*.Cu") != names.end()) {
    layers = {"*.Cu"};
  } else {
    layers = copper_layer_names(names);
  }
  // A pad with no copper, such as one on F.Paste alone, is left out without a notice; its unknown
  // layer names have already been reported above.
  if (layers.empty()) return ok_status();
  std::vector<KicadPoint> outline;
  const std::string_view kind = shape->view();
  if (kind == "custom") return read_custom_pad(tree, pad, scene, placement, {*ax, *ay, pad_angle, *w, *h}, layers);
  if (kind == "circle") {
    // The shorter side sets the radius, so a circle pad with unequal sides stays within both.
    const double r = std::min(*w, *h) / 2;
    for (int k = 0; k < 32; ++k) {
      const double a = 2 * std::numbers::pi * k / 32;
      outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
  } else if (kind == "rect" || kind == "trapezoid") {
    if (kind == "trapezoid" || sexpr_find_child(tree, pad, "rect_delta") != kSexprNone) {
      add_board_notice(scene, "KiCad trapezoid or delta pads are shown as rectangular pads");
    }
    outline = rounded_rect_points(*w, *h, 0);
  } else if (kind == "oval") {
    // Half the shorter side as radius makes the short ends full half circles: 2 by 1 gets a radius
    // of 0.5.
    outline = rounded_rect_points(*w, *h, 0.5);
  } else if (kind == "roundrect") {
    // A missing ratio counts as 0.25. Above 0.5 the corner centres would pass each other and the
    // outline would cross itself, hence the clamp.
    const double ratio = sexpr_arg_number(tree, sexpr_find_child(tree, pad, "roundrect_rratio"), 0).value_or(0.25);
    outline = rounded_rect_points(*w, *h, std::clamp(ratio, 0.0, 0.5));
  } else {
    add_board_notice(scene, "KiCad pad shape " + std::string(kind) + " is unsupported and was omitted");
    return ok_status();
  }
  // The pad's angle is its orientation on the board (the footprint's rotation included);
  // its position is in the footprint's frame.
  const double pad_theta = -pad_angle * std::numbers::pi / 180;
  const KicadPoint centre = place_footprint_point(placement, *ax, *ay);
  for (KicadPoint& p : outline) {
    const KicadPoint r = rotate_point(p, pad_theta);
    p = {r.x + centre.x, r.y + centre.y};
  }
  const double drill = kicad_pad_drill(tree, pad, scene);
  std::string d = polyline_path_data(outline, true);
  const char* rule = "nonzero";
  // The hole is centred on the pad, so it needs no turning. Where its circle lies inside the
  // outline, evenodd counts two crossings and leaves it open, whichever way the two paths run.
  if (drill > 0) {
    d += " " + circle_path_data(centre.x, centre.y, drill / 2);
    rule = "evenodd";
  }
  for (std::string& layer : layers) {
    LQ_TRY(push_board_item(scene, d, outline, {std::move(layer), rule, "pcb:pad", 0, true}));
  }
  return ok_status();
}

}  // namespace

namespace {

// Whether a layer name of a pad is one KiCad writes: a copper layer, a technical layer of a
// side (F., B., both as F&B. or any as *.), a user layer, the board edge or the margin.
bool known_pad_layer(std::string_view name) {
  static constexpr std::string_view kSides[] = {"F.", "B.", "F&B.", "*."};
  static constexpr std::string_view kSideLayers[] = {"Cu", "Mask", "Paste", "SilkS", "Adhes", "CrtYd", "Fab"};
  // The rest after the side must match a kind exactly: F.Cu splits into "F." and "Cu" and passes,
  // while F.Other matches nothing here and goes on to the tests below.
  for (std::string_view side : kSides) {
    if (!name.starts_with(side)) continue;
    const std::string_view kind = name.substr(side.size());
    if (std::find(std::begin(kSideLayers), std::end(kSideLayers), kind) != std::end(kSideLayers)) return true;
  }
  // Inner layers are known by their two ends, as in In1.Cu. copper_layer_names uses the same test,
  // and the two should change together, or a layer could be drawn and also reported as unknown.
  if (name.starts_with("In") && name.ends_with(".Cu")) return true;
  static constexpr std::string_view kOthers[] = {"top_side.Cu", "bottom_side.Cu", "Edge.Cuts", "Margin",
                                                 "Dwgs.User",   "Cmts.User",      "Eco1.User", "Eco2.User"};
  if (std::find(std::begin(kOthers), std::end(kOthers), name) != std::end(kOthers)) return true;
  return name.starts_with("User.");
}

}  // namespace

std::vector<std::string> unknown_pad_layers(const std::vector<std::string>& layers) {
  std::vector<std::string> out;
  for (const std::string& name : layers) {
    if (!known_pad_layer(name)) out.push_back(name);
  }
  return out;
}

// Reduces a pad's layer names to distinct copper names in order of first appearance, so a pad
// isn't drawn twice on one layer. F.Cu, F&B.Cu, F.Mask gives F.Cu, B.Cu: the second F.Cu is
// dropped and the mask ignored.
std::vector<std::string> copper_layer_names(const std::vector<std::string>& layers) {
  std::vector<std::string> out;
  const auto add = [&out](std::string name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  };
  for (const std::string& name : layers) {
    if (name == "F.Cu" || name == "B.Cu") {
      add(name);
    } else if (name == "F&B.Cu") {
      // KiCad's own spelling of a pad on both outer copper layers.
      add("F.Cu");
      add("B.Cu");
    } else if (name == "top_side.Cu") {
      add("F.Cu");
    } else if (name == "bottom_side.Cu") {
      add("B.Cu");
    } else if (name.starts_with("In") && name.ends_with(".Cu")) {
      add(name);
    }
  }
  return out;
}

// The outline is centred on the origin, with positive signed area, and ratio is the corner radius
// as a share of the shorter side. A radius that isn't positive gives the four sharp corners.
// Callers keep ratio at 0.5 or less.
std::vector<KicadPoint> rounded_rect_points(double w, double h, double ratio) {
  const double hw = w / 2, hh = h / 2, c = std::min(w, h) * ratio;
  if (!(c > 0)) return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  const KicadPoint centres[4] = {{hw - c, c - hh}, {hw - c, hh - c}, {c - hw, hh - c}, {c - hw, c - hh}};
  // Each start angle belongs to the centre of the same index, so both arrays must keep one order.
  // For 2 by 1 at ratio 0.25 the radius is 0.25, the first centre (0.75, -0.25), and its arc runs
  // from (0.75, -0.5) to (1, -0.25).
  const double starts[4] = {-90, 0, 90, 180};
  std::vector<KicadPoint> out;
  out.reserve(16);
  for (int corner = 0; corner < 4; ++corner) {
    // Steps of 30 degrees include both ends of the quarter turn. At ratio 0.5 neighbouring arcs
    // share a centre, so their meeting point appears twice.
    for (int k = 0; k < 4; ++k) {
      const double a = (starts[corner] + 30.0 * k) * std::numbers::pi / 180;
      out.push_back({centres[corner].x + c * std::cos(a), centres[corner].y + c * std::sin(a)});
    }
  }
  return out;
}

// A footprint's text variables: REFERENCE and VALUE (from fp_text reference/value or the
// Reference and Value properties), its other properties by name, FOOTPRINT_LIBRARY and
// FOOTPRINT_NAME from its library id, and LAYER.
TextVariables footprint_variables(const SexprTree& tree, SexprIndex node, const std::string& layer) {
  TextVariables vars;
  for_each_sexpr_arg(tree, node, [&](SexprIndex child) {
    const std::optional<SexprText> head = sexpr_head_text(tree, child);
    // Bounds how many entries the children can add; the library, name and layer entries below are
    // added regardless. Names aren't made unique, so REFERENCE may occur twice when both a text
    // and a property give it.
    if (!head || vars.size() >= 256) return;
    const std::optional<SexprText> a = sexpr_arg_text(tree, child, 0);
    const std::optional<SexprText> b = sexpr_arg_text(tree, child, 1);
    if (!a || !b) return;
    if (*head == "fp_text") {
      if (*a == "reference") vars.emplace_back("REFERENCE", std::string(b->view()));
      if (*a == "value") vars.emplace_back("VALUE", std::string(b->view()));
    } else if (*head == "property") {
      if (*a == "Reference") vars.emplace_back("REFERENCE", std::string(b->view()));
      if (*a == "Value") vars.emplace_back("VALUE", std::string(b->view()));
      vars.emplace_back(std::string(a->view()), std::string(b->view()));
    }
  });
  if (const std::optional<SexprText> id = sexpr_arg_text(tree, node, 0)) {
    const std::string_view v = id->view();
    // Split at the first colon: Lib:Part gives Lib and Part, and an id without a colon gives an
    // empty library and the whole id as name.
    const std::size_t colon = v.find(':');
    vars.emplace_back("FOOTPRINT_LIBRARY", std::string(colon == std::string_view::npos ? "" : v.substr(0, colon)));
    vars.emplace_back("FOOTPRINT_NAME", std::string(colon == std::string_view::npos ? v : v.substr(colon + 1)));
  }
  vars.emplace_back("LAYER", layer);
  return vars;
}

Status read_footprint(const SexprTree& tree, SexprIndex node, BoardScene& scene, bool at_origin) {
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  std::optional<double> x = sexpr_arg_number(tree, at, 0), y = sexpr_arg_number(tree, at, 1);
  // A footprint file places its footprint at the origin (it has no position of its own).
  if (at_origin) x = 0, y = 0;
  // Unlike a pad without a position, this is an error, and it ends the conversion of the whole
  // board.
  if (!x || !y) return ConvertError::invalid("KiCad footprint has no valid at position");
  const double angle = at_origin ? 0 : sexpr_arg_number(tree, at, 2).value_or(0);
  const std::optional<SexprText> layer_text = sexpr_child_value(tree, node, "layer");
  const std::string layer = layer_text ? std::string(layer_text->view()) : "F.Cu";
  bool omitted = false;
  if (const SexprIndex scale = sexpr_find_child(tree, node, "scale"); scale != kSexprNone) {
    const std::optional<double> sx = sexpr_arg_number(tree, scale, 0), sy = sexpr_arg_number(tree, scale, 1);
    // A scale that can't be read is treated like one that differs from 1, as the footprint's true
    // size is then unknown.
    if (!sx || !sy || std::fabs(*sx - 1) > 1e-9 || std::fabs(*sy - 1) > 1e-9) omitted = true;
  }
  if (const SexprIndex flip = sexpr_find_child(tree, node, "flip"); flip != kSexprNone) {
    const std::optional<SexprText> v = sexpr_arg_text(tree, flip, 0);
    // Only an explicit false or no lets the footprint through; a flip without a value counts as
    // flipped.
    if (!v || !(*v == "false" || *v == "no")) omitted = true;
  }
  if (omitted) {
    add_board_notice(scene, "KiCad affine-scaled or explicitly flipped footprints are omitted from the preview");
    return ok_status();
  }
  const bool mirrored = layer.starts_with("B.") || (layer.size() >= 12 && layer.starts_with("bottom_side."));
  const TextVariables variables = footprint_variables(tree, node, layer);
  // Holds a pointer to the local variables, so the placement must not be kept beyond this call.
  const FootprintPlacement placement{*x, *y, angle, mirrored, &variables};
  std::optional<ConvertError> failure;
  for_each_sexpr_arg(tree, node, [&](SexprIndex child) {
    // The callback returns nothing to the walk, so after a failure the remaining children are
    // passed over here and the first error is kept.
    if (failure) return;
    const std::optional<SexprText> head = sexpr_head_text(tree, child);
    if (!head) return;
    const std::string_view h = head->view();
    Status status = ok_status();
    if (h == "pad") {
      status = read_pad(tree, child, scene, placement);
    } else if (h == "fp_line" || h == "fp_arc" || h == "fp_rect" || h == "fp_poly" || h == "fp_circle") {
      // Dropping the three characters of "fp_" leaves line, arc and so on, the same kind names
      // that board graphics pass after losing "gr_".
      status = read_graphic_shape(tree, child, h.substr(3), scene, placement);
    } else if (h == "fp_text" || h == "property") {
      status = read_board_text(tree, child, scene, placement);
    } else if (h == "model") {
      add_board_notice(scene, "KiCad 3D model references are never opened or rendered");
    } else if (h == "fp_curve" || h == "fp_text_box") {
      add_board_notice(scene, "KiCad " + std::string(h) + " footprint items are omitted from the preview");
    }
    if (!status) failure = std::move(status).error();
  });
  if (failure) return std::move(*failure);
  return ok_status();
}

}  // namespace lq
