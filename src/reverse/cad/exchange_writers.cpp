/*
 * Writes one SVG page as IGES records or as a STEP wireframe. Both writers first reduce the page
 * to a flat list, IgesEntity texts for one and straight Segments for the other, and put in a
 * stand-by figure when nothing drawable is found, so neither file is without geometry. IGES needs
 * line counts and pointers before the data they describe, so its directory and parameter sections
 * are built in memory and then written in order. STEP is written as it goes, with instance numbers
 * worked out from a fixed block of eight per segment.
 */
#include "reverse/cad/exchange_writers.hpp"

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "reverse/cad/cad_geometry.hpp"

namespace lq {

namespace {

// --- IGES ---

struct IgesEntity {
  int type;            // 100, 106 or 110
  std::string params;  // the parameter data text, ";" included
};

constexpr std::size_t kIgesContent = 72;
constexpr std::size_t kIgesParamPiece = 64;

// One 80-column record: content padded to 72, the section letter, the sequence number in 7.
void put_record(OutBuffer& out, std::string_view content, char section, std::size_t number) {
  // Content over 72 characters is not cut and would push the section letter out of its column, so
  // callers keep within the limit.
  out.put(content);
  for (std::size_t i = content.size(); i < kIgesContent; ++i) out.put(' ');
  out.put(section);
  const std::string n = std::to_string(number);
  for (std::size_t i = n.size(); i < 7; ++i) out.put(' ');
  out.put(n);
  out.put('\n');
}

// Text longer than width is added whole and shifts the fields after it.
void append_right(std::string& out, std::string_view text, std::size_t width) {
  for (std::size_t i = text.size(); i < width; ++i) out += ' ';
  out += text;
}

// The comma goes before each value, so the text must already hold the entity number or another
// leading field.
void append_numbers(std::string& out, std::initializer_list<double> values) {
  for (const double v : values) {
    out += ',';
    append_fixed(out, v, 4);
  }
}

// The 2 announces x, y, z triples, and the point count follows it. Points (0, 0) and (5, 0) give
// "106,2,2,0.0000,0.0000,0.0000,5.0000,0.0000,0.0000;".
std::string copious_data(const CadContour& points) {
  std::string text = "106,2," + std::to_string(points.size());
  for (const auto& [x, y] : points) append_numbers(text, {x, y, 0.0});
  text += ';';
  return text;
}

std::vector<IgesEntity> iges_entities(const SvgGeometry& geometry) {
  std::vector<IgesEntity> entities;
  const auto line = [&](double x1, double y1, double x2, double y2) {
    std::string text = "110";
    append_numbers(text, {x1, y1, 0.0, x2, y2, 0.0});
    entities.push_back({110, text + ';'});
  };
  for (const SvgShape& shape : geometry.entities) {
    if (const auto* l = std::get_if<SvgLine>(&shape)) {
      line(l->x1, l->y1, l->x2, l->y2);
    } else if (const auto* c = std::get_if<SvgCircle>(&shape)) {
      std::string text = "100";
      // The order is z, centre, start point, end point; equal start and end points mean a full
      // circle. Centre (50, 50) with radius 10 gives 60, 50 for both.
      append_numbers(text, {0.0, c->cx, c->cy, c->cx + c->r, c->cy, c->cx + c->r, c->cy});
      entities.push_back({100, text + ';'});
    } else if (const auto* r = std::get_if<SvgRect>(&shape)) {
      // The first corner is repeated because the point list has no closed flag.
      entities.push_back({106, copious_data({{r->x, r->y},
                                             {r->x + r->width, r->y},
                                             {r->x + r->width, r->y + r->height},
                                             {r->x, r->y + r->height},
                                             {r->x, r->y}})});
    } else if (const auto* p = std::get_if<SvgPolyline>(&shape)) {
      if (p->points.size() < 2) continue;
      CadContour points = p->points;
      // The closing point is added only when the path does not already end exactly on its start,
      // which avoids an edge of zero length.
      if (p->closed && points.back() != points.front()) points.push_back(points.front());
      entities.push_back({106, copious_data(points)});
    }
  }
  // A page with only texts, for example, ends up here and gets one diagonal line.
  if (entities.empty()) line(0, 0, 100, 100);
  return entities;
}

// The global section's parameters, each followed by its delimiter.
std::vector<std::string> iges_global_parameters() {
  return {"1H,,",
          "1H;,",
          "4HLNQ1,",
          "12Hlanternquill,",
          "12Hlanternquill,",
          "5H1.0.0,",
          "16,",
          "38,",
          "6,",
          "308,",
          "15,",
          "4HLNQ1,",
          "1.0,",
          "2,",
          "2HMM,",
          "1,",
          "0.0,",
          "15H20260911.230000,",
          "0.001,",
          "0.0,",
          "6HAuthor,",
          "12HOrganization,",
          "11,",
          "0;"};
}

// --- STEP ---

struct Segment {
  CadPoint a, b;
};

std::vector<Segment> step_segments(const SvgGeometry& geometry) {
  std::vector<Segment> segments;
  // With close set, points must not be empty, as back() and front() are read. Four points give
  // three edges and a fourth back to the start.
  const auto chain = [&](const CadContour& points, bool close) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) segments.push_back({points[i], points[i + 1]});
    if (close) segments.push_back({points.back(), points.front()});
  };
  for (const SvgShape& shape : geometry.entities) {
    if (const auto* l = std::get_if<SvgLine>(&shape)) {
      segments.push_back({{l->x1, l->y1}, {l->x2, l->y2}});
    } else if (const auto* r = std::get_if<SvgRect>(&shape)) {
      if (!(r->width > 0 && r->height > 0)) continue;
      chain({{r->x, r->y}, {r->x + r->width, r->y}, {r->x + r->width, r->y + r->height}, {r->x, r->y + r->height}},
            true);
    } else if (const auto* c = std::get_if<SvgCircle>(&shape)) {
      if (!(c->r > 0)) continue;
      chain(circle_points(c->cx, c->cy, c->r), true);
    } else if (const auto* p = std::get_if<SvgPolyline>(&shape)) {
      if (p->points.size() < 2) continue;
      // Closing a path of two points would only draw its single edge a second time, backwards.
      chain(p->points, p->closed && p->points.size() >= 3);
    }
  }
  // This keeps the list from being empty, so the curve set written later has at least one member.
  if (segments.empty()) chain({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
  return segments;
}

// After the segments' instances (#1 to #last, eight per segment): one trimmed curve per
// segment's line, their curve set, and the representation, units and product that make the
// set a model. Without them an exchange structure holds only unreferenced edges, and CAD
// readers open it as an empty model.
void write_step_representation(OutBuffer& out, std::size_t last) {
  // last has to be a multiple of eight, with the blocks laid out as write_step does it: in block
  // k, 8k+1 and 8k+2 are the end points and 8k+7 is the line.
  const std::size_t segments = last / 8;
  std::size_t next = last;
  const auto put_name = [&](std::size_t number) {
    out.put('#');
    out.put_u64(number);
  };
  // Starts an instance under the next free number and returns that number for later references.
  // The caller must finish the statement before it calls open again.
  const auto open = [&](std::string_view entity) {
    put_name(++next);
    out.put(" = ");
    out.put(entity);
    return next;
  };
  const std::size_t first_curve = next + 1;
  for (std::size_t k = 0; k < segments; ++k) {
    open("TRIMMED_CURVE('', ");
    // For the second segment, k = 1, this trims line #15 between points #9 and #10.
    put_name(8 * k + 7);
    out.put(", (");
    put_name(8 * k + 1);
    out.put("), (");
    put_name(8 * k + 2);
    out.put("), .T., .CARTESIAN.);\n");
  }
  // The curves are numbered without gaps and the set comes right after them, so the loop can stop
  // at its number. Two segments end at #16, their curves are #17 and #18, and the set is #19.
  const std::size_t set = open("GEOMETRIC_CURVE_SET('', (");
  // Eight references to a line: an exchange structure may break between any two tokens.
  for (std::size_t c = first_curve; c < set; ++c) {
    if (c != first_curve) out.put((c - first_curve) % 8 == 0 ? ",\n  " : ", ");
    put_name(c);
  }
  out.put("));\n");
  // The partial types inside such a combined instance stand in alphabetical order, as the exchange
  // format requires.
  const std::size_t length = open("(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));\n");
  const std::size_t angle = open("(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));\n");
  const std::size_t solid = open("(NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT());\n");
  const std::size_t uncertainty = open("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-06),");
  put_name(length);
  out.put(",'distance_accuracy_value','');\n");
  const std::size_t context = open("(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((");
  put_name(uncertainty);
  out.put(")) GLOBAL_UNIT_ASSIGNED_CONTEXT((");
  put_name(length);
  out.put(',');
  put_name(angle);
  out.put(',');
  put_name(solid);
  out.put(")) REPRESENTATION_CONTEXT('',''));\n");
  const std::size_t representation = open("GEOMETRICALLY_BOUNDED_WIREFRAME_SHAPE_REPRESENTATION('', (");
  put_name(set);
  out.put("), ");
  put_name(context);
  out.put(");\n");
  const std::size_t application =
      open("APPLICATION_CONTEXT('configuration controlled 3D designs of mechanical parts and assemblies');\n");
  open("APPLICATION_PROTOCOL_DEFINITION('international standard','config_control_design',1994,");
  put_name(application);
  out.put(");\n");
  const std::size_t mechanical = open("MECHANICAL_CONTEXT('',");
  put_name(application);
  out.put(",'mechanical');\n");
  const std::size_t product = open("PRODUCT('lanternquill','lanternquill','',(");
  put_name(mechanical);
  out.put("));\n");
  const std::size_t formation = open("PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE('','',");
  put_name(product);
  out.put(",.NOT_KNOWN.);\n");
  const std::size_t design = open("DESIGN_CONTEXT('',");
  put_name(application);
  out.put(",'design');\n");
  const std::size_t definition = open("PRODUCT_DEFINITION('design','',");
  put_name(formation);
  out.put(',');
  put_name(design);
  out.put(");\n");
  const std::size_t shape = open("PRODUCT_DEFINITION_SHAPE('','',");
  put_name(definition);
  out.put(");\n");
  // Joins the two chains built above: product, formation, definition and shape on one side, the
  // representation holding the curves on the other.
  open("SHAPE_DEFINITION_REPRESENTATION(");
  put_name(shape);
  out.put(',');
  put_name(representation);
  out.put(");\n");
}

}  // namespace

Status write_iges(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  const std::vector<IgesEntity> entities = iges_entities(geometry);

  put_record(out, "lanternquill exported IGES 5.3 CAD file", 'S', 1);
  std::size_t g_lines = 0;
  std::string line;
  for (const std::string& parameter : iges_global_parameters()) {
    // A parameter is moved whole to the next record and not split. The present list fills three
    // records with 70, 62 and 21 characters.
    if (line.size() + parameter.size() > kIgesContent) {
      put_record(out, line, 'G', ++g_lines);
      line.clear();
    }
    line += parameter;
  }
  if (!line.empty()) put_record(out, line, 'G', ++g_lines);

  std::vector<std::string> directory, parameters;
  directory.reserve(2 * entities.size());
  for (std::size_t k = 0; k < entities.size(); ++k) {
    const IgesEntity& e = entities[k];
    // An entity takes two directory records, so the entities start at 1, 3, 5 and so on.
    const std::size_t pointer = 2 * k + 1;
    // Must be taken before this entity's pieces are added, since it names the first of them.
    const std::size_t first_p = parameters.size() + 1;
    std::size_t pieces = 0;
    for (std::size_t at = 0; at < e.params.size(); at += kIgesParamPiece) {
      std::string piece = e.params.substr(at, kIgesParamPiece);
      // The last piece is padded to 64 so that the pointer back to the directory sits in columns
      // 65 to 72. A text of 150 characters makes three pieces.
      piece.resize(kIgesParamPiece, ' ');
      append_right(piece, std::to_string(pointer), 8);
      parameters.push_back(std::move(piece));
      ++pieces;
    }
    const std::string type = std::to_string(e.type);
    std::string first, second;
    append_right(first, type, 8);
    append_right(first, std::to_string(first_p), 8);
    for (const char* field : {"0", "1", "0", "0", "0", "0"}) append_right(first, field, 8);
    // Eight fields of eight characters and this status field's place among them must add up to 72:
    // type, pointer, six small fields, status.
    first += "00000001";
    append_right(second, type, 8);
    append_right(second, "0", 8);
    append_right(second, "0", 8);
    append_right(second, std::to_string(pieces), 8);
    // Form 12 marks the points as a linear path of triples, in step with the 2 that copious_data
    // writes.
    append_right(second, e.type == 106 ? "12" : "0", 8);
    second.append(24, ' ');
    append_right(second, "0", 8);
    directory.push_back(std::move(first));
    directory.push_back(std::move(second));
  }
  // The directory comes first in the file although it refers to the parameter records, which is
  // why neither could be written inside the loop above.
  for (std::size_t i = 0; i < directory.size(); ++i) put_record(out, directory[i], 'D', i + 1);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    put_record(out, parameters[i], 'P', i + 1);
    if (out.failed()) return out.status();
  }
  std::string terminate;
  for (const auto& [letter, count] : {std::pair{'S', std::size_t{1}}, std::pair{'G', g_lines},
                                      std::pair{'D', directory.size()}, std::pair{'P', parameters.size()}}) {
    terminate += letter;
    // Each count is right-aligned in 7 after its letter. One line entity with small coordinates
    // gives S 1, G 3, D 2 and P 1, with the padding between.
    append_right(terminate, std::to_string(count), 7);
  }
  put_record(out, terminate, 'T', 1);
  return out.status();
}

Status write_step(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  out.put(
      "ISO-10303-21;\nHEADER;\n"
      "FILE_DESCRIPTION(('lanternquill generated ISO 10303-21 wireframe model'),'2;1');\n"
      "FILE_NAME('model.step','2026-09-11T00:00:00',('lanternquill'),('CAD'),'lanternquill STEP "
      "Generator','lanternquill','');\n"
      "FILE_SCHEMA(('CONFIG_CONTROL_DESIGN'));\nENDSEC;\nDATA;\n");
  // The number of the current segment's first instance; the offsets 0 to 7 below are relative to
  // it.
  std::size_t n = 1;
  const auto name = [&](std::size_t offset) {
    out.put('#');
    out.put_u64(n + offset);
  };
  const auto point = [&](std::size_t offset, const CadPoint& p) {
    name(offset);
    out.put(" = CARTESIAN_POINT('', (");
    put_fixed(out, p.first, 4);
    out.put(", ");
    put_fixed(out, p.second, 4);
    out.put(", 0.0));\n");
  };
  for (const Segment& s : step_segments(geometry)) {
    const double dx = s.b.first - s.a.first, dy = s.b.second - s.a.second;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Points that coincide give no direction to divide out, so the segment gets (1, 0) instead.
    // From (0, 0) to (3, 4) the length is 5 and the direction 0.600000, 0.800000.
    const bool usable = length > 1e-9;
    point(0, s.a);
    point(1, s.b);
    for (std::size_t v = 0; v < 2; ++v) {
      name(2 + v);
      out.put(" = VERTEX_POINT('', ");
      name(v);
      out.put(");\n");
    }
    name(4);
    out.put(" = DIRECTION('', (");
    put_fixed(out, usable ? dx / length : 1.0, 6);
    out.put(", ");
    put_fixed(out, usable ? dy / length : 0.0, 6);
    out.put(", 0.0));\n");
    name(5);
    out.put(" = VECTOR('', ");
    name(4);
    out.put(", ");
    // A smaller length, such as 0.00004, would be printed as 0.0000 and leave a vector without
    // magnitude.
    put_fixed(out, std::max(length, 0.0001), 4);
    out.put(");\n");
    name(6);
    out.put(" = LINE('', ");
    name(0);
    out.put(", ");
    name(5);
    out.put(");\n");
    name(7);
    out.put(" = EDGE_CURVE('', ");
    name(2);
    out.put(", ");
    name(3);
    out.put(", ");
    name(6);
    out.put(", .T.);\n");
    // Must equal the number of instances written above, and the eights in
    // write_step_representation must change with it.
    n += 8;
    if (out.failed()) return out.status();
  }
  write_step_representation(out, n - 1);
  out.put("ENDSEC;\nEND-ISO-10303-21;\n");
  return out.status();
}

}  // namespace lq
