// Builds a page from fuzz bytes and writes it with the SVG page writer. The bytes are a
// little program: each opcode adds a path, a text, an image, opens or closes a group, or
// adds a clip path, a mask, a pattern or a warning, with every field (texts, numbers, paints,
// transforms, effects) taken from the bytes that follow. Besides faults, it checks the
// writer's promises: the file is well-formed XML whatever the page holds, writing is
// deterministic, and every number text is plain fixed notation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/writer/page_writer.hpp"
#include "core/writer/svg_numbers.hpp"
#include "fuzz_support.hpp"

namespace {

using lq::fuzz::check;
using lq::fuzz::FuzzCursor;

// Enough to exercise wide pages and deep nesting (the writer's own limit is 4096 levels),
// small enough that one input stays quick.
constexpr std::size_t kMaxOps = 4000;
// The cap is inclusive: text_node() asks for below(kMaxRuns + 1), so a text has 0 to 8 runs and
// the empty text is covered too.
constexpr std::size_t kMaxRuns = 8;
constexpr std::size_t kMaxStops = 6;

// A number text: an optional '-', digits, and a point followed by at most 12 digits of
// which the last is not '0'; never "-0".
void check_number_text(const std::string& s) {
  // The emptiness test has to come first, because the next statement reads s[0].
  check(!s.empty() && s != "-0");
  // For "-12.5", i and int_start are 1, the digits end at 3 on the point, frac_start becomes 4 and
  // i stops at 5, the size: one fraction digit, accepted.
  std::size_t i = s[0] == '-' ? 1 : 0;
  const std::size_t int_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // At least one digit must stand before the point, so "-" and ".5" fail here.
  check(i > int_start);
  // Whole numbers leave here, so the rule against a final '0' binds fractions only: "100" passes,
  // "1.50" does not.
  if (i == s.size()) return;
  // An exponent form such as "1e5" stops on the 'e' and fails here.
  check(s[i] == '.');
  const std::size_t frac_start = ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // Reaching the end of the string means s.back() is the last fraction digit. "1." fails because i
  // still equals frac_start.
  check(i == s.size() && i > frac_start && i - frac_start <= lq::kMaxOutputPrecision && s.back() != '0');
}

// The coefficients are unrelated numbers, so the matrix may be singular as well as a usual scale
// or rotation.
lq::Transform transform(FuzzCursor& in) {
  if (!in.flag()) return lq::kIdentity;
  lq::Transform t;
  for (double& v : t) v = in.number();
  return t;
}

// The count comes first and may be 0, so gradients without stops occur. Offsets stay in the order
// read, neither sorted nor limited to a range.
std::vector<lq::GradientStop> stops(FuzzCursor& in) {
  std::vector<lq::GradientStop> out(in.below(kMaxStops + 1));
  for (auto& s : out) {
    s.offset = in.number();
    s.color = in.text(12);
    s.opacity = in.number();
  }
  return out;
}

// Fields are read inside braces, which C++ evaluates left to right. Parentheses would leave the
// order open, and the same input could then build different pages under different compilers.
lq::Paint paint(FuzzCursor& in) {
  switch (in.below(6)) {
    case 0: return lq::PaintNone{};
    case 1: return lq::PaintSolid{in.text(12), in.number()};
    case 2: {
      lq::PaintLinearGradient g{in.number(), in.number(), in.number(), in.number(), {}};
      g.stops = stops(in);
      return g;
    }
    case 3: {
      lq::PaintRadialGradient g;
      g.fx = in.number();
      g.fy = in.number();
      g.fr = in.number();
      g.cx = in.number();
      g.cy = in.number();
      g.radius = in.number();
      g.transform = transform(in);
      g.stops = stops(in);
      return g;
    }
    // The name is free text and need not match the id of a pattern on the page.
    case 4: return lq::PaintPatternRef{in.text(8), in.number()};
    default: return lq::PaintSolid{"#000000", 1};
  }
}

lq::Stroke stroke(FuzzCursor& in) {
  lq::Stroke s;
  if (!in.flag()) return s;
  s.paint = paint(in);
  s.width = in.number();
  // The enum casts rely on below(3) keeping the value within 0 to 2.
  s.line_cap = static_cast<lq::LineCap>(in.below(3));
  s.line_join = static_cast<lq::LineJoin>(in.below(3));
  s.miter_limit = in.number();
  // Zero to four dashes, so odd lengths and the empty array both occur.
  s.dash_array.resize(in.below(5));
  for (double& d : s.dash_array) d = in.number();
  s.dash_offset = in.number();
  return s;
}

lq::NodeMeta meta(FuzzCursor& in) {
  lq::NodeMeta m;
  // One false flag leaves the whole metadata at its defaults and reads nothing more, which keeps
  // plain nodes cheap in input bytes.
  if (!in.flag()) return m;
  m.kind = in.text(8);
  m.source_id = in.text(8);
  m.semantic_role = in.text(8);
  m.alt_text = in.text(16);
  m.blend_mode = in.text(8);
  m.mask_id = in.text(8);
  m.image_rendering = in.text(8);
  m.isolation = in.flag();
  m.alpha_is_shape = in.flag();
  m.shape_rendering = in.text(8);
  if (in.flag()) m.outer_shadow = lq::OuterShadow{in.text(8), in.number(), in.number(), in.number(), in.number()};
  if (in.flag()) m.glow = lq::Glow{in.text(8), in.number(), in.number()};
  // Up to three effects, kept in the order read; the same kind may repeat.
  for (std::size_t n = in.below(4); n > 0; --n) {
    switch (in.below(4)) {
      case 0: {
        std::string dark = in.text(8);
        m.image_effects.emplace_back(lq::EffectDuotone{std::move(dark), in.text(8)});
        break;
      }
      case 1: m.image_effects.emplace_back(lq::EffectGrayscale{}); break;
      case 2: {
        lq::EffectLuminance luminance;
        luminance.brightness = in.number();
        luminance.contrast = in.number();
        m.image_effects.emplace_back(luminance);
        break;
      }
      default: {
        lq::EffectColorChange change;
        change.from = in.text(8);
        change.to = in.text(8);
        change.to_opacity = in.number();
        m.image_effects.emplace_back(std::move(change));
      }
    }
  }
  return m;
}

// The id is not compared with the page's clip paths, so a node can refer to one that does not
// exist or is only added later.
std::optional<std::string> clip(FuzzCursor& in) {
  if (!in.flag()) return std::nullopt;
  return in.text(8);
}

lq::PathNode path_node(FuzzCursor& in) {
  lq::PathNode n;
  n.id = in.text(8);
  n.d = in.text(48);
  if (in.flag()) n.fill_rule = in.text(8);
  n.fill = paint(in);
  n.stroke = stroke(in);
  n.transform = transform(in);
  n.clip_id = clip(in);
  n.meta = meta(in);
  return n;
}

lq::TextNode text_node(FuzzCursor& in) {
  lq::TextNode n;
  n.id = in.text(8);
  n.x = in.number();
  n.y = in.number();
  for (std::size_t k = in.below(kMaxRuns + 1); k > 0; --k) {
    lq::TextRun r;
    r.text = in.text(32);
    r.font_family = in.text(12);
    r.font_size = in.number();
    r.bold = in.flag();
    r.italic = in.flag();
    r.fill = paint(in);
    r.baseline_shift = in.number();
    // The number of offsets is chosen without regard to the run's text, so there may be fewer or
    // more offsets than characters.
    r.glyph_x_offsets.resize(in.below(6));
    for (double& d : r.glyph_x_offsets) d = in.number();
    if (in.flag()) r.target_advance = in.number();
    n.runs.push_back(std::move(r));
  }
  n.anchor = static_cast<lq::TextAnchor>(in.below(3));
  n.transform = transform(in);
  n.opacity = in.number();
  n.stroke = stroke(in);
  n.clip_id = clip(in);
  n.meta = meta(in);
  return n;
}

lq::ImageNode image_node(FuzzCursor& in) {
  lq::ImageNode n;
  n.id = in.text(8);
  // The prefix makes the href look like an inline PNG, but what follows is free text and need not
  // be valid base64.
  n.href = in.flag() ? "data:image/png;base64," + in.text(24) : in.text(32);
  n.x = in.number();
  n.y = in.number();
  n.width = in.number();
  n.height = in.number();
  n.transform = transform(in);
  n.opacity = in.number();
  n.clip_id = clip(in);
  n.meta = meta(in);
  return n;
}

// Reads the page, holding open groups on an explicit stack of node lists.
lq::Page build_page(FuzzCursor& in) {
  lq::Page page;
  page.number = in.u32();
  page.width = in.number();
  page.height = in.number();
  page.source_format = in.text(12);
  page.title = in.text(32);
  page.description = in.text(32);
  if (in.flag()) page.embedded_source = in.text(64);

  // A group joins its parent's node list only when it is closed. Groups still open at the end of
  // the input are closed innermost first, so their nodes reach the page.
  std::vector<lq::GroupNode> open;
  // Call this afresh for each use: pushing to or popping from the stack can invalidate the
  // reference it returned before.
  auto current = [&]() -> std::vector<lq::Node>& { return open.empty() ? page.nodes : open.back().nodes; };
  // Needs an open group. The group is moved out and popped before current() is called, so
  // current() names the parent: with A and B open, B lands in A's nodes.
  auto close_group = [&] {
    lq::GroupNode g = std::move(open.back());
    open.pop_back();
    current().emplace_back(std::move(g));
  };
  // Both limits are tested between operations only; one that has begun is completed even if the
  // bytes run out inside it.
  for (std::size_t op = 0; op < kMaxOps && !in.empty(); ++op) {
    switch (in.below(12)) {
      case 0:
      case 1: current().emplace_back(path_node(in)); break;
      case 2:
      case 3: current().emplace_back(text_node(in)); break;
      case 4: current().emplace_back(image_node(in)); break;
      case 5: {
        lq::GroupNode g;
        g.id = in.text(8);
        g.transform = transform(in);
        g.opacity = in.number();
        g.clip_id = clip(in);
        g.meta = meta(in);
        open.push_back(std::move(g));
        break;
      }
      case 6:
        // A close with nothing open is ignored, since close_group() would call back() on an empty
        // vector.
        if (!open.empty()) close_group();
        break;
      case 7: {
        lq::ClipPath c{in.text(8), in.text(32), transform(in), "nonzero", std::nullopt, {}};
        if (in.flag()) c.fill_rule = in.text(8);
        // The parent is unchecked text, so it can name a missing clip path or the clip path
        // itself, and chains can form a cycle.
        if (in.flag()) c.parent_id = in.text(8);
        for (std::size_t k = in.below(3); k > 0; --k)
          c.additional_paths.push_back({in.text(24), transform(in), in.text(8)});
        page.clips.push_back(std::move(c));
        break;
      }
      case 8: {
        // A mask or a pattern takes the nodes of the innermost open group.
        if (open.empty()) break;
        // Only the group's nodes live on in the mask or pattern; its id, transform, opacity, clip
        // and metadata are dropped.
        lq::GroupNode g = std::move(open.back());
        open.pop_back();
        if (in.flag()) {
          lq::Mask m{in.text(8), in.flag() ? "alpha" : in.text(10), std::move(g.nodes), {}};
          m.transfer_values.resize(in.below(5));
          for (double& v : m.transfer_values) v = in.number();
          page.masks.push_back(std::move(m));
        } else {
          lq::Pattern p{in.text(8),  in.number(),   in.number(),       in.number(),
                        in.number(), transform(in), std::move(g.nodes)};
          page.patterns.push_back(std::move(p));
        }
        break;
      }
      case 9: lq::add_warning(page, in.text(40)); break;
      default:
        // Plain filler nodes keep the opcodes dense.
        current().emplace_back(lq::PathNode{});
    }
  }
  while (!open.empty()) close_group();
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzCursor in({data, size});
  const std::uint8_t switches = in.byte();
  // The top bit selects a full 32-bit precision, otherwise the low four bits give 0 to 15. A byte
  // of 0x4F means precision 15 with metadata. Values above kMaxOutputPrecision are intended input:
  // check_number_text() still demands no more digits than that.
  const std::uint64_t precision = (switches & 0x80) != 0 ? in.u32() : switches % 16;
  const bool include_metadata = (switches & 0x40) != 0;

  // These numbers are read ahead of the page, so even short inputs exercise the formatter.
  for (int i = 0; i < 4; ++i) check_number_text(lq::format_output_number(in.number(), precision));

  const lq::Page page = build_page(in);
  (void)lq::page_json_size(page);
  lq::Result<std::string> first = lq::page_svg_string(page, precision, include_metadata);
  if (!first.ok()) {
    // Exceeding a limit is the one accepted way to fail; any other error kind counts as a finding.
    check(first.error().kind == lq::ErrorKind::LimitExceeded);
    return 0;
  }
  lq::fuzz::check_well_formed_xml(*first);
  lq::Result<std::string> second = lq::page_svg_string(page, precision, include_metadata);
  // The ok() test guards the dereference. The second run gets identical arguments, so any
  // difference in bytes, or a failure only now, breaks determinism.
  check(second.ok() && *second == *first);
  return 0;
}
