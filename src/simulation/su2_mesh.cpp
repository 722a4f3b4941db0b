// SU2 native meshes. A file is a run of sections opened by NAME= lines: NDIME, NELEM with
// one element row per line, NPOIN with one point row per line, and NMARK with its marker
// blocks (MARKER_TAG, MARKER_ELEMS and element rows). Element types are VTK numbers.
#include "simulation/su2_mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Turns SU2 text into one drawn page. split_su2_lines cuts the text into borrowed line views,
// Su2Reader walks them with a single cursor to build an Su2Mesh, build_su2_mesh converts that to
// the common Mesh, and render_mesh draws it through Su2MarkerOverlay, which adds the marker edges
// before passing the page on. NDIME must come before NPOIN and NMARK, while NELEM may stand
// anywhere, so node indices are checked only once the last line is read. The text, the line list
// and the parsed points are held by view or reference and must outlive the steps that use them.
constexpr std::size_t kSu2MaxLines = 2000000;
constexpr std::size_t kSu2MaxLineBytes = 1048576;
constexpr std::uint64_t kSu2MaxCount = 1000000;
constexpr std::uint64_t kSu2MaxMarkers = 10000;
constexpr std::uint64_t kSu2MaxNodeRefs = 8000000;
constexpr std::size_t kSu2MaxTagBytes = 1024;
constexpr std::uint64_t kSu2MaxTagTotal = 8388608;
constexpr std::size_t kSu2MaxMarkerEdges = 1000000;
constexpr std::size_t kSu2MaxPrimitives = 2000000;
// Passing this limit only drops the highlight and adds a notice; the page is still drawn.
constexpr std::size_t kSu2OverlayLimit = 200000;
constexpr std::size_t kSu2HeldNames = 64;
constexpr std::size_t kSu2KeyChars = 64;
constexpr double kSu2CoordinateLimit = 1e12;

using Edge = std::pair<std::uint64_t, std::uint64_t>;

// Hashes the ends in the order given, so (1, 2) and (2, 1) are different keys. add_edge stores the
// smaller end first, which is what makes both directions of an edge meet in one entry.
struct Su2EdgeHash {
  std::size_t operator()(const Edge& e) const noexcept {
    return std::hash<std::uint64_t>{}(e.first * 0x9E3779B97F4A7C15ULL ^ (e.second + 0x632BE59BD9B4E019ULL));
  }
};
using Su2EdgeSet = std::unordered_set<Edge, Su2EdgeHash>;

// Ties an element kind to its VTK number and to the count of node indices that read_element takes
// from a row.
struct KindInfo {
  Su2ElementKind kind;
  std::uint64_t vtk;
  std::size_t nodes;
};

// Serves both directions: kind_of_type looks up by number, vtk_type_of by kind. A type without a
// row here is counted as unsupported and left out of the mesh.
constexpr std::array<KindInfo, 7> kKinds{{
    {Su2ElementKind::Line, 3, 2},
    {Su2ElementKind::Triangle, 5, 3},
    {Su2ElementKind::Quadrilateral, 9, 4},
    {Su2ElementKind::Tetrahedron, 10, 4},
    {Su2ElementKind::Hexahedron, 12, 8},
    {Su2ElementKind::Prism, 13, 6},
    {Su2ElementKind::Pyramid, 14, 5},
}};

// The pointer leads into the constant table and so stays valid. Null is an ordinary answer for a
// type outside the table, not an error.
const KindInfo* kind_of_type(std::uint64_t vtk) {
  for (const KindInfo& info : kKinds) {
    if (info.vtk == vtk) return &info;
  }
  return nullptr;
}

bool is_surface(Su2ElementKind kind) {
  return kind == Su2ElementKind::Triangle || kind == Su2ElementKind::Quadrilateral;
}
// Defined by exclusion: a kind added to the enum counts as a volume until is_surface names it.
bool is_volume(Su2ElementKind kind) { return kind != Su2ElementKind::Line && !is_surface(kind); }

ConvertError primitives_exceeded() {
  return ConvertError::limit("SU2 rendered mesh primitives exceed " + std::to_string(kSu2MaxPrimitives));
}

// Adds (smaller, larger) unless both ends are equal; fails once the set holds too many.
Status add_edge(Su2EdgeSet& set, std::uint64_t a, std::uint64_t b) {
  // An element that repeats a node in a row would give an edge of no length; it is skipped without
  // failing.
  if (a == b) return {};
  set.insert(a < b ? Edge{a, b} : Edge{b, a});
  // Tested after the insert, so an edge already in the set cannot trip the limit.
  if (set.size() > kSu2MaxPrimitives) return primitives_exceeded();
  return {};
}

// Each pair of consecutive nodes and the last with the first.
Status add_boundary_edges(Su2EdgeSet& set, const std::vector<std::uint64_t>& nodes) {
  // The modulo closes the ring: nodes 4, 7, 9 give 4-7, 7-9 and 9-4. A line with nodes 7, 9 gives
  // 7-9 and 9-7, which add_edge stores as the one edge (7, 9).
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (Status s = add_edge(set, nodes[i], nodes[(i + 1) % nodes.size()]); !s) return s;
  }
  return {};
}

// The first `limit` code points of a text (the key of a section line).
std::string_view first_chars(std::string_view text, std::size_t limit) {
  // Steps by whole code points, so the cut cannot fall inside a multi-byte character. The limit is
  // therefore not a byte count.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n) {
    pos += decode_utf8_at(text, pos).length;
  }
  return text.substr(0, std::min(pos, text.size()));
}

// Reads only the first word of the value, so "120 8" gives 120. The maximum itself is allowed. A
// number too large for 64 bits fails in parse_count_token and is reported as invalid, not as over
// the limit.
Result<std::uint64_t> parse_su2_count(std::string_view value, std::string_view label, std::uint64_t maximum) {
  const std::vector<std::string_view> tokens = split_unicode_words(value);
  const std::optional<std::uint64_t> count = tokens.empty() ? std::nullopt : parse_count_token(tokens[0]);
  if (!count) {
    return ConvertError::invalid("invalid SU2 " + std::string(label) + " count '" + std::string(value) + "'");
  }
  if (*count > maximum) {
    return ConvertError::limit("SU2 " + std::string(label) + " count exceeds " + std::to_string(maximum));
  }
  return *count;
}

// Reads one mesh and is then spent, because finish() moves the result out. The section methods
// share the cursor, the seen flags and the running totals, and each error ends the run at once.
class Su2Reader {
 public:
  explicit Su2Reader(const std::vector<std::string_view>& lines) : lines_(lines) {}

  Result<Su2Mesh> run() {
    // Only section lines, comments, blanks and stray text are met here: a section method takes its
    // own rows through data_row and leaves the cursor just after them.
    while (cursor_ < lines_.size()) {
      const std::string_view line = trim_unicode_white_space(lines_[cursor_++]);
      if (line.empty() || line.front() == '%') continue;
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) {
        // A flag and not a counter, so many stray lines, such as rows beyond a declared count,
        // lead to a single warning.
        unrecognized_ = true;
        continue;
      }
      // Upper-casing lets "ndime=2" match. The cut to 64 characters bounds the names that
      // note_ignored may hold and print.
      const std::string key = ascii_upper(first_chars(line.substr(0, eq), kSu2KeyChars));
      const std::string_view value = trim_unicode_white_space(line.substr(eq + 1));
      Status status;
      if (key == "NDIME") {
        status = read_ndime(value);
      } else if (key == "NELEM") {
        status = read_nelem(value);
      } else if (key == "NPOIN") {
        status = read_npoin(value);
      } else if (key == "NMARK") {
        status = read_nmark(value);
      } else {
        note_ignored(key);
      }
      if (!status) return std::move(status).error();
    }
    return finish();
  }

 private:
  Status read_ndime(std::string_view value) {
    if (seen_ndime_) return ConvertError::invalid("SU2 mesh repeats NDIME");
    seen_ndime_ = true;
    // With 3 as the maximum, a value of 4 or more is already refused here as over the limit; 0 and
    // 1 pass this call and get the unsupported error below.
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, parse_su2_count(value, "NDIME", 3));
    if (n < 2) {
      return ConvertError::unsupported("SU2 NDIME " + std::to_string(n) +
                                       " is unsupported; only 2D and 3D are previewed");
    }
    mesh_.ndime = n;
    return {};
  }

  Status read_nelem(std::string_view value) {
    if (seen_nelem_) return ConvertError::invalid("SU2 mesh repeats NELEM");
    seen_nelem_ = true;
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, parse_su2_count(value, "NELEM", kSu2MaxCount));
    if (element_total_ > UINT64_MAX - n) return ConvertError::limit("SU2 element count overflowed");
    // The total is shared with read_nmark and adds declared counts, so rows whose type is later
    // omitted are included.
    element_total_ += n;
    // The count is capped before this point, so a false header can reserve room for at most
    // 1000000 further elements.
    mesh_.elements.reserve(mesh_.elements.size() + static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      LQ_ASSIGN_OR_RETURN(const std::string_view row, data_row("element"));
      if (Status s = read_element(row, "SU2 element", false); !s) return s;
    }
    return {};
  }

  Status read_npoin(std::string_view value) {
    if (seen_npoin_) return ConvertError::invalid("SU2 mesh repeats NPOIN");
    seen_npoin_ = true;
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, parse_su2_count(value, "NPOIN", kSu2MaxCount));
    // read_point takes as many coordinates from a row as the mesh has dimensions, so the dimension
    // must be known before the first row.
    if (!seen_ndime_) return ConvertError::invalid("SU2 NDIME must appear before NPOIN");
    // Kept for finish(), which checks each node index against it. Each row read adds one point or
    // fails, so after success this equals the number of stored points.
    npoin_ = n;
    mesh_.points.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 1; i <= n; ++i) {
      LQ_ASSIGN_OR_RETURN(const std::string_view row, data_row("point"));
      if (Status s = read_point(row, i); !s) return s;
    }
    return {};
  }

  Status read_nmark(std::string_view value) {
    if (seen_nmark_) return ConvertError::invalid("SU2 mesh repeats NMARK");
    seen_nmark_ = true;
    // Which marker elements count as boundary depends on the dimension: lines in 2-D, surfaces in
    // 3-D.
    if (!seen_ndime_) return ConvertError::invalid("SU2 NDIME must appear before NMARK");
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, parse_su2_count(value, "NMARK", kSu2MaxMarkers));
    mesh_.nmark = n;
    for (std::uint64_t m = 0; m < n; ++m) {
      LQ_ASSIGN_OR_RETURN(const std::string_view tag_line, data_row("marker tag"));
      LQ_ASSIGN_OR_RETURN(const std::string_view tag, marker_value(tag_line, "MARKER_TAG"));
      if (tag.empty() || tag.size() > kSu2MaxTagBytes) {
        return ConvertError::invalid("SU2 marker tag must be 1..=" + std::to_string(kSu2MaxTagBytes) + " bytes");
      }
      // The tag text is not stored. Its length is added up across markers, so many tags of allowed
      // size still meet a common limit.
      tag_total_ += tag.size();
      if (tag_total_ > kSu2MaxTagTotal) {
        return ConvertError::limit("SU2 marker text exceeds " + std::to_string(kSu2MaxTagTotal) + " bytes");
      }
      LQ_ASSIGN_OR_RETURN(const std::string_view elems_line, data_row("marker elements"));
      LQ_ASSIGN_OR_RETURN(const std::string_view elems, marker_value(elems_line, "MARKER_ELEMS"));
      LQ_ASSIGN_OR_RETURN(const std::uint64_t count, parse_su2_count(elems, "MARKER_ELEMS", kSu2MaxCount));
      if (element_total_ > UINT64_MAX - count) return ConvertError::limit("SU2 total element count overflowed");
      element_total_ += count;
      // Checked before the rows are read. With 900000 elements already counted from NELEM, markers
      // of 60000 and 50000 fail at the second one, at 1010000.
      if (element_total_ > kSu2MaxCount) {
        return ConvertError::limit("SU2 total cells exceed " + std::to_string(kSu2MaxCount));
      }
      for (std::uint64_t i = 0; i < count; ++i) {
        LQ_ASSIGN_OR_RETURN(const std::string_view row, data_row("marker element"));
        if (Status s = read_element(row, "SU2 marker", true); !s) return s;
      }
    }
    return {};
  }

  // The value of a "NAME = value" marker line whose name (trimmed, any case) is `name`.
  static Result<std::string_view> marker_value(std::string_view line, std::string_view name) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !equals_ascii_ci(trim_unicode_white_space(line.substr(0, eq)), name)) {
      return ConvertError::invalid("SU2 marker is missing " + std::string(name));
    }
    return trim_unicode_white_space(line.substr(eq + 1));
  }

  // Inside a counted section a blank or comment line is an error, where run() would skip it,
  // because each line there must answer to one declared record. The row returned is trimmed and
  // not empty, which is why read_element can take its first word without a test.
  Result<std::string_view> data_row(std::string_view record) {
    if (cursor_ >= lines_.size()) return ConvertError::invalid("SU2 " + std::string(record) + " record is missing");
    const std::string_view row = trim_unicode_white_space(lines_[cursor_++]);
    if (row.empty() || row.front() == '%') {
      return ConvertError::invalid("SU2 " + std::string(record) + " record is blank or is not a data row");
    }
    return row;
  }

  // A row is the type, its node indices and an optional cell index. The nodes are only parsed
  // here; their range is left to finish(), as NPOIN may not have been read yet.
  Status read_element(std::string_view row, std::string_view label, bool marker) {
    const std::vector<std::string_view> tokens = split_unicode_words(row);
    const std::optional<std::uint64_t> type = parse_count_token(tokens.front());
    if (!type) return ConvertError::invalid("invalid SU2 VTK element type '" + std::string(tokens.front()) + "'");
    const KindInfo* info = kind_of_type(*type);
    if (info == nullptr) {
      // The rest of the row is not examined, since the number of nodes to expect is unknown. The
      // row still uses up one declared element.
      ++unsupported_;
      return {};
    }
    const std::string type_text = std::to_string(*type);
    Su2Element element;
    element.kind = info->kind;
    element.is_marker = marker;
    element.nodes.reserve(info->nodes);
    for (std::size_t i = 1; i <= info->nodes; ++i) {
      if (i >= tokens.size()) {
        return ConvertError::invalid(std::string(label) + " type " + type_text + " has incomplete connectivity");
      }
      const std::optional<std::uint64_t> node = parse_count_token(tokens[i]);
      if (!node) {
        return ConvertError::invalid("invalid SU2 node index '" + std::string(tokens[i]) + "' in " +
                                     std::string(label));
      }
      element.nodes.push_back(*node);
    }
    // For the triangle row "5 0 1 2 7", extra is 4 and token 4, the 7, is the cell index. It must
    // be a count but its value is dropped. A sixth word would be an error.
    const std::size_t extra = info->nodes + 1;
    if (tokens.size() > extra && !parse_count_token(tokens[extra])) {
      return ConvertError::invalid("invalid optional SU2 cell index '" + std::string(tokens[extra]) + "'");
    }
    if (tokens.size() > extra + 1) {
      return ConvertError::invalid(std::string(label) + " type " + type_text + " has extra connectivity fields");
    }
    node_refs_ += info->nodes;
    if (node_refs_ > kSu2MaxNodeRefs) {
      return ConvertError::limit("SU2 connectivity exceeds " + std::to_string(kSu2MaxNodeRefs) + " node references");
    }
    // The dimension matters only for marker rows, and read_nmark has made sure it is set; ordinary
    // elements may be read before NDIME.
    const bool boundary = mesh_.ndime == 3 ? is_surface(info->kind) : info->kind == Su2ElementKind::Line;
    if (marker && boundary) {
      if (Status s = add_boundary_edges(marker_edges_, element.nodes); !s) return s;
      // This limit is lower than the one in add_edge, and an element adds at most four edges, so
      // it is the one that marker edges reach first.
      if (marker_edges_.size() > kSu2MaxMarkerEdges) {
        return ConvertError::limit("SU2 boundary marker edges exceed " + std::to_string(kSu2MaxMarkerEdges));
      }
    }
    // Marker elements join the same list as the others, so the range check in finish() covers them
    // too; is_marker tells them apart later.
    mesh_.elements.push_back(std::move(element));
    return {};
  }

  Status read_point(std::string_view row, std::uint64_t number) {
    const std::vector<std::string_view> tokens = split_unicode_words(row);
    const std::string n = std::to_string(number);
    // In a 2-D mesh the third coordinate is never read and stays 0.
    std::array<double, 3> xyz{0, 0, 0};
    for (std::size_t i = 0; i < mesh_.ndime; ++i) {
      if (i >= tokens.size()) return ConvertError::invalid("SU2 point " + n + " has too few coordinates");
      const std::optional<double> v = parse_real_token(tokens[i]);
      if (!v) return ConvertError::invalid("invalid SU2 coordinate '" + std::string(tokens[i]) + "' at point " + n);
      // parse_real_token accepts inf and nan and turns an overflow such as 1e400 into infinity, so
      // these must be refused here before they reach the bounds of the drawing.
      if (!std::isfinite(*v) || std::fabs(*v) > kSu2CoordinateLimit) {
        return ConvertError::invalid("SU2 point " + n + " coordinate is non-finite or outside ±1e12");
      }
      xyz[i] = *v;
    }
    // The word after the coordinates is an optional index. In 2-D, "0.5 1.0 12" passes, but "0.5
    // 1.0 0.0" fails because "0.0" is not a count. The index is not used: a point is known by its
    // position among the rows.
    const std::size_t extra = static_cast<std::size_t>(mesh_.ndime);
    if (tokens.size() > extra && !parse_count_token(tokens[extra])) {
      return ConvertError::invalid("invalid optional SU2 point index '" + std::string(tokens[extra]) + "'");
    }
    if (tokens.size() > extra + 1) return ConvertError::invalid("SU2 point " + n + " has extra coordinate fields");
    mesh_.points.push_back({xyz[0], xyz[1], xyz[2]});
    return {};
  }

  // Holds at most 64 names for warnings of their own; once the set is full, further calls only
  // raise the count that finish() reports in one line.
  void note_ignored(const std::string& key) {
    if (ignored_.size() < kSu2HeldNames) {
      ignored_.insert(key);
    } else {
      ++omitted_names_;
    }
  }

  // Settles what could not be judged section by section. NDIME, NPOIN and NELEM are required,
  // NMARK is not. NELEM may be zero here; build_su2_mesh refuses a mesh that ends up without
  // cells.
  Result<Su2Mesh> finish() {
    if (!seen_ndime_) return ConvertError::invalid("SU2 mesh is missing NDIME");
    if (!seen_npoin_) return ConvertError::invalid("SU2 mesh is missing NPOIN");
    if (npoin_ == 0) return ConvertError::unsupported("SU2 mesh contains no points");
    if (!seen_nelem_) return ConvertError::invalid("SU2 mesh is missing NELEM");
    if (unsupported_ > 0) {
      mesh_.warnings.push_back(std::to_string(unsupported_) +
                               " SU2 element(s) use unsupported or high-order VTK types and were omitted");
    }
    for (const std::string& name : ignored_)
      mesh_.warnings.push_back("SU2 section or option '" + name + "' was ignored");
    if (omitted_names_ > 0) {
      mesh_.warnings.push_back(std::to_string(omitted_names_) +
                               " additional SU2 section/option name(s) were omitted from warnings");
    }
    if (unrecognized_) mesh_.warnings.push_back("unrecognized text between SU2 mesh sections was ignored");
    // Node indices start at 0, so with NPOIN=4 the valid ones are 0 to 3. As marker elements are
    // in this list, the marker edges are proved in range as well.
    for (const Su2Element& element : mesh_.elements) {
      for (const std::uint64_t node : element.nodes) {
        if (node >= npoin_) return ConvertError::invalid("SU2 element references a node outside the NPOIN range");
      }
    }
    mesh_.marker_edges.assign(marker_edges_.begin(), marker_edges_.end());
    // The hash set has no defined order; sorting gives the same file the same overlay path each
    // time.
    std::sort(mesh_.marker_edges.begin(), mesh_.marker_edges.end());
    return std::move(mesh_);
  }

  const std::vector<std::string_view>& lines_;
  std::size_t cursor_ = 0;
  bool seen_ndime_ = false, seen_nelem_ = false, seen_npoin_ = false, seen_nmark_ = false;
  std::uint64_t npoin_ = 0;
  std::uint64_t element_total_ = 0;
  std::uint64_t node_refs_ = 0;
  std::uint64_t tag_total_ = 0;
  std::uint64_t unsupported_ = 0;
  std::set<std::string> ignored_;  // sorted by bytes
  std::uint64_t omitted_names_ = 0;
  bool unrecognized_ = false;
  Su2EdgeSet marker_edges_;
  Su2Mesh mesh_;
};

// Stamps the page as SU2 and draws the boundary-marker edges over it, placed as render_mesh
// places the points of a page without colour bar.
class Su2MarkerOverlay final : public PageSink {
 public:
  // Keeps references only, so the points and the edge list must live, unmoved, until render_mesh
  // has returned.
  Su2MarkerOverlay(PageSink& inner, const std::vector<Su2Point>& points, const std::vector<Edge>& overlay)
      : inner_(inner), points_(points), overlay_(overlay) {}

  Status emit_page(Page page) override {
    page.source_format = "su2";
    page.title = "SU2 CFD mesh";
    // With no edges to show the path is empty, and the page goes on without an overlay node.
    if (std::string d = overlay_path(); !d.empty()) {
      page.nodes.emplace_back(boundary_overlay_node("su2-marker-boundaries", std::move(d), "su2:boundary-marker-edges",
                                                    "simulation:marker-boundary", "SU2 boundary marker edges"));
    }
    return inner_.emit_page(std::move(page));
  }

 private:
  // Repeats the page layout on its own: bounds over all points, the longer side scaled to 1152,
  // then the margins. If the layout in render_mesh changes, this must change with it, or the
  // highlighted edges drift away from the mesh beneath.
  std::string overlay_path() const {
    if (overlay_.empty() || points_.empty()) return {};
    double lo_x = points_[0].x, hi_x = lo_x, lo_y = points_[0].y, hi_y = lo_y;
    for (const Su2Point& p : points_) {
      lo_x = std::min(lo_x, p.x);
      hi_x = std::max(hi_x, p.x);
      lo_y = std::min(lo_y, p.y);
      hi_y = std::max(hi_y, p.y);
    }
    const double ex = hi_x - lo_x, ey = hi_y - lo_y;
    const double longer = std::max(ex, ey);
    double dw = 1, dh = 1;
    // A mesh 4 wide and 1 high becomes 1152 by 288. If all points coincide there is no side to
    // divide by, and the size stays 1 by 1.
    if (longer > 0) {
      dw = ex / longer * 1152;
      dh = ey / longer * 1152;
    }
    // The margin is 24, or more when the page is widened to its least size of 400. A size of 1152
    // gives 24; a size of 288 gives 24 + (400 - 48 - 288) / 2 = 56.
    auto offset = [](double size) { return std::max(24.0, 24 + (std::max(size + 48, 400.0) - 48 - size) / 2); };
    const double ox = offset(dw), oy = offset(dh);
    const FixedForm three{3, false, NegativeZero::kKeep, NonFiniteText::kZero};
    std::string d;
    auto point = [&](std::uint64_t i) {
      const Su2Point& p = points_[i];
      // An axis without extent would divide by zero, so its points go to the middle.
      const double fx = ex > 0 ? (p.x - lo_x) / ex : 0.5;
      // Page y grows downwards, so it is measured from the highest point: with dh 288 and oy 56,
      // the greatest y lands at 56 and the least at 344.
      const double fy = ey > 0 ? (hi_y - p.y) / ey : 0.5;
      append_fixed_number(d, fx * dw + ox, three);
      d.push_back(' ');
      append_fixed_number(d, fy * dh + oy, three);
    };
    for (const auto& [a, b] : overlay_) {
      // The lambda indexes points_ without a check, so an edge with an end outside the list is
      // left out here.
      if (a >= points_.size() || b >= points_.size()) continue;
      d += "M ";
      point(a);
      d += " L ";
      point(b);
      d.push_back(' ');
    }
    return d;
  }

  PageSink& inner_;
  const std::vector<Su2Point>& points_;
  const std::vector<Edge>& overlay_;
};

// Elements from read_element took their kind from the same table, so for them a row is found and
// the 0 is not reached.
std::uint64_t vtk_type_of(Su2ElementKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info.vtk;
  }
  return 0;
}

// A 3-D mesh as the other mesh readers draw one: its cells (volumes as their faces, of which the
// renderer keeps the boundary), seen from (1, 1, 1). Marker surfaces lie on that boundary, so
// they are drawn only when the mesh has no volume to bound.
Status add_su2_solid_cells(const Su2Mesh& su2, Mesh& mesh) {
  // Marker elements are not counted, so a volume type listed under a marker does not by itself
  // hide the marker surfaces.
  const bool volumes = std::any_of(su2.elements.begin(), su2.elements.end(),
                                   [](const Su2Element& e) { return is_volume(e.kind) && !e.is_marker; });
  for (const Su2Element& element : su2.elements) {
    if (element.is_marker && volumes) continue;
    const std::uint64_t type = vtk_type_of(element.kind);
    // The number of edges is asked for before they are appended, so the cell list stops at the
    // limit without first growing past it.
    if (mesh.cells.size() + cell_edge_count(type, element.nodes.size()) > kSu2MaxPrimitives) {
      return primitives_exceeded();
    }
    append_cell_edges(mesh.cells, type, element.nodes, std::nullopt);
  }
  return {};
}

// Fills notices only when the mesh has cells; on an error they are left as they were. In 2-D each
// line or surface, markers included, becomes one cell and volumes are counted and omitted; in 3-D
// the work goes to add_su2_solid_cells.
Result<Mesh> build_su2_mesh(const Su2Mesh& su2, std::vector<std::string>& notices) {
  Mesh mesh;
  std::uint64_t incompatible = 0;
  if (su2.ndime == 2) {
    for (const Su2Element& element : su2.elements) {
      if (is_volume(element.kind)) {
        ++incompatible;
        continue;
      }
      if (mesh.cells.size() >= kSu2MaxPrimitives) return primitives_exceeded();
      mesh.cells.push_back(element.nodes, std::nullopt);
    }
  } else {
    LQ_TRY(add_su2_solid_cells(su2, mesh));
  }
  // Reached when every element was omitted or none was declared. NELEM=0 alone does not lead here:
  // marker lines in a 2-D mesh are cells too.
  if (mesh.cells.empty()) {
    return ConvertError::unsupported("SU2 mesh contains no supported line, surface, or volume elements");
  }
  notices = su2.warnings;
  if (incompatible > 0) {
    notices.push_back(std::to_string(incompatible) +
                      " SU2 element(s) incompatible with the declared dimension or supported topology were omitted");
  }
  if (su2.nmark > 0 && su2.ndime == 3) {
    notices.push_back(std::to_string(su2.nmark) +
                      " SU2 boundary marker name(s) and solver boundary conditions are not displayed");
  } else if (su2.nmark > 0) {
    notices.push_back(std::to_string(su2.nmark) +
                      " SU2 boundary marker name(s) and solver boundary conditions are not displayed; marker edges "
                      "are highlighted");
  }
  // Must use the same limit and comparison as render_su2_text, which clears the overlay; otherwise
  // the notice and the page would disagree.
  if (su2.ndime == 2 && su2.marker_edges.size() > kSu2OverlayLimit) {
    notices.push_back(std::to_string(su2.marker_edges.size()) + " SU2 marker edge(s) exceed the overlay limit of " +
                      std::to_string(kSu2OverlayLimit) + "; edges remain in the base mesh preview");
  }
  mesh.name = "SU2 CFD mesh (" + std::to_string(su2.ndime) + ")";
  mesh.points.reserve(su2.points.size());
  for (std::size_t i = 0; i < su2.points.size(); ++i) {
    const Su2Point& p = su2.points[i];
    // The key is the zero-based position of the point row, the same number that element nodes
    // refer to.
    mesh.points.emplace(i, MeshPoint{p.x, p.y, std::nullopt, su2.ndime == 3 ? p.z : 0.0});
  }
  // Copied and not moved, because the caller still needs the notices for its final merge.
  mesh.warnings = notices;
  return mesh;
}

}  // namespace

// Returns views into the text, which must outlive them. A final line feed starts no further line,
// and an empty text gives an empty list.
Result<std::vector<std::string_view>> split_su2_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::optional<std::size_t> long_line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // next differs from end only when a line feed was found, so a carriage return is removed only
    // as part of a line ending. "NDIME=2\r" before a line feed loses it; as an unterminated last
    // line it keeps it.
    if (next != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before the push, so exactly 2000000 lines are accepted.
    if (lines.size() == kSu2MaxLines) {
      return ConvertError::limit("SU2 mesh exceeds " + std::to_string(kSu2MaxLines) + " lines");
    }
    // Only remembered here, so that a file breaking both limits reports the line count first. The
    // number kept is one-based and belongs to the first long line.
    if (!long_line && line.size() > kSu2MaxLineBytes) long_line = lines.size() + 1;
    lines.push_back(line);
    start = next;
  }
  if (long_line) {
    return ConvertError::limit("SU2 line " + std::to_string(*long_line) + " exceeds " +
                               std::to_string(kSu2MaxLineBytes) + " bytes");
  }
  return lines;
}

Result<Su2Mesh> parse_su2_mesh(const std::vector<std::string_view>& lines) { return Su2Reader(lines).run(); }

ConvertResult render_su2_text(std::string_view text, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::string_view> lines, split_su2_lines(text));
  LQ_ASSIGN_OR_RETURN(Su2Mesh su2, parse_su2_mesh(lines));
  std::vector<std::string> notices;
  LQ_ASSIGN_OR_RETURN(Mesh mesh, build_su2_mesh(su2, notices));
  // Takes only the edges out of su2; its points stay in place because the stamp below refers to
  // them.
  std::vector<Edge> overlay = std::move(su2.marker_edges);
  // The overlay is placed in the plane of a 2-D page; a 3-D mesh draws its boundary itself.
  if (overlay.size() > kSu2OverlayLimit || su2.ndime == 3) overlay.clear();
  Su2MarkerOverlay stamp(sink, su2.points, overlay);
  // The finished page comes back through stamp.emit_page, which adds the overlay and hands it to
  // the real sink.
  LQ_ASSIGN_OR_RETURN(Warnings rendered, render_mesh(std::move(mesh), stamp));
  return merge_mesh_warnings(std::move(notices), rendered);
}

ConvertResult convert_su2(InputFile& input, std::uint64_t max_input_bytes, DirectoryPageSink& sink) {
  // The lower of the caller's limit and the fixed one applies, and the error text names the one in
  // force.
  const std::uint64_t limit = std::min<std::uint64_t>(max_input_bytes, 134217728);
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_mesh_input(input, limit, "SU2 mesh exceeds maximum input size of " + std::to_string(limit) + " bytes"));
  // Must precede rendering, since the later steps split and decode the content as UTF-8 text.
  if (Status s = check_mesh_text(bytes, "SU2 mesh is not UTF-8/ASCII: ", true); !s) return std::move(s).error();
  return render_su2_text(mesh_text(bytes), sink);
}

}  // namespace lq
