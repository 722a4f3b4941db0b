// OpenFOAM polyMesh cases: the five mesh files of constant/polyMesh (plain or gzip), opened
// relative to the case folder without following links, read under one case budget, checked
// as a mesh, and drawn as a wireframe of every face edge (isometric, or face-on for a
// two-dimensional case) with the lines where boundary patches meet laid over it in orange.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/inflate.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/input_file.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "models/mesh/mesh_render.hpp"
#include "simulation/foam_lexer.hpp"
#include "simulation/mesh_entries.hpp"
#include "simulation/mesh_frame.hpp"

namespace lq {

namespace {

// Turns an OpenFOAM case folder into a wireframe page: the mesh files are read into one PolyMesh,
// checked, reduced to unique edges and written as OBJ text for the shared mesh renderer.
// OpenfoamFinisher sits between that renderer and the caller's sink, where it relabels the page
// and adds the patch outlines. CaseTotals passes through the file reads so that their sizes add up
// against one budget. Validation has to come before the edge and outline steps, which index faces
// and points without checks of their own. For a flat case, FlatView overwrites the points in
// place, and both the OBJ text and the overlay then use the moved points.
constexpr std::uint64_t kCaseFileLimit = 134217728;
// Ceiling for the whole case; a smaller max_input_bytes lowers it, a larger one does not raise it.
// Stored and expanded bytes are each held to it separately.
constexpr std::uint64_t kCaseBudget = 268435456;
// Bounds the label values, not how many there are: 999999 passes and 1000000 is refused.
constexpr std::uint64_t kCellLabelLimit = 1000000;
// Applies to the edge set of the whole mesh and, separately, to the edge map of each patch.
constexpr std::size_t kEdgeLimit = 2000000;
// Going over this drops the overlay with a warning; it does not fail the conversion.
constexpr std::size_t kOverlayLimit = 200000;
// overlay_path projects points with this pair and FlatView undoes that projection, so both depend
// on the renderer using the same angles. A change here alone would shift the overlay off the mesh
// lines.
constexpr double kCaseCos30 = 0.8660254037844387;
constexpr double kCaseSin30 = 0.49999999999999994;
constexpr std::string_view kCaseNotice =
    "OpenFOAM polyMesh faces render as an isometric wireframe; patch names, cell values and solver settings are not "
    "displayed";

constexpr std::string_view kFlatCaseNotice =
    "OpenFOAM polyMesh faces of this two-dimensional case render face-on as a wireframe; patch names, cell values "
    "and solver settings are not displayed";

// Running sizes shared by the reads of one case. A plain file adds the same amount to both
// counters; a gzip file adds its compressed size to on_disk and its decoded size to expanded.
struct CaseTotals {
  std::uint64_t budget = 0;
  std::uint64_t on_disk = 0;
  std::uint64_t expanded = 0;
};

// The multiplication makes the two ends count differently. A bare xor would give (1, 2) and (0, 3)
// the same value, 3, and neighbouring point numbers would collide often.
struct EdgeHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& e) const {
    return std::hash<std::uint64_t>()(e.first * 0x9E3779B97F4A7C15ull ^ e.second);
  }
};
using EdgeSet = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, EdgeHash>;

// Opens one path component below an open folder and refuses a link in its place. The errno is kept
// in the error because convert_openfoam tells a refused link from a missing folder by it. The
// returned InputFile owns the descriptor.
Result<InputFile> open_dir_at(int dir, const char* name) {
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ConvertError::from_errno(errno);
  return InputFile(fd, name);
}

// A polyMesh file that is a symbolic link: its target, resolved with every link on the way,
// must lie inside the (canonical) case directory, compared on whole path components. The
// resolved path is opened without following a link and must still be the file resolved.
Result<int> open_linked_polymesh_file(const std::filesystem::path& case_dir, const std::string& chosen,
                                      const std::string& name) {
  namespace fs = std::filesystem;
  const ConvertError escapes = ConvertError::unsupported("OpenFOAM polyMesh file escapes the case directory");
  std::error_code ec;
  // canonical needs the target to exist, so a dangling link ends here and is reported as a missing
  // file.
  const fs::path target = fs::canonical(case_dir / "constant" / "polyMesh" / chosen, ec);
  if (ec) return ConvertError::invalid("OpenFOAM polyMesh file '" + name + "' is missing");
  const fs::path relative = target.lexically_relative(case_dir);
  // With the case at /a/case, a target /a/case2/points gives ../case2/points and is refused,
  // although its text begins with the case path. A result of "." would be the case folder itself.
  if (relative.empty() || *relative.begin() == ".." || *relative.begin() == ".") return escapes;
  // O_NONBLOCK keeps the open from waiting if the target is a FIFO; the caller checks the file
  // type afterwards.
  const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ConvertError::from_errno(errno);
  struct stat named {};
  struct stat opened {};
  // Device and inode together identify a file, so this ties the descriptor to what the resolved
  // path names. A failing stat or fstat counts as a mismatch, and the descriptor is closed before
  // returning.
  if (::stat(target.c_str(), &named) != 0 || ::fstat(fd, &opened) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    { InputFile closing(fd, chosen); }
    return escapes;
  }
  // The caller takes over the raw descriptor and has to close it.
  return fd;
}

// One polyMesh file, plain or with ".gz", opened inside the mesh folder; a symbolic link is
// followed only to a file inside the case. Then read and decoded under the case budget.
Result<std::string> read_polymesh_file(int mesh_dir, const std::filesystem::path& case_dir, const std::string& name,
                                       CaseTotals& totals) {
  std::string chosen = name;
  // The plain name wins when both forms exist. The ".gz" name is tried only on ENOENT, so a
  // permission error on the plain file is reported and not hidden by a compressed sibling.
  int fd = ::openat(mesh_dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    chosen = name + ".gz";
    fd = ::openat(mesh_dir, chosen.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  // errno still belongs to the last openat, and chosen names the entry it tried, so a link is
  // resolved under the right one of the two names.
  if (fd < 0 && errno == ELOOP) {
    LQ_ASSIGN_OR_RETURN(fd, open_linked_polymesh_file(case_dir, chosen, name));
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return ConvertError::invalid("OpenFOAM polyMesh file '" + name + "' is missing");
    }
    return ConvertError::from_errno(errno);
  }
  // From here the descriptor is owned, and each return below closes it.
  InputFile file(fd, chosen);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return ConvertError::from_errno(errno);
  if (!S_ISREG(st.st_mode)) return ConvertError::invalid("OpenFOAM polyMesh sidecar is not a regular file");
  const std::string too_big = "OpenFOAM file '" + chosen + "' exceeds " + std::to_string(kCaseFileLimit) + " bytes";
  if (static_cast<std::uint64_t>(st.st_size) > kCaseFileLimit) return ConvertError::limit(too_big);
  // The descriptor was opened without waiting; reading a regular file does not need it.
  ::fcntl(file.fd(), F_SETFL, ::fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
  // The limit is applied again while reading because the file can grow after fstat. Either way the
  // caller sees the same message.
  Result<std::vector<std::uint8_t>> bytes = read_fd_bounded(file.fd(), kCaseFileLimit, "OpenFOAM file");
  if (!bytes) {
    if (bytes.error().kind == ErrorKind::LimitExceeded) return ConvertError::limit(too_big);
    return std::move(bytes).error();
  }
  // Counted as stored, before any decompression, so compressed files are charged here at their
  // compressed size.
  totals.on_disk += bytes->size();
  if (totals.on_disk > totals.budget) {
    return ConvertError::limit("OpenFOAM case files exceed " + std::to_string(totals.budget) + " bytes");
  }
  std::string text;
  if (chosen.ends_with(".gz")) {
    // The subtraction is unsigned; an expanded total at or above the budget has to give 0 instead
    // of wrapping to a huge allowance.
    const std::uint64_t left = totals.budget > totals.expanded ? totals.budget - totals.expanded : 0;
    const std::uint64_t room = std::min(left, kCaseFileLimit);
    InflateOptions options;
    options.format = InflateFormat::Gzip;
    // The extra byte separates a full fit from an overflow. With room 10, a 10-byte text is
    // accepted, while an 11th byte makes the size test below fail.
    options.max_output = room + 1;
    // A gzip file may consist of several members in a row, whose outputs join into one text.
    options.members = InflateMembers::All;
    const InflateOutcome outcome = inflate_bounded(*bytes, options, text);
    // Tested before the stop reason, so output that is too long is reported as a limit and not as
    // damaged data.
    if (text.size() > room) {
      return ConvertError::limit("decompressed OpenFOAM file exceeds the remaining " + std::to_string(room) +
                                 " byte budget");
    }
    if (outcome.stop != InflateStop::Ended && outcome.stop != InflateStop::Full) {
      return ConvertError::io("gzip data of OpenFOAM file '" + chosen + "' is invalid" +
                              (outcome.message.empty() ? "" : ": " + outcome.message));
    }
    totals.expanded += text.size();
  } else {
    text.assign(bytes->begin(), bytes->end());
    totals.expanded += text.size();
    if (totals.expanded > totals.budget) {
      return ConvertError::limit("OpenFOAM expanded mesh files exceed " + std::to_string(totals.budget) + " bytes");
    }
  }
  // Checked on the decoded text, so the rule is the same for plain and gzip files and holds before
  // any lexer sees the text.
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::unsupported("OpenFOAM mesh files must use ASCII/UTF-8: " + *fault);
  }
  return text;
}

// Faces are ordered: the first neighbour.size() are internal and the rest lie on the boundary.
// owner has one entry per face, and each patch covers the faces from start up to, but not
// including, start + count. Point numbers in faces count from 0. These rules hold only once
// validate_polymesh has passed.
struct PolyMesh {
  std::vector<std::array<double, 3>> points;
  std::vector<FoamFace> faces;
  std::vector<std::uint64_t> owner;
  std::vector<std::uint64_t> neighbour;
  std::vector<FoamPatch> patches;
};

// Keeps one flag per boundary face and lets each patch claim its range, so that every boundary
// face belongs to exactly one patch. With 10 faces, 6 of them internal, patches (start 6, count 2)
// and (start 8, count 2) fill the four flags. internal must not exceed faces, or the subtraction
// wraps; validate_polymesh checks that first.
Status check_boundary_patches(const std::vector<FoamPatch>& patches, std::uint64_t faces, std::uint64_t internal) {
  std::vector<bool> claimed(static_cast<std::size_t>(faces - internal), false);
  for (const FoamPatch& patch : patches) {
    // Has to come before start + count is computed below, where a wrapped sum could look like a
    // small, valid end.
    if (patch.start > UINT64_MAX - patch.count) return ConvertError::limit("OpenFOAM patch range overflowed");
    // Empty patches are held to the range too: with 10 faces, start 10 and count 0 passes, but
    // start 11 and count 0 does not.
    if (patch.start < internal || patch.start + patch.count > faces) {
      return ConvertError::invalid("OpenFOAM patch face range is outside the boundary face list");
    }
    for (std::uint64_t f = patch.start; f < patch.start + patch.count; ++f) {
      const auto at = static_cast<std::size_t>(f - internal);
      if (claimed[at]) return ConvertError::invalid("OpenFOAM boundary patches overlap");
      claimed[at] = true;
    }
  }
  // A mesh without boundary faces has no flags and passes with no patches.
  if (std::find(claimed.begin(), claimed.end(), false) != claimed.end()) {
    return ConvertError::invalid("OpenFOAM boundary patches do not cover all boundary faces");
  }
  return {};
}

// Walks the face as a closed loop and stores each edge with its smaller point first, so an edge
// shared by two faces is kept once. Points 4, 7, 2 give (4, 7), (2, 7) and (2, 4); the last comes
// from the modulo that leads back to the start.
Status add_face_edges(const FoamFace& face, EdgeSet& edges) {
  const std::vector<std::uint64_t>& p = face.points;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::uint64_t a = p[i], b = p[(i + 1) % p.size()];
    // A point repeated in a row, or a face of a single point, would give an edge without length.
    if (a == b) continue;
    edges.insert({std::min(a, b), std::max(a, b)});
    // Checked after each insertion, so the set grows at most one edge past the limit.
    if (edges.size() > kEdgeLimit) {
      return ConvertError::limit("OpenFOAM rendered edges exceed " + std::to_string(kEdgeLimit));
    }
  }
  return {};
}

// The iteration order of a hash set is unspecified; sorting makes the output the same for the same
// mesh.
std::vector<std::pair<std::uint64_t, std::uint64_t>> sorted_edges(const EdgeSet& set) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

// A two-dimensional case: one cell thick along its thinnest axis (every point on one of the
// two planes that bound that axis, which is thinner than both others), or a case with a
// patch of type empty. Such a case is drawn face-on in the plane of its two larger axes;
// the thinnest axis is returned.
std::optional<int> flat_axis(const PolyMesh& mesh) {
  // Needs at least one point, which validate_polymesh guarantees.
  std::array<double, 3> lo = mesh.points[0], hi = mesh.points[0];
  for (const auto& p : mesh.points) {
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  }
  int thin = 0;
  for (int a = 1; a < 3; ++a) {
    // The strict comparison leaves a tie with the lower axis number.
    if (hi[a] - lo[a] < hi[thin] - lo[thin]) thin = a;
  }
  const bool empty_patch =
      std::any_of(mesh.patches.begin(), mesh.patches.end(), [](const FoamPatch& patch) { return patch.empty; });
  // A patch of type empty settles the matter: neither the thickness nor the two-plane test below
  // is applied.
  if (empty_patch) return thin;
  for (int a = 0; a < 3; ++a) {
    // Equal extents do not count as thinner. Extents 1, 1, 0.1 go on with axis 2, while 1, 0.1,
    // 0.1 is not flat.
    if (a != thin && !(hi[thin] - lo[thin] < hi[a] - lo[a])) return std::nullopt;
  }
  const bool two_planes = std::all_of(mesh.points.begin(), mesh.points.end(), [&](const std::array<double, 3>& p) {
    // Exact comparison works because both bounds are copies of point coordinates. A single point
    // between the planes makes the case three-dimensional.
    return p[thin] == lo[thin] || p[thin] == hi[thin];
  });
  return two_planes ? std::optional<int>(thin) : std::nullopt;
}

// The face-on view of a flat case. Each point takes the coordinates (a, b) of the two larger
// axes, in axis order, and stands for every point of the same (a, b): the front and back of
// the case fall together, and an edge through the thickness falls to a point and is dropped.
// The points are placed where the isometric projection of the renderer draws them at (a, b)
// as seen from the front, (-a / (2 cos 30), a / (2 cos 30), b).
struct FlatView {
  // For each point, the lowest index among the points with the same (a, b); a point that came
  // first stands for itself.
  std::vector<std::uint64_t> representative;

  // Overwrites the caller's points but keeps their number and order, so existing point indices
  // stay valid.
  FlatView(std::vector<std::array<double, 3>>& points, int thin) {
    const int first = thin == 0 ? 1 : 0, second = thin == 2 ? 1 : 2;
    std::map<std::pair<double, double>, std::uint64_t> seen;
    representative.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double a = points[i][first], b = points[i][second];
      // emplace leaves an existing entry alone, so the first index stays. With thin axis 2, point
      // 0 at (0, 0, 0) and point 4 at (0, 0, 1) both map to 0. Coordinates have to match exactly
      // to fall together.
      representative[i] = seen.emplace(std::pair{a, b}, i).first->second;
      // Projected as in overlay_path, x becomes a and y becomes -b, since the first two
      // coordinates cancel in the sum. For a = 3, b = 2 the point lands at (3, -2), so a larger b
      // is drawn higher up.
      points[i] = {-a / (2 * kCaseCos30), a / (2 * kCaseCos30), b};
    }
  }

  // The edges as drawn face-on: by their representatives, without the ones that fell to a
  // point, each once.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges(
      const std::vector<std::pair<std::uint64_t, std::uint64_t>>& sorted) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    out.reserve(sorted.size());
    for (const auto& [a, b] : sorted) {
      const std::uint64_t ra = representative[a], rb = representative[b];
      // In a box with points 0 to 3 in front and 4 to 7 behind them, edge (0, 4) becomes (0, 0)
      // and is dropped, while (4, 5) becomes (0, 1) and repeats the front edge.
      if (ra != rb) out.emplace_back(std::min(ra, rb), std::max(ra, rb));
    }
    std::sort(out.begin(), out.end());
    // unique removes only adjacent repeats, hence the sort before it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
};

// Where patches meet: the outline of each patch (the edges of its faces that only one of its
// faces has), over every patch that is not of type empty. An edge between two patches lies
// on both outlines; the edges inside a patch are left to the mesh lines.
Result<std::vector<std::pair<std::uint64_t, std::uint64_t>>> patch_outlines(const PolyMesh& mesh) {
  EdgeSet outlines;
  for (const FoamPatch& patch : mesh.patches) {
    if (patch.empty) continue;
    // Starts afresh for each patch. An edge between two patches is therefore counted once in each,
    // and the outlines set then holds it a single time.
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t, EdgeHash> uses;
    // The range is used unchecked; check_boundary_patches has already placed it inside the face
    // list.
    for (std::uint64_t f = patch.start; f < patch.start + patch.count; ++f) {
      const std::vector<std::uint64_t>& p = mesh.faces[static_cast<std::size_t>(f)].points;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const std::uint64_t a = p[i], b = p[(i + 1) % p.size()];
        if (a != b) ++uses[{std::min(a, b), std::max(a, b)}];
      }
      if (uses.size() > kEdgeLimit) {
        return ConvertError::limit("OpenFOAM rendered edges exceed " + std::to_string(kEdgeLimit));
      }
    }
    for (const auto& [edge, count] : uses) {
      // Two quads of one patch that share an edge count it twice, so it is left out, and their six
      // outer edges remain.
      if (count == 1) outlines.insert(edge);
    }
  }
  return sorted_edges(outlines);
}

// Stamps the finished wireframe page and lays the boundary patch edges over it.
class OpenfoamFinisher final : public PageSink {
 public:
  // Keeps references only, so the sink, the points and the overlay have to outlive the finisher
  // and stay unchanged while pages are emitted.
  OpenfoamFinisher(PageSink& inner, const std::vector<std::array<double, 3>>& points,
                   const std::vector<std::pair<std::uint64_t, std::uint64_t>>& overlay)
      : inner_(inner), points_(points), overlay_(overlay) {}

  Status emit_page(Page page) override {
    page.source_format = "openfoam";
    page.title = "OpenFOAM polyMesh";
    // Visits groups at any depth with a list of its own instead of recursion. The stored pointers
    // stay valid because no node list grows during the walk; the overlay is appended after it.
    std::vector<std::vector<Node>*> work{&page.nodes};
    while (!work.empty()) {
      std::vector<Node>* list = work.back();
      work.pop_back();
      for (Node& node : *list) {
        if (GroupNode* group = std::get_if<GroupNode>(&node.v)) {
          // This role is how the wireframe group is recognised. If the renderer named it
          // differently, the page would pass through with its old labels and no error.
          if (group->meta.semantic_role == "obj:wireframe") {
            group->meta.kind = "openfoam:poly-mesh";
            group->meta.semantic_role = "simulation:mesh";
            group->meta.alt_text = "OpenFOAM polyMesh wireframe";
          }
          work.push_back(&group->nodes);
        }
      }
    }
    // Appended last so that it is drawn over the mesh. An empty path adds no node.
    if (std::string d = overlay_path(); !d.empty()) {
      page.nodes.emplace_back(boundary_overlay_node("openfoam-boundary-patches", std::move(d),
                                                    "openfoam:boundary-patches", "simulation:boundary-patch",
                                                    "OpenFOAM boundary patch edges"));
    }
    return inner_.emit_page(std::move(page));
  }

 private:
  // Repeats the projection, margin and scale for the page, and has to agree with the renderer's
  // placement for the outlines to fall on the mesh lines. The box is taken over all points, not
  // just those of the overlay, since it belongs to the whole mesh.
  std::string overlay_path() const {
    if (overlay_.empty() || points_.empty()) return {};
    std::vector<std::array<double, 2>> projected;
    projected.reserve(points_.size());
    double lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const auto& p = points_[i];
      const std::array<double, 2> q{(p[1] - p[0]) * kCaseCos30, (p[0] + p[1]) * kCaseSin30 - p[2]};
      projected.push_back(q);
      // Starts the box at the first point; keeping the zeros would stretch it to the origin for a
      // mesh that lies far away.
      if (i == 0) {
        lo_x = hi_x = q[0];
        lo_y = hi_y = q[1];
      }
      lo_x = std::min(lo_x, q[0]);
      hi_x = std::max(hi_x, q[0]);
      lo_y = std::min(lo_y, q[1]);
      hi_y = std::max(hi_y, q[1]);
    }
    // A drawing without width or height gets a fixed box. The negated comparisons also catch NaN
    // bounds.
    if (!(lo_x < hi_x) || !(lo_y < hi_y)) {
      lo_x = lo_y = 0;
      hi_x = hi_y = 100;
    }
    const double ex = std::max(hi_x - lo_x, 1e-9), ey = std::max(hi_y - lo_y, 1e-9);
    const double m = std::max(0.1 * std::max(ex, ey), 0.01);
    // For a 2 by 1 drawing, m is 0.2 and s is 1200 / 2.4 = 500, so x runs from 100 to 1100 within
    // 1200. For very small drawings the margin floor of 0.01 dominates and s stops at 10000.
    const double s = std::clamp(1200 / std::max(ex + 2 * m, ey + 2 * m), 0.01, 10000.0);
    const FixedForm three{3, false, NegativeZero::kKeep, NonFiniteText::kZero};
    std::string d;
    auto point = [&](std::uint64_t i) {
      append_fixed_number(d, (projected[i][0] - lo_x + m) * s, three);
      d.push_back(' ');
      append_fixed_number(d, (projected[i][1] - lo_y + m) * s, three);
    };
    for (const auto& [a, b] : overlay_) {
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
  const std::vector<std::array<double, 3>>& points_;
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& overlay_;
};

// Reads the files one after another, each in its own block, so the text of one is released before
// the next is loaded. The tokens counter and the totals run on across all five, and the first
// failure ends the reading. Nothing is compared between the files here; validate_polymesh does
// that.
Result<PolyMesh> read_polymesh(int mesh_dir, const std::filesystem::path& case_dir, CaseTotals& totals) {
  std::uint64_t tokens = 0;
  PolyMesh mesh;
  {
    LQ_ASSIGN_OR_RETURN(std::string text, read_polymesh_file(mesh_dir, case_dir, "points", totals));
    LQ_ASSIGN_OR_RETURN(FoamLexer lexer, read_foamfile_header(text, "vectorField", tokens));
    LQ_ASSIGN_OR_RETURN(mesh.points, read_foam_points(lexer));
  }
  {
    LQ_ASSIGN_OR_RETURN(std::string text, read_polymesh_file(mesh_dir, case_dir, "faces", totals));
    LQ_ASSIGN_OR_RETURN(FoamLexer lexer, read_foamfile_header(text, "faceList", tokens));
    LQ_ASSIGN_OR_RETURN(FoamFaces faces, read_foam_faces(lexer));
    mesh.faces = std::move(faces.faces);
  }
  {
    LQ_ASSIGN_OR_RETURN(std::string text, read_polymesh_file(mesh_dir, case_dir, "owner", totals));
    LQ_ASSIGN_OR_RETURN(FoamLexer lexer, read_foamfile_header(text, "labelList", tokens));
    LQ_ASSIGN_OR_RETURN(mesh.owner, read_foam_labels(lexer, "owner"));
  }
  {
    LQ_ASSIGN_OR_RETURN(std::string text, read_polymesh_file(mesh_dir, case_dir, "neighbour", totals));
    LQ_ASSIGN_OR_RETURN(FoamLexer lexer, read_foamfile_header(text, "labelList", tokens));
    LQ_ASSIGN_OR_RETURN(mesh.neighbour, read_foam_neighbours(lexer));
  }
  {
    LQ_ASSIGN_OR_RETURN(std::string text, read_polymesh_file(mesh_dir, case_dir, "boundary", totals));
    LQ_ASSIGN_OR_RETURN(FoamLexer lexer, read_foamfile_header(text, "polyBoundaryMesh", tokens));
    LQ_ASSIGN_OR_RETURN(mesh.patches, read_foam_boundary(lexer));
  }
  return mesh;
}

Status validate_polymesh(const PolyMesh& mesh) {
  if (mesh.points.empty()) return ConvertError::unsupported("OpenFOAM polyMesh has no points");
  if (mesh.faces.empty()) return ConvertError::unsupported("OpenFOAM polyMesh has no faces");
  // The neighbour list may be shorter than the face list, since boundary faces have no cell on the
  // other side. This test also keeps the subtraction in check_boundary_patches from wrapping.
  if (mesh.owner.size() != mesh.faces.size() || mesh.neighbour.size() > mesh.faces.size()) {
    return ConvertError::invalid("OpenFOAM owner/neighbour counts do not match the face list");
  }
  for (const std::vector<std::uint64_t>* list : {&mesh.owner, &mesh.neighbour}) {
    for (const std::uint64_t label : *list) {
      if (label >= kCellLabelLimit) {
        return ConvertError::limit("OpenFOAM cell label exceeds " + std::to_string(kCellLabelLimit));
      }
    }
  }
  for (const FoamFace& face : mesh.faces) {
    for (const std::uint64_t p : face.points) {
      // Later code uses these numbers directly as indices into the points and into FlatView's
      // representatives.
      if (p >= mesh.points.size()) {
        return ConvertError::invalid("OpenFOAM face references a point outside the points list");
      }
    }
  }
  return check_boundary_patches(mesh.patches, mesh.faces.size(), mesh.neighbour.size());
}

}  // namespace

// The marker's content is not read here: its location selects the case folder, and its size counts
// towards the budget.
ConvertResult convert_openfoam(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  namespace fs = std::filesystem;
  const fs::path marker(input_path);
  if (input_path.empty() || marker == marker.root_path()) {
    return ConvertError::invalid("OpenFOAM marker has no case directory");
  }
  // A bare file name stands for a marker in the current folder.
  const fs::path parent = marker.has_parent_path() ? marker.parent_path() : fs::path(".");
  std::error_code ec;
  // Folder and marker are both resolved before they are compared, so a link higher up in the path
  // does not make an ordinary marker look as if it were outside.
  const fs::path case_dir = fs::canonical(parent, ec);
  if (ec) return ConvertError::io(ec.message(), ec.value());
  const fs::path marker_real = fs::canonical(marker, ec);
  if (ec) return ConvertError::io(ec.message(), ec.value());
  const fs::path relative = marker_real.lexically_relative(case_dir);
  if (relative.empty() || *relative.begin() == "..") {
    return ConvertError::unsupported("OpenFOAM marker symlink escapes its case directory");
  }
  const std::uintmax_t marker_size = fs::file_size(marker_real, ec);
  if (ec) return ConvertError::io(ec.message(), ec.value());
  if (marker_size > kCaseFileLimit) {
    return ConvertError::limit("OpenFOAM .foam marker exceeds " + std::to_string(kCaseFileLimit) + " bytes");
  }
  CaseTotals totals;
  totals.budget = std::min(options.max_input_bytes, kCaseBudget);
  // Both totals start with the marker, which leaves that much less for the mesh files.
  totals.on_disk = totals.expanded = marker_size;
  const int case_fd = ::open(case_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (case_fd < 0) return ConvertError::from_errno(errno);
  InputFile case_file(case_fd, case_dir.string());
  // The mesh folders are opened one level at a time and never through a link.
  Result<InputFile> constant = open_dir_at(case_file.fd(), "constant");
  // A failure on "constant" is carried over into mesh_dir, so the error handling below covers both
  // folders.
  Result<InputFile> mesh_dir = constant ? open_dir_at(constant->fd(), "polyMesh") : std::move(constant).error();
  if (!mesh_dir) {
    // These two codes arise when a link or something other than a folder stands at that level; a
    // folder that is absent is reported through its first mesh file instead.
    if (mesh_dir.error().os_errno == ELOOP || mesh_dir.error().os_errno == ENOTDIR) {
      return ConvertError::unsupported("OpenFOAM polyMesh file escapes the case directory");
    }
    if (mesh_dir.error().os_errno == ENOENT) return ConvertError::invalid("OpenFOAM polyMesh file 'points' is missing");
    return std::move(mesh_dir).error();
  }
  LQ_ASSIGN_OR_RETURN(PolyMesh mesh, read_polymesh(mesh_dir->fd(), case_dir, totals));
  LQ_TRY(validate_polymesh(mesh));
  EdgeSet all;
  for (const FoamFace& face : mesh.faces) LQ_TRY(add_face_edges(face, all));
  auto wireframe = sorted_edges(all);
  // Swapping with an empty set releases the bucket memory as well, which clear() need not do,
  // before the outlines build their own maps.
  EdgeSet().swap(all);
  LQ_ASSIGN_OR_RETURN(auto overlay, patch_outlines(mesh));
  // Has to run before FlatView, which replaces the coordinates that the extents are measured from.
  const std::optional<int> thin = flat_axis(mesh);
  if (thin) {
    // Both edge lists go through the same mapping, so outlines and mesh lines keep using the same
    // points.
    const FlatView flat(mesh.points, *thin);
    wireframe = flat.edges(wireframe);
    overlay = flat.edges(overlay);
  }
  const std::uint64_t text_cap = std::min(options.max_input_bytes, kCaseFileLimit);
  const std::string too_long = "OpenFOAM wireframe intermediate exceeds " + std::to_string(text_cap) + " bytes";
  std::string obj;
  for (const auto& p : mesh.points) {
    append_obj_vertex(obj, p[0], p[1], p[2]);
    // Tested after each line, so the text passes the cap by one line at most.
    if (obj.size() > text_cap) return ConvertError::limit(too_long);
  }
  for (const auto& [a, b] : wireframe) {
    obj += "l";
    // OBJ counts vertices from 1, so edge (0, 3) is written with 1 and 4. Points that no edge uses
    // are still written above, which keeps the numbering aligned.
    append_obj_index(obj, a + 1);
    append_obj_index(obj, b + 1);
    obj.push_back('\n');
    if (obj.size() > text_cap) return ConvertError::limit(too_long);
  }
  // Reached when every face collapses to a single point, or when flattening has dropped all the
  // edges.
  if (wireframe.empty()) return ConvertError::unsupported("OpenFOAM polyMesh has no renderable edges");
  Warnings warnings{std::string(thin ? kFlatCaseNotice : kCaseNotice)};
  if (overlay.size() > kOverlayLimit) {
    warnings.push_back("OpenFOAM boundary overlay exceeds " + std::to_string(kOverlayLimit) + " edges and was omitted");
    // Emptied before the finisher is used, so overlay_path returns an empty string and the page
    // keeps just the wireframe.
    overlay.clear();
  }
  OpenfoamFinisher finisher(sink, mesh.points, overlay);
  // Pages reach the caller's sink during this call, through the finisher; the renderer's warnings
  // follow those gathered here.
  LQ_ASSIGN_OR_RETURN(Warnings drawn, render_obj_mesh(obj, options, finisher, "OpenFOAM"));
  for (std::string& w : drawn) warnings.push_back(std::move(w));
  return dedup_strings_hashed(std::move(warnings));
}

}  // namespace lq
