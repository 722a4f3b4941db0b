#include "cad/iges/iges_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "core/read_input.hpp"

namespace lq {

namespace {

// Parameter data sits in columns 1 to 64 of a P card; 65 to 72 hold the directory back
// pointer, which must not be read as part of the last value.
constexpr std::size_t kParameterColumns = 64;
// Per record, at most this many parameter bytes are gathered (a line of 64 columns each).
constexpr std::size_t kMaxParameterBytes = std::size_t{1} << 20;
constexpr double kMaxCoordinate = 1e12;
constexpr int kMaxMatrixChain = 16;

struct IgesPoint {
  double x = 0, y = 0, z = 0;
};

// 3x4 affine matrix, rows (R11 R12 R13 T1), (R21 R22 R23 T2), (R31 R32 R33 T3).
using IgesMatrix = std::array<double, 12>;
constexpr IgesMatrix kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

IgesPoint apply(const IgesMatrix& m, IgesPoint p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// outer ∘ inner
IgesMatrix compose(const IgesMatrix& outer, const IgesMatrix& inner) {
  IgesMatrix r{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += outer[row * 4 + k] * inner[k * 4 + col];
      if (col == 3) v += outer[row * 4 + 3];
      r[row * 4 + col] = v;
    }
  }
  return r;
}

struct IgesDirectory {
  std::uint64_t type = 0;
  std::uint64_t pointer = 0;
  std::uint64_t matrix = 0;  // sequence number of the 124 entry that places it, or 0
  std::uint64_t sequence = 0;
  bool parametric = false;  // entity use flag 05: a curve in a surface's parameter space
};

std::optional<std::uint64_t> field_number(std::string_view field) {
  field = trim_c_white_space(field);
  if (field.empty()) return std::nullopt;
  return parse_u64_text(std::string(field));
}

std::uint64_t sequence_number(std::string_view line) { return field_number(line.substr(73)).value_or(0); }

struct IgesFile {
  std::unordered_map<std::uint64_t, std::string_view> parameters;  // columns 1-64 by sequence
  std::vector<IgesDirectory> entries;
  std::unordered_map<std::uint64_t, std::size_t> entry_by_sequence;
  std::unordered_set<std::uint64_t> pointers;
  std::unordered_map<std::uint64_t, std::vector<double>> values_by_pointer;
};

IgesFile read_cards(std::string_view text) {
  IgesFile f;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    at = lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 73) continue;
    const char section = line[72];
    const std::uint64_t seq = sequence_number(line);
    if (section == 'P') {
      f.parameters[seq] = line.substr(0, kParameterColumns);
    } else if (section == 'D' && seq % 2 == 1) {
      const std::optional<std::uint64_t> type = field_number(line.substr(0, 8));
      const std::optional<std::uint64_t> pointer = field_number(line.substr(8, 8));
      if (!type || !pointer) continue;
      const std::uint64_t matrix = field_number(line.substr(48, 8)).value_or(0);
      // Status digits 5 and 6 (columns 69 and 70) are the entity use flag.
      const bool parametric = line.size() >= 72 && line.substr(68, 2) == "05";
      f.entry_by_sequence[seq] = f.entries.size();
      f.entries.push_back({*type, *pointer, matrix, seq, parametric});
      f.pointers.insert(*pointer);
    }
  }
  return f;
}

// The parameter values of the record starting at `pointer`, gathered once per pointer:
// lines from the pointer on, up to a line holding ';', the start of another record, a
// missing line or the byte budget.
const std::vector<double>& parameter_values(IgesFile& f, std::uint64_t pointer) {
  if (auto it = f.values_by_pointer.find(pointer); it != f.values_by_pointer.end()) return it->second;
  std::string gathered;
  for (std::uint64_t seq = pointer; gathered.size() < kMaxParameterBytes; ++seq) {
    if (seq != pointer && f.pointers.count(seq) != 0) break;
    const auto it = f.parameters.find(seq);
    if (it == f.parameters.end()) break;
    gathered += it->second;
    if (it->second.find(';') != std::string_view::npos) break;
    if (seq == UINT64_MAX) break;
  }
  std::string_view text = trim_c_white_space(gathered);
  const std::size_t semi = text.find(';');
  if (semi != std::string_view::npos) text = text.substr(0, semi);
  std::string body(text);
  std::replace_if(
      body.begin(), body.end(), [](char c) { return c == 'D' || c == 'd'; }, 'E');
  std::vector<double> values;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = body.find(',', from);
    std::string_view piece =
        std::string_view(body).substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    piece = trim_c_white_space(piece);
    while (!piece.empty() && piece.back() == ';') piece.remove_suffix(1);
    values.push_back(parse_cad_number(piece).value_or(0));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return f.values_by_pointer.emplace(pointer, std::move(values)).first->second;
}

// The matrix that places entry `e`: its 124 entry, itself placed by its own 124 entry, and
// so on (a chain that loops or runs past 16 entries stops there).
IgesMatrix placement(IgesFile& f, const IgesDirectory& e) {
  IgesMatrix m = kIdentityMatrix;
  std::uint64_t next = e.matrix;
  for (int depth = 0; next != 0 && depth < kMaxMatrixChain; ++depth) {
    const auto it = f.entry_by_sequence.find(next);
    if (it == f.entry_by_sequence.end()) break;
    const IgesDirectory& t = f.entries[it->second];
    if (t.type != 124) break;
    const std::vector<double>& v = parameter_values(f, t.pointer);
    if (v.size() < 13) break;
    IgesMatrix local{};
    std::copy(v.begin() + 1, v.begin() + 13, local.begin());
    m = compose(local, m);
    next = t.matrix == t.sequence ? 0 : t.matrix;
  }
  return m;
}

// Curves on surfaces (142) name their curve in the surface's parameter space (the third
// parameter), directly or as a composite curve (102) of members: those are not model
// geometry and are left out even where the writer left their use flag at 00.
void mark_parameter_curves(IgesFile& f) {
  std::vector<std::uint64_t> work;
  for (const IgesDirectory& e : f.entries) {
    if (e.type != 142) continue;
    const std::vector<double>& v = parameter_values(f, e.pointer);
    if (v.size() > 3 && v[3] >= 1 && v[3] < 1e15) work.push_back(static_cast<std::uint64_t>(v[3]));
  }
  std::unordered_set<std::uint64_t> seen;
  while (!work.empty() && seen.size() < f.entries.size()) {
    const std::uint64_t de = work.back();
    work.pop_back();
    if (!seen.insert(de).second) continue;
    const auto it = f.entry_by_sequence.find(de);
    if (it == f.entry_by_sequence.end()) continue;
    IgesDirectory& e = f.entries[it->second];
    e.parametric = true;
    if (e.type != 102) continue;
    const std::vector<double>& v = parameter_values(f, e.pointer);
    for (std::size_t i = 2; i < v.size(); ++i) {
      if (v[i] >= 1 && v[i] < 1e15) work.push_back(static_cast<std::uint64_t>(v[i]));
    }
  }
}

struct IgesRecord {
  std::vector<IgesPoint> points;
  bool closed = false;
};

std::optional<IgesRecord> make_record(const IgesDirectory& e, const std::vector<double>& v) {
  const auto at = [&](std::size_t i) { return i < v.size() ? v[i] : 0.0; };
  IgesRecord r;
  if (e.type == 110) {
    if (v.size() < 7) return std::nullopt;
    r.points = {{v[1], v[2], v[3]}, {v[4], v[5], v[6]}};
    return r;
  }
  if (e.type == 100) {
    // z, centre, start, end; an arc without its end point is a whole circle.
    if (v.size() < 6) return std::nullopt;
    const double z = v[1], cx = v[2], cy = v[3], sx = v[4], sy = v[5];
    const bool has_end = v.size() >= 8;
    const double ex = has_end ? at(6) : sx, ey = has_end ? at(7) : sy;
    const double radius = std::hypot(sx - cx, sy - cy);
    double a0 = 0, sweep = 2 * std::numbers::pi;
    r.closed = std::hypot(ex - sx, ey - sy) < 1e-6;
    if (!r.closed) {
      a0 = std::atan2(sy - cy, sx - cx);
      double a1 = std::atan2(ey - cy, ex - cx);
      if (a1 <= a0) a1 += 2 * std::numbers::pi;
      sweep = a1 - a0;
    }
    for (int i = 0; i <= 24; ++i) {
      const double a = a0 + sweep * i / 24.0;
      r.points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
    }
    return r;
  }
  if (e.type == 106) {
    if (v.size() < 6) return std::nullopt;
    const double ip_value = std::isnan(v[1]) ? 0 : std::round(v[1]);
    const auto ip = static_cast<std::int64_t>(std::clamp(ip_value, -2147483648.0, 2147483647.0));
    if (ip == 1) {
      // x, y pairs at a common z.
      for (std::size_t i = 4; i + 1 < v.size(); i += 2) r.points.push_back({v[i], v[i + 1], v[3]});
    } else {
      // x, y, z triples; IP 3 adds a normal vector to each, skipped.
      const std::size_t stride = ip == 3 ? 6 : 3;
      for (std::size_t i = 3; i + 2 < v.size(); i += stride) r.points.push_back({v[i], v[i + 1], v[i + 2]});
    }
    if (r.points.size() < 2) return std::nullopt;
    return r;
  }
  return std::nullopt;
}

struct Projected {
  double x = 0, y = 0;
};

Projected project(IgesPoint p) {
  return {0.7071067811865476 * p.x + 0.7071067811865475 * p.z,
          0.5773447159812637 * (0.7071067811865476 * p.z - 0.7071067811865475 * p.x) - 0.8165005076106897 * p.y};
}

bool in_range(IgesPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::fabs(p.x) <= kMaxCoordinate &&
         std::fabs(p.y) <= kMaxCoordinate && std::fabs(p.z) <= kMaxCoordinate;
}

void append_two_decimals(std::string& out, double v) {
  append_fixed_number(out, v, FixedForm{2, false, NegativeZero::kDrop, NonFiniteText::kZero});
}

}  // namespace

bool sniff_iges_card(std::span<const std::uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  if (end > 0 && text[end - 1] == '\r') --end;
  return end == 80 && text[72] == 'S';
}

ConvertResult convert_iges_bytes(std::span<const std::uint8_t> bytes, PageSink& sink) {
  // Columns are byte positions of the file as it is; only digits, signs and separators are
  // read, so no character decoding is needed.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  IgesFile file = read_cards(text);
  mark_parameter_curves(file);
  std::vector<std::vector<Projected>> shapes;
  std::vector<bool> closed;
  for (std::size_t i = 0; i < file.entries.size() && shapes.size() < kIgesMaxRecords; ++i) {
    const IgesDirectory e = file.entries[i];
    if ((e.type != 100 && e.type != 106 && e.type != 110) || e.parametric) continue;
    std::optional<IgesRecord> record = make_record(e, parameter_values(file, e.pointer));
    if (!record) continue;
    const IgesMatrix m = placement(file, e);
    std::vector<Projected> projected;
    projected.reserve(record->points.size());
    bool usable = true;
    for (const IgesPoint& p : record->points) {
      const IgesPoint placed = apply(m, p);
      if (!in_range(placed)) {
        usable = false;
        break;
      }
      projected.push_back(project(placed));
    }
    if (!usable) continue;
    shapes.push_back(std::move(projected));
    closed.push_back(record->closed);
  }
  if (shapes.empty()) return ConvertError::invalid(std::string(kIgesNoWireframe));
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const auto& shape : shapes) {
    for (const Projected& p : shape) {
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
  }
  const double ex = std::max(max_x - min_x, 0.0001), ey = std::max(max_y - min_y, 0.0001);
  const double scale = 1100.0 / std::max(ex, ey);
  Page page = new_page(1, "iges-cad", std::max(ex * scale + 100, 400.0), std::max(ey * scale + 100, 400.0));
  page.nodes.reserve(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    std::string d;
    for (std::size_t k = 0; k < shapes[i].size(); ++k) {
      d += k == 0 ? "M " : " L ";
      append_two_decimals(d, (shapes[i][k].x - min_x) * scale + 50);
      d += ',';
      append_two_decimals(d, (shapes[i][k].y - min_y) * scale + 50);
    }
    if (closed[i]) d += " Z";
    PathNode n;
    n.id = "iges_" + std::to_string(i);
    n.d = std::move(d);
    n.fill_rule = "evenodd";
    n.fill = PaintNone{};
    n.stroke.paint = solid_paint("#2563eb");
    n.stroke.width = 1;
    n.stroke.line_cap = LineCap::Round;
    n.stroke.line_join = LineJoin::Round;
    n.stroke.miter_limit = 4;  // SVG refuses values below 1
    n.meta.kind = "iges:wireframe";
    page.nodes.emplace_back(std::move(n));
  }
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return Warnings{};
}

ConvertResult convert_iges(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(input_path, options.max_input_bytes, "IGES file");
  if (!bytes) return std::move(bytes).error();
  return convert_iges_bytes(*bytes, sink);
}

}  // namespace lq
