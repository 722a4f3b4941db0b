// The ENTITIES and BLOCKS readers: the entity dispatch by type name, the record of each
// drawn kind, POLYLINE vertex sequences, and block definitions.
#include <numbers>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "cad/dxf/dxf_internal.hpp"

namespace lq::dxf {

// Turns a stream of group pairs into typed entity records and named blocks, and works out ellipse
// and angular dimension geometry from finished records. A record reader is entered after the
// code-0 group that names its entity and hands back the first group it did not use, so control
// passes from record to record without stepping back. An error result goes straight up to the
// caller, while an empty pair means the end of input and completes the open record. The entity
// dispatch appends to whatever list it is given, which is how block contents stay inside their
// block. Style groups are offered to apply_style first, and a reader looks only at the groups it
// declines.
bool is_keyword(const MaybePair& pair, std::string_view word) {
  return pair && pair->code == 0 && equals_ascii_ci(pair->value, word);
}

// A value the parser refuses gives the fallback, not the field's earlier value, so a bad repeat of
// a group resets the field to the default its caller names.
double real_or(std::string_view value, double fallback) {
  const std::optional<double> v = parse_cad_number(value);
  return v ? *v : fallback;
}

// Values outside 0 to 65535 or unreadable count as a clear bit. For example 129 gives true and 128
// gives false.
bool flag_bit0(std::string_view value) {
  const std::optional<std::int64_t> v = parse_dxf_integer(value, false, 0, UINT16_MAX);
  return v && (*v & 1) != 0;
}

// Returns true when the group is used up, even if its value was unreadable and the earlier style
// stands. Codes 62 and 420 write the same colour, so the later readable one wins. Codes 6 and 370
// are declined for kinds whose caller passes false, and then leave the style untouched.
bool apply_style(DxfEntityStyle& style, const DxfGroupPair& pair, bool has_linetype, bool has_lineweight) {
  switch (pair.code) {
    case 8: style.layer = pair.value; return true;
    case 62:
      if (std::optional<std::string> c = aci_color_hex(pair.value)) style.color = std::move(*c);
      return true;
    case 420:
      if (std::optional<std::string> c = true_color_hex(pair.value)) style.color = std::move(*c);
      return true;
    case 6:
      if (!has_linetype) return false;
      style.linetype = ascii_upper(pair.value);
      return true;
    case 370:
      if (!has_lineweight) return false;
      // Weights are in hundredths of a millimetre, so 25 becomes 0.25. Negative values are
      // accepted as groups but leave the width as it was.
      if (const auto w = parse_dxf_integer(pair.value, true, INT32_MIN, INT32_MAX); w && *w >= 0) {
        style.lineweight_mm = static_cast<double>(*w) / 100.0;
      }
      return true;
    default: return false;
  }
}

namespace {

// The common loop: groups up to the next code 0 go to `apply`; the record is appended at
// the code-0 group or at the end of input.
template <class Entity, class Apply>
PairResult read_record(DxfPairReader& reader, std::vector<DxfEntity>& target, Entity entity, Apply&& apply) {
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    // A read error leaves before the append below, so a half-read record never reaches the target.
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      target.push_back(DxfEntity{std::move(entity)});
      return next;
    }
    apply(entity, **next);
  }
}

void apply_line(DxfLine& e, const DxfGroupPair& p) {
  if (apply_style(e, p, true, true)) return;
  switch (p.code) {
    case 10: e.x1 = real_or(p.value, 0); break;
    case 20: e.y1 = real_or(p.value, 0); break;
    case 11: e.x2 = real_or(p.value, 0); break;
    case 21: e.y2 = real_or(p.value, 0); break;
    default: break;
  }
}

void apply_point(DxfPointEntity& e, const DxfGroupPair& p) {
  if (apply_style(e, p, false, false)) return;
  if (p.code == 10) e.x = real_or(p.value, 0);
  if (p.code == 20) e.y = real_or(p.value, 0);
}

void apply_circle(DxfCircle& e, const DxfGroupPair& p) {
  if (apply_style(e, p, true, true)) return;
  if (p.code == 10) e.cx = real_or(p.value, 0);
  if (p.code == 20) e.cy = real_or(p.value, 0);
  if (p.code == 40) e.radius = real_or(p.value, 0);
}

void apply_arc(DxfArc& e, const DxfGroupPair& p) {
  if (apply_style(e, p, true, true)) return;
  switch (p.code) {
    case 10: e.cx = real_or(p.value, 0); break;
    case 20: e.cy = real_or(p.value, 0); break;
    case 40: e.radius = real_or(p.value, 0); break;
    case 50: e.start_angle = real_or(p.value, 0); break;
    // An unreadable end falls back to 360 rather than 0, so with a start of 0 the arc becomes a
    // whole circle instead of an empty one.
    case 51: e.end_angle = real_or(p.value, 360); break;
    default: break;
  }
}

void apply_ellipse(DxfEllipse& e, const DxfGroupPair& p) {
  if (apply_style(e, p, true, true)) return;
  switch (p.code) {
    case 10: e.cx = real_or(p.value, 0); break;
    case 20: e.cy = real_or(p.value, 0); break;
    // The major axis is a vector from the centre, not a point; its fallbacks of 1 and 0 give a
    // unit axis along x.
    case 11: e.major_x = real_or(p.value, 1); break;
    case 21: e.major_y = real_or(p.value, 0); break;
    case 40: e.ratio = real_or(p.value, 1); break;
    case 41: e.start_param = real_or(p.value, 0); break;
    case 42: e.end_param = real_or(p.value, 2 * std::numbers::pi); break;
    case 230: e.extrusion_z = real_or(p.value, 1); break;
    default: break;
  }
}

void apply_solid(DxfSolid& e, const DxfGroupPair& p) {
  if (apply_style(e, p, false, false)) return;
  // The code's last digit picks the corner: 12 sets x of corner 2 and 22 sets its y.
  if (p.code >= 10 && p.code <= 13) e.corners[p.code - 10].x = real_or(p.value, 0);
  if (p.code >= 20 && p.code <= 23) e.corners[p.code - 20].y = real_or(p.value, 0);
}

void apply_face3d(DxfFace3D& e, const DxfGroupPair& p) {
  if (apply_style(e, p, true, true)) return;
  if (p.code >= 10 && p.code <= 13) e.corners[p.code - 10].x = real_or(p.value, 0);
  if (p.code >= 20 && p.code <= 23) e.corners[p.code - 20].y = real_or(p.value, 0);
  if (p.code == 13 || p.code == 23) e.has_fourth = true;
  if (p.code == 70) {
    // Only the low four bits are kept, one per edge, with bit k for the edge that starts at corner
    // k. A value of 5 hides edges 0 and 2.
    if (const auto flags = parse_dxf_integer(p.value, true, INT32_MIN, INT32_MAX)) e.invisible_edges = *flags & 15;
  }
}

void apply_mtext(DxfMText& e, const DxfGroupPair& p) {
  if (apply_style(e, p, false, false)) return;
  switch (p.code) {
    case 1:
    // Long text comes in several groups, so the pieces are joined in file order; plain assignment
    // would keep just the last one.
    case 3: e.text += p.value; break;
    case 10: e.x = real_or(p.value, 0); break;
    case 20: e.y = real_or(p.value, 0); break;
    case 40: e.height = real_or(p.value, 2.5); break;
    case 50: e.rotation = real_or(p.value, 0); break;
    // Anything outside 1 to 9 becomes 1, so the stored attachment is in that range once this group
    // has been read.
    case 71: e.attachment = static_cast<int>(parse_dxf_integer(p.value, false, 1, 9).value_or(1)); break;
    default: break;
  }
}

// TEXT groups 72 and 73 as where the text stands against its point: 72 is 0 left, 1 centre,
// 2 right, 3 aligned and 5 fit (both between the two points, so centred at their middle), 4
// middle (centred both ways); 73 is 0 baseline, 1 bottom, 2 middle, 3 top.
void set_text_alignment(DxfText& e, std::int64_t align_h, std::int64_t align_v) {
  switch (align_h) {
    case 1:
    case 3:
    case 4:
    case 5: e.along = DxfTextAlongAlign::kCentre; break;
    case 2: e.along = DxfTextAlongAlign::kEnd; break;
    default: e.along = DxfTextAlongAlign::kStart; break;
  }
  switch (align_v) {
    case 1: e.across = DxfTextAcrossAlign::kBottom; break;
    case 2: e.across = DxfTextAcrossAlign::kMiddle; break;
    case 3: e.across = DxfTextAcrossAlign::kTop; break;
    default: e.across = DxfTextAcrossAlign::kBaseline; break;
  }
  // These two checks come after both switches because they override group 73: with 72 at 4 and 73
  // at 3, the top alignment set above is replaced by middle.
  if (align_h == 4) e.across = DxfTextAcrossAlign::kMiddle;
  if (align_h == 3 || align_h == 5) e.across = DxfTextAcrossAlign::kBaseline;
}

void apply_dimension(DxfDimension& e, const DxfGroupPair& p) {
  if (apply_style(e, p, false, false)) return;
  switch (p.code) {
    case 1: e.text = p.value; break;
    case 2: e.block_name = p.value; break;
    case 10: e.x = real_or(p.value, 0); break;
    case 20: e.y = real_or(p.value, 0); break;
    // Either coordinate may come first, so each one creates the point if needed and keeps the
    // other half. Reading 11 as 5 gives (5, 0), and then 21 as 7 gives (5, 7).
    case 11: e.text_point = DxfPoint{real_or(p.value, 0), e.text_point ? e.text_point->y : 0}; break;
    case 21: e.text_point = DxfPoint{e.text_point ? e.text_point->x : 0, real_or(p.value, 0)}; break;
    case 13: e.p13.x = real_or(p.value, 0); break;
    case 23: e.p13.y = real_or(p.value, 0); break;
    case 14: e.p14.x = real_or(p.value, 0); break;
    case 24: e.p14.y = real_or(p.value, 0); break;
    case 15: e.p15.x = real_or(p.value, 0); break;
    case 25: e.p15.y = real_or(p.value, 0); break;
    case 16: e.p16.x = real_or(p.value, 0); break;
    case 26: e.p16.y = real_or(p.value, 0); break;
    case 50: e.rotation = real_or(p.value, 0); break;
    case 70:
      // One value carries three things: the low three bits are the kind, 64 marks an x ordinate
      // and 128 a text position set by the user. For example 198 is kind 6 with both marks set. An
      // unreadable value changes none of them.
      if (const auto flags = parse_dxf_integer(p.value, true, INT32_MIN, INT32_MAX))
        e.type = static_cast<int>(*flags & 7), e.ordinate_x = (*flags & 64) != 0,
        e.text_user_placed = (*flags & 128) != 0;
      break;
    default: break;
  }
}

void apply_insert(DxfInsert& e, const DxfGroupPair& p) {
  if (apply_style(e, p, false, true)) return;
  switch (p.code) {
    case 2: e.block_name = p.value; break;
    case 10: e.x = real_or(p.value, 0); break;
    case 20: e.y = real_or(p.value, 0); break;
    case 41: e.x_scale = real_or(p.value, 1); break;
    case 42: e.y_scale = real_or(p.value, 1); break;
    case 50: e.rotation = real_or(p.value, 0); break;
    default: break;
  }
}

// The groups for the two points and the alignment can come in any order, so they are held in
// locals and the position is settled only when the record ends.
PairResult parse_text(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  DxfText e;
  DxfPoint first, second;
  bool has_second = false;
  std::int64_t align_h = 0, align_v = 0;
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      // The second point counts only when an alignment other than the default was given; otherwise
      // the text stays at the first point.
      const bool aligned = has_second && (align_h != 0 || align_v != 0);
      e.x = aligned ? second.x : first.x;
      e.y = aligned ? second.y : first.y;
      // Aligned and fit text stands between its two points.
      if (has_second && (align_h == 3 || align_h == 5)) e.x = (first.x + second.x) / 2, e.y = (first.y + second.y) / 2;
      // Group 73 has an effect only together with the second point; without it the vertical choice
      // is passed as 0.
      set_text_alignment(e, align_h, aligned ? align_v : 0);
      target.push_back(DxfEntity{std::move(e)});
      return next;
    }
    const DxfGroupPair& p = **next;
    if (apply_style(e, p, false, false)) continue;
    switch (p.code) {
      case 1: e.text = p.value; break;
      case 10: first.x = real_or(p.value, 0); break;
      case 20: first.y = real_or(p.value, 0); break;
      case 11:
      case 21:
        if (!has_second) second = {};
        has_second = true;
        (p.code == 11 ? second.x : second.y) = real_or(p.value, 0);
        break;
      case 40: e.height = real_or(p.value, 2.5); break;
      case 50: e.rotation = real_or(p.value, 0); break;
      case 72: align_h = parse_dxf_integer(p.value, false, 0, 255).value_or(0); break;
      case 73: align_v = parse_dxf_integer(p.value, false, 0, 255).value_or(0); break;
      default: break;
    }
  }
}

PairResult parse_leader(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  double x = 0;
  return read_record(reader, target, DxfLeader{}, [&x](DxfLeader& e, const DxfGroupPair& p) {
    if (apply_style(e, p, false, false)) return;
    if (p.code == 10) x = real_or(p.value, 0);
    // A point is complete at its y group. The x is kept between calls, so a y without a new x
    // before it reuses the last one, unlike in parse_spline.
    if (p.code == 20) e.points.push_back({x, real_or(p.value, 0)});
  });
}

PairResult parse_spline(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  double pending_x = 0;
  bool has_pending = false;
  return read_record(reader, target, DxfSpline{}, [&](DxfSpline& e, const DxfGroupPair& p) {
    if (apply_style(e, p, false, true)) return;
    if (p.code == 70) e.closed = flag_bit0(p.value);
    if (p.code == 10) pending_x = real_or(p.value, 0), has_pending = true;
    // A y counts only after an x that has not been used yet, so a stray y adds no control point
    // and one x never serves two points.
    if (p.code == 20 && has_pending) {
      e.control_points.push_back({pending_x, real_or(p.value, 0)});
      has_pending = false;
    }
  });
}

PairResult parse_insert(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  DxfInsert e;
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      // An insert that names no block has nothing to draw and is dropped. This is why the record
      // has its own loop: read_record appends without a condition.
      if (!e.block_name.empty()) target.push_back(DxfEntity{std::move(e)});
      return next;
    }
    apply_insert(e, **next);
  }
}

// No group marks the end of a vertex, only the next code 10 or the end of the record. The vertex
// is therefore collected in pending, where a later 42 can still set its bulge, and stored by
// flush.
PairResult parse_lwpolyline(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  DxfPolyline e;
  DxfVertex pending;
  bool has_x = false, has_y = false;
  const auto flush = [&] {
    // Vertices lacking a coordinate and those past the limit are dropped silently, while reading
    // goes on so the reader still ends at the next record.
    if (has_x && has_y && e.vertices.size() < kDxfMaxPolylineVertices) e.vertices.push_back(pending);
  };
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      flush();
      target.push_back(DxfEntity{std::move(e)});
      return next;
    }
    const DxfGroupPair& p = **next;
    if (apply_style(e, p, true, true)) continue;
    switch (p.code) {
      case 70: e.closed = flag_bit0(p.value); break;
      case 10:
        if (has_x) {
          if (has_y) {
            flush();
            // The bulge belongs to one vertex. Without this reset, a vertex with no code 42 would
            // take over the curve of the one before it.
            pending.bulge = 0;
          }
          // The new vertex has to wait for its own y; otherwise flush would pair the new x with
          // the previous y.
          has_y = false;
        }
        pending.x = real_or(p.value, 0);
        has_x = true;
        break;
      case 20:
        pending.y = real_or(p.value, 0);
        has_y = true;
        break;
      case 42: pending.bulge = real_or(p.value, 0); break;
      default: break;
    }
  }
}

// One VERTEX record of a POLYLINE: a point, or in a polyface mesh a location (flags 128
// and 64) or a face record (flag 128 alone) whose 71 to 74 give 1-based location indices,
// negative for an edge that is not drawn.
struct PolylineVertexRecord {
  DxfVertex point;
  int flags = 0;
  int indices[4] = {0, 0, 0, 0};
};

// A polyface mesh (POLYLINE flag 64) as its faces: each face record a 3DFACE outline of
// its locations in the mesh's style, an edge starting at a negative index left out. Faces
// naming a location that does not exist are dropped.
void push_polyface_faces(const DxfEntityStyle& style, const std::vector<PolylineVertexRecord>& records,
                         std::vector<DxfEntity>& target) {
  // Locations are gathered in a pass of their own, so a face may come before the locations it
  // names. Indices count location records only, not face records between them.
  std::vector<DxfPoint> locations;
  for (const PolylineVertexRecord& r : records) {
    // The mask 192 tests bits 128 and 64 together: both set is a location, 128 alone is a face,
    // and other records are passed over in both loops.
    if ((r.flags & 192) == 192) locations.push_back({r.point.x, r.point.y});
  }
  std::size_t faces = 0;
  for (const PolylineVertexRecord& r : records) {
    if ((r.flags & 192) != 128 || faces >= kDxfMaxPolylineVertices) continue;
    DxfFace3D face;
    // The cast limits the assignment to the style part of the face, leaving its corners and edge
    // bits at their defaults.
    static_cast<DxfEntityStyle&>(face) = style;
    int count = 0;
    bool valid = true;
    for (const int index : r.indices) {
      if (index == 0) break;
      // The sign only tells whether the edge is drawn, so -3 names the third location, held at
      // position 2. Zero has already ended the list, so subtracting one cannot wrap.
      const std::size_t at = static_cast<std::size_t>(index < 0 ? -static_cast<long long>(index) : index) - 1;
      if (at >= locations.size()) {
        valid = false;
        break;
      }
      face.corners[count] = locations[at];
      if (index < 0) face.invisible_edges |= 1 << count;
      ++count;
    }
    // One bad index rejects the whole face, and fewer than two corners leave no edge to draw.
    if (!valid || count < 2) continue;
    // Fewer than four corners: the last repeats, and the closing edge is the last corner's.
    for (int k = count; k < 4; ++k) face.corners[k] = face.corners[count - 1];
    if (count < 4) {
      // Take indices 1, 2, 3: corner 3 repeats corner 2, so edge 2 has no length and is hidden,
      // and edge 3 becomes the closing one, giving bits 4. With 1, 2, -3 the closing edge is
      // hidden too, giving 12. The last corner's state must be read before the loop sets its bit.
      const bool last_hidden = (face.invisible_edges & (1 << (count - 1))) != 0;
      for (int k = count - 1; k < 3; ++k) face.invisible_edges |= 1 << k;  // the zero-length ones
      face.invisible_edges = last_hidden ? face.invisible_edges | 8 : face.invisible_edges & 7;
    }
    face.has_fourth = count == 4;
    target.push_back(DxfEntity{std::move(face)});
    ++faces;
  }
}

// POLYLINE, then its VERTEX entities up to SEQEND (or any other code-0 group).
PairResult parse_polyline(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  DxfPolyline e;
  bool polyface = false;
  // The pair is declared outside the loop because the code-0 group that ends the header is also
  // the first one tested for VERTEX below.
  PairResult next = read_dxf_group_pair(reader);
  for (;; next = read_dxf_group_pair(reader)) {
    if (!next) return next;
    if (!*next || (*next)->code == 0) break;
    const DxfGroupPair& p = **next;
    if (apply_style(e, p, true, true)) continue;
    if (p.code == 70) {
      e.closed = flag_bit0(p.value);
      const auto flags = parse_dxf_integer(p.value, true, INT32_MIN, INT32_MAX);
      polyface = flags && (*flags & 64) != 0;
    }
  }
  std::vector<PolylineVertexRecord> records;
  while (*next && equals_ascii_ci((*next)->value, "VERTEX")) {
    PolylineVertexRecord v;
    for (next = read_dxf_group_pair(reader);; next = read_dxf_group_pair(reader)) {
      if (!next) return next;
      if (!*next || (*next)->code == 0) break;
      // Vertex groups are not offered to apply_style, so the style of the POLYLINE header holds
      // for the whole line or mesh.
      const DxfGroupPair& p = **next;
      if (p.code == 10) v.point.x = real_or(p.value, 0);
      if (p.code == 20) v.point.y = real_or(p.value, 0);
      if (p.code == 42) v.point.bulge = real_or(p.value, 0);
      if (p.code == 70 || (p.code >= 71 && p.code <= 74)) {
        // Group 70 goes to the flags and 71 to 74 to slots 0 to 3. An index that cannot be read
        // becomes 0, which ends the face's corner list.
        const int value = static_cast<int>(parse_dxf_integer(p.value, true, -32768, 32767).value_or(0));
        (p.code == 70 ? v.flags : v.indices[p.code - 71]) = value;
      }
    }
    // The limit is doubled because a mesh holds both locations and faces, each up to the single
    // limit. Further records are still read, which keeps the reader in step.
    if (records.size() < 2 * kDxfMaxPolylineVertices) records.push_back(v);
  }
  const bool seqend = *next && equals_ascii_ci((*next)->value, "SEQEND");
  if (polyface) {
    // A mesh is stored as its faces only, with no polyline, so one POLYLINE can add many entities
    // or none.
    push_polyface_faces(e, records, target);
  } else {
    for (const PolylineVertexRecord& r : records) {
      if (e.vertices.size() < kDxfMaxPolylineVertices) e.vertices.push_back(r.point);
    }
    target.push_back(DxfEntity{std::move(e)});
  }
  // SEQEND is used up here, so the returned group may be one of its own fields rather than a code
  // 0. Callers must be ready to step over it, as read_block does.
  if (seqend) return read_dxf_group_pair(reader);
  return next;
}

// An unknown kind adds nothing, but its groups must still be read, or they would be taken for part
// of whatever follows.
PairResult skip_entity(DxfPairReader& reader) {
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next || !*next || (*next)->code == 0) return next;
  }
}

}  // namespace

namespace {

PairResult read_face3d(DxfPairReader& reader, std::vector<DxfEntity>& target) {
  PairResult next = read_record(reader, target, DxfFace3D{}, apply_face3d);
  // On success read_record has just appended the face, so the last element is the one to complete.
  // This has to wait until the whole record has been read, since has_fourth is settled only then.
  if (next && !target.empty()) {
    if (auto* face = std::get_if<DxfFace3D>(&target.back().v); face != nullptr && !face->has_fourth) {
      face->corners[3] = face->corners[2];
    }
  }
  return next;
}

}  // namespace

PairResult parse_dxf_entity(DxfPairReader& reader, std::string_view type_name, std::vector<DxfEntity>& target) {
  // The count is that of the list being filled, so every block is measured on its own, and the
  // check comes before any group of the entity is read.
  if (target.size() >= kDxfMaxEntities) {
    return ConvertError::limit("DXF exceeds safety limit of " + std::to_string(kDxfMaxEntities) + " entities");
  }
  const std::string_view n = type_name;
  if (n == "LINE") return read_record(reader, target, DxfLine{}, apply_line);
  if (n == "POINT") return read_record(reader, target, DxfPointEntity{}, apply_point);
  if (n == "CIRCLE") return read_record(reader, target, DxfCircle{}, apply_circle);
  if (n == "ARC") return read_record(reader, target, DxfArc{}, apply_arc);
  if (n == "ELLIPSE") return read_record(reader, target, DxfEllipse{}, apply_ellipse);
  if (n == "POLYLINE") return parse_polyline(reader, target);
  if (n == "LWPOLYLINE") return parse_lwpolyline(reader, target);
  if (n == "SPLINE") return parse_spline(reader, target);
  if (n == "SOLID" || n == "TRACE") return read_record(reader, target, DxfSolid{}, apply_solid);
  if (n == "3DFACE") return read_face3d(reader, target);
  if (n == "TEXT") return parse_text(reader, target);
  if (n == "MTEXT") return read_record(reader, target, DxfMText{}, apply_mtext);
  if (n == "INSERT") return parse_insert(reader, target);
  if (n == "HATCH") return parse_dxf_hatch(reader, target);
  if (n == "DIMENSION") return read_record(reader, target, DxfDimension{}, apply_dimension);
  if (n == "LEADER" || n == "MULTILEADER") return parse_leader(reader, target);
  return skip_entity(reader);
}

namespace {

// One block from its BLOCK group on; leaves with the group after ENDBLK.
PairResult read_block(DxfPairReader& reader, DxfDrawing& drawing) {
  DxfBlock block;
  // Unnamed blocks are dropped, and a later block with the same name replaces the earlier one. The
  // block is moved from here, so each caller returns right after.
  const auto store = [&] {
    if (block.name.empty()) return;
    drawing.blocks.insert_or_assign(block.name, std::move(block));
  };
  PairResult next = read_dxf_group_pair(reader);
  for (;; next = read_dxf_group_pair(reader)) {
    if (!next) return next;
    if (!*next) {
      store();
      return next;
    }
    // The first code 0 ends the header. Names and base points must be taken only before it,
    // because the entities use codes 2, 10 and 20 for their own fields.
    if ((*next)->code == 0) break;
    const DxfGroupPair& p = **next;
    if (p.code == 2) block.name = p.value;
    if (p.code == 10) block.base_x = real_or(p.value, 0);
    if (p.code == 20) block.base_y = real_or(p.value, 0);
  }
  for (;;) {
    if (!next) return next;
    if (!*next) {
      store();
      return next;
    }
    // Skips groups that belong to no entity, such as the fields of SEQEND left over by
    // parse_polyline.
    if ((*next)->code != 0) {
      next = read_dxf_group_pair(reader);
      continue;
    }
    if (equals_ascii_ci((*next)->value, "ENDBLK")) {
      store();
      return read_dxf_group_pair(reader);
    }
    const std::string name = (*next)->value;
    next = parse_dxf_entity(reader, name, block.entities);
  }
}

}  // namespace

// The caller has already read the first group and passes it in. Groups outside a BLOCK are stepped
// over, and the result is the group after ENDSEC or EOF, an empty pair at the end of input, or an
// error.
PairResult parse_dxf_blocks_section(DxfPairReader& reader, MaybePair first, DxfDrawing& drawing) {
  PairResult current = std::move(first);
  for (;;) {
    if (!current || !*current) return current;
    if (is_keyword(*current, "EOF") || is_keyword(*current, "ENDSEC")) return read_dxf_group_pair(reader);
    if (is_keyword(*current, "BLOCK")) {
      // read_block returns a group not yet examined, so it is tested in the next round without
      // reading another; an extra read here could lose the next BLOCK.
      current = read_block(reader, drawing);
    } else {
      current = read_dxf_group_pair(reader);
    }
  }
}

}  // namespace lq::dxf

namespace lq {

DxfPoint dxf_ellipse_point(const DxfEllipse& e, double t) {
  const double turn = e.extrusion_z < 0 ? -1.0 : 1.0;
  // The minor axis is the major one turned a quarter counter-clockwise and scaled by the ratio.
  // For a major axis (2, 0) and ratio 0.5 it is (0, 1); a negative extrusion turns it to (0, -1),
  // so the curve runs the other way round.
  const double nx = -e.major_y * e.ratio * turn;
  const double ny = e.major_x * e.ratio * turn;
  return {e.cx + std::cos(t) * e.major_x + std::sin(t) * nx, e.cy + std::cos(t) * e.major_y + std::sin(t) * ny};
}

std::pair<double, double> dxf_ellipse_sweep(const DxfEllipse& e) {
  constexpr double kTurn = 2 * std::numbers::pi;
  // The remainder keeps the sign of the difference, hence the correction below: from 3π/2 to π/2
  // gives -π, then π. Equal ends, or 0 to 2π, leave a remainder of zero and are read as a full
  // turn.
  double sweep = std::fmod(e.end_param - e.start_param, kTurn);
  if (!std::isfinite(sweep)) return {0, kTurn};
  if (sweep < 0) sweep += kTurn;
  if (!(sweep > 1e-9)) sweep = kTurn;
  return {e.start_param, sweep};
}

namespace {

// The leg from `a` to `b` reaches the arc end `end` when `end` lies on it; otherwise its
// extension line runs from the nearer end of the leg to `end`.
std::optional<std::pair<DxfPoint, DxfPoint>> extension_line(DxfPoint a, DxfPoint b, DxfPoint end) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  // The position of the end's projection along the leg, 0 at a and 1 at b. For a leg from (0, 0)
  // to (10, 0) and an end at (15, 0) it is 1.5, so the extension starts at b. A leg of no length
  // gives 0 and so no extension.
  const double t = len2 > 0 ? ((end.x - a.x) * dx + (end.y - a.y) * dy) / len2 : 0;
  if (t >= 0 && t <= 1) return std::nullopt;
  return std::pair{t < 0 ? a : b, end};
}

// Where the lines through (a, b) and (c, d) meet; none when they are parallel.
std::optional<DxfPoint> line_crossing(DxfPoint a, DxfPoint b, DxfPoint c, DxfPoint d) {
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double cross = rx * sy - ry * sx;
  const double scale = std::hypot(rx, ry) * std::hypot(sx, sy);
  // The cross product is compared with the product of the lengths, which makes this a test of the
  // angle that does not depend on drawing size. The negated form also rejects NaN.
  if (!(std::fabs(cross) > 1e-12 * scale)) return std::nullopt;
  // The lines are unbounded, so t may lie outside 0 to 1. For (0, 0) to (2, 0) and (5, -1) to (5,
  // 1), cross is 4 and t is 2.5, which gives (5, 0).
  const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / cross;
  return DxfPoint{a.x + t * rx, a.y + t * ry};
}

}  // namespace

// A position set by the user wins. Otherwise the stored point is used only when the measuring
// points cannot place the text, for example when points 13 and 14 of a linear dimension coincide.
bool dxf_dimension_text_at_point(const DxfDimension& e) {
  if (!e.text_point) return false;
  if (e.text_user_placed) return true;
  const bool linear = (e.type == 0 || e.type == 1 || e.type == 6) && (e.p13.x != e.p14.x || e.p13.y != e.p14.y);
  const bool round = (e.type == 3 || e.type == 4) && (e.p15.x != e.x || e.p15.y != e.y);
  return !(linear || round || dxf_angular_dimension(e));
}

// Finds the vertex, lists the directions of the legs, and picks the sector that holds the arc
// point. There is no result for parallel lines, a leg of no length, an arc point on the vertex, or
// legs that leave no sector between them.
std::optional<DxfAngularDimension> dxf_angular_dimension(const DxfDimension& e) {
  // The two legs, each from its far point through the vertex side, and the arc point.
  DxfPoint leg1[2], leg2[2], arc_at;
  DxfPoint centre;
  if (e.type == 5) {
    centre = e.p15, leg1[0] = e.p15, leg1[1] = e.p13, leg2[0] = e.p15, leg2[1] = e.p14, arc_at = {e.x, e.y};
  } else if (e.type == 2) {
    // For two lines the 10/20 point ends the second leg and the arc point is p16, whereas in the
    // three-point form above 10/20 is itself the arc point.
    leg1[0] = e.p13, leg1[1] = e.p14, leg2[0] = e.p15, leg2[1] = {e.x, e.y}, arc_at = e.p16;
    const auto c = line_crossing(leg1[0], leg1[1], leg2[0], leg2[1]);
    if (!c) return std::nullopt;
    centre = *c;
  } else {
    return std::nullopt;
  }
  const double radius = std::hypot(arc_at.x - centre.x, arc_at.y - centre.y);
  if (!(radius > 0) || !std::isfinite(radius)) return std::nullopt;
  // The rays the legs lie on: both ways along a line of two lines, away from the vertex for
  // the legs of three points.
  const auto direction = [](DxfPoint a, DxfPoint b) { return std::atan2(b.y - a.y, b.x - a.x); };
  const auto norm = [](double a) {
    a = std::fmod(a, 2 * std::numbers::pi);
    return a < 0 ? a + 2 * std::numbers::pi : a;
  };
  std::vector<double> rays;
  for (const auto* leg : {leg1, leg2}) {
    if (leg[0].x == leg[1].x && leg[0].y == leg[1].y) return std::nullopt;
    rays.push_back(norm(direction(leg[0], leg[1])));
    if (e.type == 2) rays.push_back(norm(direction(leg[0], leg[1]) + std::numbers::pi));
  }
  // The sector holding the arc point: from the nearest ray clockwise of it (or through it)
  // to the next ray counter-clockwise.
  const double at = norm(direction(centre, arc_at));
  // The starting distances of 7 exceed a full turn, about 6.283, so the first ray replaces them.
  // With rays at 0, 90, 180 and 270 degrees and the arc point at 45, start is 0 and end is 90.
  // With only 0 and 90 and the point at 180, start is 90 and end is 0, a sweep of 270.
  double start = 0, before = 7, end = 0, after = 7;
  for (const double r : rays) {
    if (const double back = norm(at - r); back < before) before = back, start = r;
    double ahead = norm(r - at);
    // A ray through the arc point serves as the start, so as an end it counts as a full turn away;
    // otherwise the sector would close on itself.
    if (ahead < 1e-12) ahead = 2 * std::numbers::pi;
    if (ahead < after) after = ahead, end = r;
  }
  double sweep = norm(end - start);
  if (!(sweep > 1e-9)) return std::nullopt;
  DxfAngularDimension d;
  d.centre = centre, d.radius = radius;
  d.start = start * 180 / std::numbers::pi, d.sweep = sweep * 180 / std::numbers::pi;
  d.arc_start = {centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)};
  d.arc_end = {centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)};
  // Each arc end belongs to the leg whose ray it is on.
  const auto on_leg = [&](const DxfPoint* leg, double ray) {
    const double a = norm(direction(leg[0], leg[1]));
    return a == ray || (e.type == 2 && norm(a + std::numbers::pi) == ray);
  };
  const DxfPoint* start_leg = on_leg(leg1, start) ? leg1 : leg2;
  // Neighbouring rays belong to different legs, so finding the leg of one arc end also settles the
  // other.
  const DxfPoint* end_leg = start_leg == leg1 ? leg2 : leg1;
  d.extension[0] = extension_line(start_leg[0], start_leg[1], d.arc_start);
  d.extension[1] = extension_line(end_leg[0], end_leg[1], d.arc_end);
  return d;
}

}  // namespace lq
