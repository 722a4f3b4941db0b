// Binary MSH data sections: the text tag lines of a $NodeData or $ElementData view and its
// binary records (one scalar per tag kept for the first view of each kind), and the
// $ElementNodeData sections, which are validated and reported but never drawn.
#include <cmath>
#include <string>

#include "base/text_utf8.hpp"
#include "simulation/gmsh_binary.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Parses data sections in a fixed order: counted string, real and integer tags as text, then
// binary records, then the end marker. The second and third integer tags give the component and
// entry counts, which decide how many bytes the records take. Records that will not be stored are
// still read value by value, because the cursor has to arrive exactly at the end marker. Results
// and warnings gather in the shared views object, and a failure can leave it partly filled.
constexpr std::uint64_t kViewTagLimit = 64;
// A view holds at most one entry per node or element.
constexpr std::uint64_t kViewEntryLimit = kGmshMaxElements;
// Bounds components times entries in a NodeData or ElementData view, and the running sum of values
// in an ElementNodeData section.
constexpr std::uint64_t kViewValueLimit = 16000000;
constexpr std::int64_t kViewComponentLimit = 256;

// The integer tags of a view: count line, then one signed integer per non-blank line.
Result<std::vector<std::int64_t>> read_integer_tags(GmshBinaryCursor& cursor, const std::string& label,
                                                    const std::string& limit_message, const std::string& bad_prefix) {
  // The count is checked against the limit before any tag line is read.
  Result<std::uint64_t> count = read_gmsh_count_line(cursor, label);
  if (!count) return std::move(count).error();
  if (*count > kViewTagLimit) return ConvertError::limit(limit_message);
  std::vector<std::int64_t> values;
  for (std::uint64_t i = 0; i < *count; ++i) {
    Result<std::string> line = next_gmsh_nonblank_line(cursor, label);
    if (!line) return std::move(line).error();
    const std::optional<std::int64_t> v = parse_gmsh_i64(trim_unicode_white_space(*line));
    if (!v) return ConvertError::invalid(bad_prefix + " '" + *line + "'");
    values.push_back(*v);
  }
  return values;
}

}  // namespace

// The caller says whether this is the first view of its kind. Only a first view with 1 to 9
// components is stored, as one scalar per tag; other accepted views are read through and leave a
// warning.
Status read_gmsh_binary_data_section(GmshBinaryCursor& cursor, std::string_view kind_view, bool is_node_data,
                                     bool first_view, GmshScalarViews& views) {
  const std::string kind(kind_view);
  Result<std::uint64_t> strings = read_gmsh_count_line(cursor, "data string tag");
  if (!strings) return std::move(strings).error();
  if (*strings > kViewTagLimit) return ConvertError::limit("Gmsh data string tag count exceeds 64");
  std::optional<std::string> name;
  for (std::uint64_t i = 0; i < *strings; ++i) {
    Result<std::string> line = next_gmsh_nonblank_line(cursor, "data string tag");
    if (!line) return std::move(line).error();
    // The first string tag supplies the view name. Later ones are read only to move past their
    // lines.
    if (i == 0) name = gmsh_view_name(*line);
  }
  Result<std::uint64_t> reals = read_gmsh_count_line(cursor, "data real tag");
  if (!reals) return std::move(reals).error();
  if (*reals > kViewTagLimit) return ConvertError::limit("Gmsh data real tag count exceeds 64");
  for (std::uint64_t i = 0; i < *reals; ++i) {
    Result<std::string> line = next_gmsh_nonblank_line(cursor, "data real tag");
    if (!line) return std::move(line).error();
    // Real tags are checked and then dropped; nothing below uses their values.
    const std::optional<double> v = parse_real_token(trim_unicode_white_space(*line));
    if (!v) return ConvertError::invalid("invalid Gmsh data real tag '" + *line + "'");
    if (!std::isfinite(*v)) return ConvertError::invalid("Gmsh data real tag is non-finite");
  }
  Result<std::vector<std::int64_t>> ints = read_integer_tags(
      cursor, "data integer tag", "Gmsh data integer tag count exceeds 64", "invalid Gmsh data integer tag");
  if (!ints) return std::move(ints).error();
  // The first integer is not used, and any after the third are ignored, but three must exist
  // before the indexing below.
  if (ints->size() < 3) {
    return ConvertError::invalid("Gmsh " + kind + " must provide time step, component count, and entry count");
  }
  const std::int64_t c = (*ints)[1], e = (*ints)[2];
  if (c < 0) return ConvertError::invalid("invalid Gmsh " + kind + " component count");
  if (e < 0) return ConvertError::invalid("invalid Gmsh " + kind + " entry count");
  // Negative counts were reported above as invalid, so what is left here is a count of 0 or one
  // above 256, which counts as a limit error.
  if (c < 1 || c > kViewComponentLimit) {
    return ConvertError::limit("Gmsh " + kind + " component count must be between 1 and 256");
  }
  // The entry limit is tested first, so the product is formed only from two bounded factors. Nine
  // components with 2,000,000 entries would make 18,000,000 values and are refused.
  if (static_cast<std::uint64_t>(e) > kViewEntryLimit ||
      static_cast<std::uint64_t>(c) * static_cast<std::uint64_t>(e) > kViewValueLimit) {
    return ConvertError::limit("Gmsh " + kind + " data exceeds the bounded entry/value limit");
  }
  const std::string shown = name ? *name : "unnamed";
  // Stays false for an additional view and for one with ten or more components, and then the loop
  // below only validates and advances.
  bool store = false;
  if (!first_view) {
    views.warnings.push_back("additional Gmsh " + kind + " view was ignored; only the first view is rendered");
  } else if (c >= 10) {
    views.warnings.push_back("Gmsh " + kind + " view '" + shown + "' with " + std::to_string(c) +
                             " components was skipped");
  } else {
    store = true;
    // A single component needs no warning, as it is not combined with others.
    if (c >= 2) {
      views.warnings.push_back("Gmsh " + kind + " view '" + shown + "' has " + std::to_string(c) +
                               " components; preview colors use Euclidean magnitude, not domain-specific "
                               "equivalent stress");
    }
    // The name is recorded only for a view that is stored.
    add_gmsh_view_name(views, name);
  }
  std::unordered_map<std::uint64_t, double>& target = is_node_data ? views.node_scalars : views.element_scalars;
  if (store) target.reserve(target.size() + static_cast<std::size_t>(e));
  // Each record takes 4 + 8 * c bytes, so a three-component record takes 28.
  for (std::int64_t r = 0; r < e; ++r) {
    Result<std::int32_t> tag = read_gmsh_i32(cursor, "data record tag");
    if (!tag) return std::move(tag).error();
    if (*tag < 1) return ConvertError::invalid("Gmsh data record tag must be positive");
    double scalar = 0;
    for (std::int64_t k = 0; k < c; ++k) {
      Result<double> v = read_gmsh_f64(cursor, "data value");
      if (!v) return std::move(v).error();
      // Folds the components into one running scalar; the last argument marks the first component
      // of the record.
      scalar = gmsh_record_scalar(scalar, *v, static_cast<std::uint64_t>(c), k == 0);
    }
    if (!store) continue;
    // Every value was finite when read, but the magnitude of very large components can still leave
    // the range of a double, so the result needs its own check.
    if (!std::isfinite(scalar)) {
      return ConvertError::invalid("Gmsh " + kind + " vector magnitude overflows the supported numeric range");
    }
    // A tag may occur once in a stored view; the first value is never overwritten by a second.
    if (!target.emplace(static_cast<std::uint64_t>(*tag), scalar).second) {
      return ConvertError::invalid("duplicate Gmsh " + kind + " data tag " + std::to_string(*tag));
    }
  }
  return expect_gmsh_binary_end_marker(cursor, is_node_data ? "$EndNodeData" : "$EndElementData");
}

// Nothing from this section reaches the scalar maps. Its string and real tag lines are consumed
// without being parsed, while the integer tags are needed to size the records.
Status read_gmsh_binary_element_node_data(GmshBinaryCursor& cursor, GmshScalarViews& views) {
  Result<std::uint64_t> strings = read_gmsh_count_line(cursor, "ElementNodeData string tag");
  if (!strings) return std::move(strings).error();
  if (*strings > kViewTagLimit) return ConvertError::limit("Gmsh ElementNodeData string tag count exceeds 64");
  for (std::uint64_t i = 0; i < *strings; ++i) {
    if (Result<std::string> line = next_gmsh_nonblank_line(cursor, "ElementNodeData string tag"); !line) {
      return std::move(line).error();
    }
  }
  Result<std::uint64_t> reals = read_gmsh_count_line(cursor, "ElementNodeData real tag");
  if (!reals) return std::move(reals).error();
  if (*reals > kViewTagLimit) return ConvertError::limit("Gmsh ElementNodeData real tag count exceeds 64");
  for (std::uint64_t i = 0; i < *reals; ++i) {
    if (Result<std::string> line = next_gmsh_nonblank_line(cursor, "ElementNodeData real tag"); !line) {
      return std::move(line).error();
    }
  }
  Result<std::vector<std::int64_t>> ints =
      read_integer_tags(cursor, "ElementNodeData integer tag", "Gmsh ElementNodeData integer tag count exceeds 64",
                        "invalid Gmsh ElementNodeData integer tag");
  if (!ints) return std::move(ints).error();
  if (ints->size() < 3) return ConvertError::invalid("Gmsh ElementNodeData must provide component and entry counts");
  const std::int64_t c = (*ints)[1], e = (*ints)[2];
  if (c < 0) return ConvertError::invalid("invalid Gmsh ElementNodeData component count");
  if (e < 0) return ConvertError::invalid("invalid Gmsh ElementNodeData entry count");
  if (c < 1 || c > kViewComponentLimit || static_cast<std::uint64_t>(e) > kViewEntryLimit) {
    return ConvertError::limit("Gmsh ElementNodeData exceeds the bounded entry/component limit");
  }
  // Records vary in length, so the total cannot be known up front and is summed as they arrive.
  std::uint64_t values = 0;
  for (std::int64_t r = 0; r < e; ++r) {
    if (Result<std::int32_t> tag = read_gmsh_i32(cursor, "ElementNodeData element tag"); !tag) {
      return std::move(tag).error();
    }
    Result<std::int32_t> n = read_gmsh_i32(cursor, "ElementNodeData node count");
    if (!n) return std::move(n).error();
    // A negative count must be caught before the cast below turns it into a huge unsigned number.
    // Zero is accepted and gives a record without values.
    if (*n < 0) return ConvertError::invalid("invalid ElementNodeData node count");
    // Cannot overflow: the component count is at most 256 and the node count fits in 31 bits. Six
    // components at four nodes make 24 values, or 192 bytes.
    const std::uint64_t record = static_cast<std::uint64_t>(c) * static_cast<std::uint64_t>(*n);
    values += record;
    // Tested before the values are read, so an oversized record is refused without walking through
    // it. It also keeps the sum small enough that the next addition cannot wrap.
    if (values > kViewValueLimit) return ConvertError::limit("Gmsh ElementNodeData exceeds the bounded value limit");
    for (std::uint64_t k = 0; k < record; ++k) {
      if (Result<double> v = read_gmsh_f64(cursor, "ElementNodeData value"); !v) return std::move(v).error();
    }
  }
  // Added once per section, after all its records have passed.
  views.warnings.emplace_back("Gmsh ElementNodeData is not rendered; use NodeData or ElementData scalar views");
  return expect_gmsh_binary_end_marker(cursor, "$EndElementNodeData");
}

}  // namespace lq
