/*
 * Reads PTX text holding one or more scan grids and renders a page for each scan that has drawable
 * points. read_ptx_scans walks the lines with one cursor, checks every section and keeps per scan
 * its size, frame, record form, fault counts and the index of its first record. No page is drawn
 * until this pass has succeeded. render_ptx_text then divides the point budget among the scans,
 * parses the chosen cells again from the same lines, moves them into place with the scan's frame
 * and hands each scan's vertices to the renderer. The line views point into the text, which must
 * outlive both passes.
 */
#include "point_clouds/ptx_reader.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/point_cloud_finish.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/point_cloud_text.hpp"
#include "point_clouds/point_sample_budget.hpp"
#include "point_clouds/point_text_input.hpp"

namespace lq {

namespace {

constexpr std::size_t kPtxLineLimit = 5000000;
constexpr std::uint64_t kPtxScanLimit = 10000;
constexpr std::uint64_t kPtxCellLimit = 2000000;

using Vec3 = std::array<double, 3>;

// The values are the field counts per record, so a checked width is cast straight to a form and
// back.
enum class PtxForm { Intensity = 4, Rgb = 7, RgbNormals = 10 };

struct PtxRecord {
  double x = 0, y = 0, z = 0, intensity = 0;
  std::optional<PointRgb> color;
  bool coords_ok = false, color_ok = true, intensity_finite = false;
};

struct PtxScan {
  std::uint64_t columns = 0, rows = 0, cells = 0;
  // Index into the line list; cell c of the scan is at first_line + c, which lets the drawing pass
  // reach a cell directly.
  std::size_t first_line = 0;
  std::uint64_t omitted = 0, invalid_colors = 0, clamped = 0;
  PtxFrame frame;
  PtxForm form = PtxForm::Intensity;
};

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Gives no result for a length of 1e-12 or less, for NaN, or when squaring overflows, as with a
// component of 1e200. Callers turn this into an error or treat the axis as absent.
std::optional<Vec3> normalized(const Vec3& v) {
  const double length = std::sqrt(dot(v, v));
  if (!std::isfinite(length) || !(length > 1e-12)) return std::nullopt;
  return Vec3{v[0] / length, v[1] / length, v[2] / length};
}

bool in_range(double v) { return std::isfinite(v) && std::fabs(v) <= 1e12; }

void saturating_increment(std::uint64_t& n) {
  if (n != UINT64_MAX) ++n;
}

Result<PtxRecord> parse_ptx_record(std::string_view line, PtxForm form, std::uint64_t scan, std::uint64_t cell) {
  const std::vector<std::string_view> tokens = split_number_list(line);
  const std::size_t expected = static_cast<std::size_t>(form);
  const std::string where = "PTX scan " + std::to_string(scan) + " cell " + std::to_string(cell);
  if (tokens.size() < expected) return ConvertError::invalid(where + " has too few fields");
  if (tokens.size() > expected) return ConvertError::invalid(where + " has too many fields");
  double values[10];
  for (std::size_t k = 0; k < expected; ++k) {
    const std::optional<double> v = parse_point_number(tokens[k]);
    if (!v) return ConvertError::invalid(where + " has an invalid numeric value");
    values[k] = *v;
  }
  PtxRecord record;
  record.x = values[0], record.y = values[1], record.z = values[2], record.intensity = values[3];
  // A point at exactly 0, 0, 0 is treated as a cell without a return. The test is on the stored
  // values, before the transform, so a translation does not hide it.
  record.coords_ok = in_range(record.x) && in_range(record.y) && in_range(record.z) &&
                     !(record.x == 0 && record.y == 0 && record.z == 0);
  record.intensity_finite = std::isfinite(record.intensity);
  if (form != PtxForm::Intensity) {
    record.color = point_text_rgb(values + 4, tokens.data() + 4);
    record.color_ok = record.color.has_value();
  }
  return record;
}

// Fallback for a record without a color. Blue marks a rejected RGB in the color forms; otherwise
// intensity is read on a 0 to 1 scale, so 0.5 becomes 127.5 and rounds to 128, 3 is clamped and
// gives 255, and a non-finite value is black.
PointRgb ptx_intensity_gray(PtxForm form, double intensity) {
  if (form != PtxForm::Intensity) return {37, 99, 235};
  if (!std::isfinite(intensity)) return {0, 0, 0};
  const auto level =
      static_cast<std::uint8_t>(std::clamp(std::round(std::clamp(intensity, 0.0, 1.0) * 255), 0.0, 255.0));
  return {level, level, level};
}

// Consumes the line at the cursor and moves it on by one, so successive calls read successive
// header lines. Blank lines are not skipped here.
Result<std::vector<double>> read_ptx_header_line(const std::vector<std::string_view>& lines, std::size_t& at,
                                                 std::size_t n, std::string_view label) {
  if (at >= lines.size()) return ConvertError::invalid("PTX " + std::string(label) + " header is truncated");
  std::optional<std::vector<double>> values = parse_number_line(lines[at++], n);
  if (!values) {
    return ConvertError::invalid("PTX " + std::string(label) + " line must contain " + std::to_string(n) +
                                 " finite numbers");
  }
  return std::move(*values);
}

void push_scan_warning(Warnings& scan, Warnings& converter, std::string text) {
  scan.push_back(text);
  converter.push_back(std::move(text));
}

// The first pass: every scan section checked, its counts taken.
Result<std::vector<PtxScan>> read_ptx_scans(const std::vector<std::string_view>& lines) {
  std::vector<PtxScan> scans;
  std::uint64_t all_cells = 0;
  std::size_t at = 0;
  for (;;) {
    while (at < lines.size() && trim_unicode_white_space(lines[at]).empty()) ++at;
    // Reaching the end here is the normal way out, since blank lines between scans and after the
    // last one have been skipped.
    if (at >= lines.size()) break;
    if (scans.size() >= kPtxScanLimit) {
      return ConvertError::limit("PTX scan count exceeds " + std::to_string(kPtxScanLimit));
    }
    const std::uint64_t s = scans.size() + 1;
    const std::string scan_name = "PTX scan " + std::to_string(s);
    PtxScan scan;
    const std::optional<std::uint64_t> columns = parse_point_count(lines[at++]);
    if (!columns) return ConvertError::invalid(scan_name + " has an invalid column count");
    if (at >= lines.size()) return ConvertError::invalid("PTX header ended before the row count");
    const std::optional<std::uint64_t> rows = parse_point_count(lines[at++]);
    if (!rows) return ConvertError::invalid(scan_name + " has an invalid row count");
    if (*columns == 0 || *rows == 0) return ConvertError::invalid("PTX scan grid dimensions must be positive");
    // The product of two 64-bit counts fits in 128 bits, so the limits are tested before
    // narrowing. In 64 bits, 4294967296 x 4294967296 would wrap to 0 and pass.
    const unsigned __int128 cells = static_cast<unsigned __int128>(*columns) * *rows;
    if (cells > UINT64_MAX) return ConvertError::limit("PTX scan grid cell count overflowed");
    if (cells > kPtxCellLimit) {
      return ConvertError::limit("PTX scan grid exceeds " + std::to_string(kPtxCellLimit) + " cells");
    }
    scan.columns = *columns, scan.rows = *rows, scan.cells = static_cast<std::uint64_t>(cells);
    all_cells += scan.cells;
    if (all_cells > kPtxCellLimit) {
      return ConvertError::limit("PTX scans exceed " + std::to_string(kPtxCellLimit) + " grid cells");
    }
    for (int k = 0; k < 4; ++k) {
      // The four scanner pose lines must be present and numeric, yet their values are dropped;
      // just the cloud transform places points.
      Result<std::vector<double>> sensor = read_ptx_header_line(lines, at, 3, "sensor transform");
      if (!sensor) return std::move(sensor).error();
    }
    std::array<double, 16> matrix{};
    for (int row = 0; row < 4; ++row) {
      Result<std::vector<double>> values = read_ptx_header_line(lines, at, 4, "cloud transform");
      if (!values) return std::move(values).error();
      std::copy(values->begin(), values->end(), matrix.begin() + 4 * row);
    }
    Result<PtxFrame> frame = ptx_cloud_frame(matrix);
    if (!frame) return std::move(frame).error();
    scan.frame = *frame;
    // The header reads never move the cursor past the end, so the subtraction cannot wrap. As the
    // grid has at least one cell, passing this test also makes lines[at] valid.
    if (lines.size() - at < scan.cells) {
      return ConvertError::invalid(scan_name + " declares " + std::to_string(scan.cells) +
                                   " grid cells but its point records are truncated");
    }
    scan.first_line = at;
    // The first record sets the form for the whole scan; another scan in the same file may use a
    // different one.
    const std::size_t width = split_number_list(lines[at]).size();
    if (width != 4 && width != 7 && width != 10) {
      return ConvertError::invalid(scan_name + " point records must have 4, 7, or 10 fields");
    }
    scan.form = static_cast<PtxForm>(width);
    for (std::uint64_t c = 0; c < scan.cells; ++c) {
      Result<PtxRecord> record = parse_ptx_record(lines[at + c], scan.form, s, c);
      if (!record) return std::move(record).error();
      if (!record->coords_ok) saturating_increment(scan.omitted);
      if (!record->color_ok) saturating_increment(scan.invalid_colors);
      if (scan.form == PtxForm::Intensity &&
          (!record->intensity_finite || record->intensity < 0 || record->intensity > 1)) {
        saturating_increment(scan.clamped);
      }
    }
    at += scan.cells;
    scans.push_back(scan);
  }
  if (scans.empty()) return ConvertError::invalid("PTX file contains no scan sections");
  return scans;
}

}  // namespace

// Builds perpendicular unit axes from the rows by Gram-Schmidt: the first row gives x, the second
// gives y after its share along x is removed, and their cross product gives z. Scale and shear are
// dropped this way: if all three rows have length 2, the axes still come out with length 1, and
// adjusted is set.
Result<PtxFrame> ptx_cloud_frame(const std::array<double, 16>& m) {
  static constexpr double kLastColumn[] = {0, 0, 0, 1};
  for (int row = 0; row < 4; ++row) {
    // Written as a negated <= so that NaN is refused as well.
    if (!(std::fabs(m[4 * row + 3] - kLastColumn[row]) <= 1e-6)) {
      return ConvertError::unsupported("PTX cloud matrix is not an affine 4x4 transform");
    }
  }
  const Vec3 r0{m[0], m[1], m[2]}, r1{m[4], m[5], m[6]}, r2{m[8], m[9], m[10]};
  PtxFrame frame;
  frame.translation = {m[12], m[13], m[14]};
  const std::optional<Vec3> x = normalized(r0);
  if (!x) return ConvertError::invalid("PTX transform X axis is degenerate");
  // With x = (1, 0, 0) and r1 = (1, 1, 0), along is 1 and the rest is (0, 1, 0). If r1 is parallel
  // to x, nothing is left to normalize.
  const double along = dot(*x, r1);
  const std::optional<Vec3> y0 =
      normalized({r1[0] - along * (*x)[0], r1[1] - along * (*x)[1], r1[2] - along * (*x)[2]});
  if (!y0) return ConvertError::invalid("PTX transform axes are parallel");
  std::optional<Vec3> z = normalized(cross(*x, *y0));
  if (!z) return ConvertError::invalid("PTX transform axes are degenerate");
  const std::optional<Vec3> y = normalized(cross(*z, *x));
  if (!y) return ConvertError::invalid("PTX transform axes are degenerate");
  // A degenerate third row is not an error: z then comes from the cross product alone, and the
  // frame counts as adjusted.
  const std::optional<Vec3> third = normalized(r2);
  const bool aligned = third && dot(*third, *z) >= 0.999999;
  // A mirrored transform (third row against x cross y) keeps its mirror: the z axis follows
  // the sign of the matrix's determinant, so the scan is not drawn flipped.
  if (third && dot(*third, *z) < 0) *z = {-(*z)[0], -(*z)[1], -(*z)[2]};
  frame.x_axis = *x, frame.y_axis = *y, frame.z_axis = *z;
  frame.adjusted = !(std::fabs(dot(r0, r0) - 1) <= 1e-6 && std::fabs(dot(r1, r1) - 1) <= 1e-6 &&
                     std::fabs(dot(r0, r1)) <= 1e-6 && aligned);
  return frame;
}

ConvertResult render_ptx_scans(InputFile& file, const ConvertOptions& options, PageSink& sink) {
  Result<std::string> read = read_point_text(file, options.max_input_bytes, "PTX");
  if (!read) return std::move(read).error();
  return render_ptx_text(*read, options.max_pages, sink);
}

ConvertResult render_ptx_text(std::string_view text, std::uint64_t max_pages, PageSink& sink) {
  Result<std::vector<std::string_view>> split = point_text_lines(text, "PTX", kPtxLineLimit);
  if (!split) return std::move(split).error();
  std::vector<std::string_view>& lines = *split;
  if (!lines.empty()) {
    while (lines[0].starts_with("\xEF\xBB\xBF")) lines[0].remove_prefix(3);
  }
  Result<std::vector<PtxScan>> read = read_ptx_scans(lines);
  if (!read) return std::move(read).error();
  const std::vector<PtxScan>& scans = *read;
  // Compares all scans, including those that turn out to have nothing to draw and so produce no
  // page.
  if (scans.size() > max_pages) {
    return ConvertError::limit("PTX contains " + std::to_string(scans.size()) + " scans; maximum output pages is " +
                               std::to_string(max_pages));
  }
  std::vector<std::uint64_t> cells;
  std::uint64_t total = 0;
  for (const PtxScan& scan : scans) cells.push_back(scan.cells), total += scan.cells;
  const std::vector<std::uint64_t> quotas = allocate_sample_budget(cells, kPointPageLimit);
  Warnings common{"PTX scanner pose/grid metadata is not shown; per-scan 4x4 cloud transforms are applied"};
  if (total > kPointPageLimit) {
    common.push_back("PTX total grid has " + std::to_string(total) + " cells; a deterministic sample of at most " +
                     std::to_string(kPointPageLimit) + " points was rendered");
  }
  Warnings warnings = common;
  std::uint64_t pages = 0;
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const PtxScan& scan = scans[i];
    const std::uint64_t s = i + 1;
    const std::string sn = std::to_string(s);
    Warnings page_warnings = common;
    if (scan.frame.adjusted) {
      push_scan_warning(page_warnings, warnings,
                        "PTX scan " + sn + " transform axes were orthonormalized for the preview");
    }
    if (scan.omitted > 0) {
      push_scan_warning(page_warnings, warnings,
                        std::to_string(scan.omitted) +
                            " PTX no-return/non-finite/out-of-range grid cells were omitted in scan " + sn);
    }
    if (scan.invalid_colors > 0) {
      push_scan_warning(page_warnings, warnings,
                        std::to_string(scan.invalid_colors) +
                            " PTX RGB values are invalid or mark no color; a blue fallback is used in scan " + sn);
    }
    if (scan.clamped > 0) {
      push_scan_warning(page_warnings, warnings,
                        std::to_string(scan.clamped) +
                            " PTX intensity value(s) outside [0,1] were clamped for grayscale preview in scan " + sn);
    }
    if (scan.form == PtxForm::RgbNormals) {
      push_scan_warning(page_warnings, warnings, "PTX normals are not rendered in scan " + sn);
    }
    if (scan.form != PtxForm::Intensity) {
      push_scan_warning(page_warnings, warnings, "PTX intensity scalar values are not rendered in RGB scan " + sn);
    }
    std::string body;
    std::uint64_t drawn = 0;
    const std::uint64_t quota = quotas[i];
    // A quota of 0 skips the loop. Otherwise cell 0 is first and next_sample_index supplies the
    // later ones; a cell skipped below still uses up its share of the quota.
    for (std::uint64_t taken = 0, target = 0; taken < quota && target < scan.cells;) {
      Result<PtxRecord> record = parse_ptx_record(lines[scan.first_line + target], scan.form, s, target);
      if (!record) return std::move(record).error();
      ++taken;
      target = next_sample_index(taken, scan.cells, quota);
      if (!record->coords_ok) continue;
      const PtxFrame& f = scan.frame;
      double placed[3];
      for (int a = 0; a < 3; ++a) {
        // Treats the point as a row vector times the matrix. With unit axes along x, y and z and a
        // translation of (10, 0, 0), the point (1, 2, 3) lands at (11, 2, 3).
        placed[a] = record->x * f.x_axis[a] + record->y * f.y_axis[a] + record->z * f.z_axis[a] + f.translation[a];
      }
      // Checked again because the translation can push a point over the limit: 1e12 plus 1 is
      // outside.
      if (!in_range(placed[0]) || !in_range(placed[1]) || !in_range(placed[2])) continue;
      const PointRgb c = record->color ? *record->color : ptx_intensity_gray(scan.form, record->intensity);
      if (!append_point_vertex(body, placed[0], placed[1], placed[2], c.r, c.g, c.b)) {
        return ConvertError::limit("PTX PLY intermediate exceeds 33554432 bytes");
      }
      ++drawn;
    }
    // A scan with no drawn point gets no page and no page number, though its warnings are already
    // in the file's list.
    if (drawn == 0) continue;
    const std::string ply = point_ply_text(body, drawn);
    // The page number counts pages made, while s keeps the scan's position in the file; the two
    // differ once a scan has been skipped.
    PointCloudFinisher finisher(sink, page_warnings, finish_ptx_page(pages + 1, s, scan.columns, scan.rows, drawn));
    Result<Warnings> rendered = render_point_cloud(ply, finisher);
    if (!rendered) return std::move(rendered).error();
    ++pages;
  }
  if (pages == 0) return ConvertError::unsupported("PTX scans contain no finite, non-zero coordinates");
  return warnings;
}

}  // namespace lq
