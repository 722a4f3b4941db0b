// MEDIT text meshes: a free-format stream of keywords, each followed by its numbers.
// Vertices and the seven element sections are kept; reference lists, the corner-angle
// bound and solution sections are checked and skipped.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "simulation/medit_mesh.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// Turns MEDIT text into a Mesh, and holds the entry points that choose between the text and binary
// readers and render the result. MeditTokenizer cuts the text into tokens that carry their line
// number, and MeditTextReader picks a section reader by keyword. Each section reader takes as many
// tokens as its counts call for, which leaves the stream at the next keyword. Dimension must
// precede Vertices, and Vertices the elements, whose indexes are checked against the stored
// points. Section sizes are remembered in counts_, so that later solution sections can be compared
// with them.
constexpr std::uint64_t kMeditMaxLines = 5000000;
// Measured before the comment is cut off, so a long comment counts too.
constexpr std::size_t kMeditMaxLineBytes = 1048576;
constexpr std::uint64_t kMeditMaxCount = 1000000;
constexpr std::size_t kMeditMaxCells = 2000000;
// Together with the widest field of nine components this keeps the component sum in read_solution
// at 576 or less, so it cannot overflow.
constexpr std::uint64_t kMeditMaxFields = 64;
// Limits entities times components in one solution section. With 576 components per entity, 27777
// entities still fit.
constexpr std::uint64_t kMeditMaxValues = 16000000;

// Entries have to be lower case, because run() lowers the keyword before looking it up.
constexpr std::array<std::string_view, 11> kMeditReferenceSections{"corners",
                                                                   "ridges",
                                                                   "requiredvertices",
                                                                   "requirededges",
                                                                   "requiredtriangles",
                                                                   "requiredquadrilaterals",
                                                                   "requiredtetrahedra",
                                                                   "requiredprisms",
                                                                   "requiredpentahedra",
                                                                   "requiredhexahedra",
                                                                   "requiredpyramids"};

// The text is a view into the parser's input, not a copy, so it must not outlive that buffer. The
// line number is 1-based and serves the error messages.
struct MeditToken {
  std::string_view text;
  std::uint64_t line = 0;
};

// Works on two views: line_ is what is left of the current line and rest_ is the text after it.
// Tokens are cut from the front of line_, and a new line is loaded only when line_ holds nothing
// but white space.
class MeditTokenizer {
 public:
  explicit MeditTokenizer(std::string_view text) : rest_(text) {}

  // The next token, nothing at the end of the text, or a line limit error.
  Result<std::optional<MeditToken>> next() {
    // A turn that finds no token loads one more line, so blank and comment-only lines simply cause
    // another turn.
    for (;;) {
      if (std::optional<MeditToken> token = next_ascii()) return token;
      // Reached when next_ascii() gave up, either because the line is used up or because a
      // non-ASCII byte is in the way. Trimming Unicode white space tells the two apart.
      const std::string_view line = trim_start_unicode_white_space(line_);
      if (!line.empty()) {
        std::size_t end = 0;
        while (end < line.size()) {
          const Utf8Step step = decode_utf8_at(line, end);
          // Only validly decoded white space ends the token. Invalid bytes stay inside it and are
          // left for the caller to refuse as a keyword or number.
          if (step.valid && is_unicode_white_space(step.scalar)) break;
          end += step.length;
        }
        // substr() throws when its start lies past the end, so the last step may not carry `end`
        // beyond the line.
        end = std::min(end, line.size());
        line_ = line.substr(end);
        return std::optional<MeditToken>{MeditToken{line.substr(0, end), line_number_}};
      }
      // Without pending_, empty text would end before its one empty line was read. Text that
      // closes with a newline gets no extra line after it.
      if (rest_.empty() && !pending_) return std::optional<MeditToken>{};
      if (Status s = next_line(); !s) return std::move(s).error();
    }
  }

  std::uint64_t line() const { return line_number_; }

  // The next token of the current line when it and the white space before it are ASCII (the
  // usual case), found without decoding; nothing otherwise (and nothing taken), for the
  // general walk to decide.
  std::optional<MeditToken> next_ascii() {
    const std::string_view line = line_;
    std::size_t at = 0;
    while (at < line.size() && ascii_space(line[at])) ++at;
    if (at == line.size() || static_cast<unsigned char>(line[at]) >= 0x80) return std::nullopt;
    std::size_t end = at;
    while (end < line.size() && static_cast<unsigned char>(line[end]) < 0x80 && !ascii_space(line[end])) ++end;
    // The token runs into a non-ASCII byte, and only decoding can tell whether that ends it: a
    // no-break space after 12 does, an accented letter does not. line_ has not been changed yet,
    // so next() can start over from the same place.
    if (end < line.size() && !ascii_space(line[end])) return std::nullopt;
    line_ = line.substr(end);
    return MeditToken{line.substr(at, end - at), line_number_};
  }

 private:
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  static bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  Status next_line() {
    std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    pending_ = false;
    // A last line without a newline keeps its trailing carriage return, which ascii_space() treats
    // as white space anyway.
    if (end == std::string_view::npos) {
      rest_ = {};
    } else {
      rest_.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (++line_number_ > kMeditMaxLines) {
      return ConvertError::limit("MEDIT input exceeds " + std::to_string(kMeditMaxLines) + " lines");
    }
    if (line.size() > kMeditMaxLineBytes) {
      return ConvertError::limit("MEDIT line " + std::to_string(line_number_) + " exceeds " +
                                 std::to_string(kMeditMaxLineBytes) + " bytes");
    }
    // A # starts a comment even in the middle of a token, so "12#note" yields 12. Without a # the
    // whole line is kept.
    line_ = line.substr(0, line.find('#'));
    return {};
  }

  std::string_view rest_;
  std::string_view line_;
  std::uint64_t line_number_ = 0;
  bool pending_ = true;  // the first line is still to be read
};

// Good for one run() only, as the mesh is moved out at its end.
class MeditTextReader {
 public:
  explicit MeditTextReader(std::string_view text) : tokens_(text) {}

  // Reads sections until End or the end of the text, and does not look at anything after End. The
  // tests for missing headers wait until the loop is over, since headers may stand anywhere that
  // no section reader needs them earlier.
  Result<Mesh> run() {
    bool ended = false;
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const std::optional<MeditToken> token, tokens_.next());
      if (!token) break;
      // Keywords match in any letter case; error messages use the token as it was written.
      const std::string key = ascii_lower(token->text);
      Status status;
      if (key == "meshversionformatted") {
        status = read_version();
      } else if (key == "dimension") {
        status = read_dimension();
      } else if (key == "vertices") {
        status = read_vertices();
      } else if (const MeditElementKind* kind = element_kind(key)) {
        status = read_elements(*kind);
      } else if (is_reference_section(key)) {
        status = read_references(*token, key);
      } else if (key == "angleofcornerbound") {
        LQ_ASSIGN_OR_RETURN(const MeditToken value, take("AngleOfCornerBound value"));
        if (Result<double> v = real(value, "AngleOfCornerBound"); !v) return std::move(v).error();
      } else if (key == "end") {
        ended = true;
        break;
      } else if (key.starts_with("solat")) {
        // What follows the prefix names the entity, so "solatvertices" passes on "vertices", the
        // same key that read_vertices stores in counts_.
        status = read_solution(*token, key.substr(5));
      } else {
        // An unknown section cannot be skipped as in the binary form: text gives no position for
        // the next keyword, so nothing says where the section's numbers end.
        return ConvertError::unsupported("MEDIT section '" + std::string(token->text) + "'" + at_line(token->line) +
                                         " is unsupported");
      }
      if (!status) return std::move(status).error();
    }
    if (!version_seen_) return ConvertError::invalid("MEDIT file is missing MeshVersionFormatted");
    if (!dimension_) return ConvertError::invalid("MEDIT file is missing Dimension");
    if (mesh_.points.empty() || mesh_.cells.empty()) {
      return ConvertError::unsupported("MEDIT file has no supported Vertices and element sections");
    }
    // A missing End is only noted, because the sections read before this point were complete.
    if (!ended) mesh_.warnings.push_back("MEDIT file has no End section; the mesh body was read to EOF");
    mesh_.name = "MEDIT finite-element mesh";
    return std::move(mesh_);
  }

 private:
  // "prisms" and "pentahedra" have a row each with the same code, name and nodes, so either
  // spelling reads alike.
  static const MeditElementKind* element_kind(std::string_view key) {
    for (const MeditElementKind& kind : kMeditElements) {
      if (kind.keyword == key) return &kind;
    }
    return nullptr;
  }

  static bool is_reference_section(std::string_view key) {
    for (const std::string_view name : kMeditReferenceSections) {
      if (name == key) return true;
    }
    return false;
  }

  // Takes a value that has to be there, so the end of the text is an error here and not a normal
  // stop. Line ends mean nothing: a section with too few numbers takes the next keyword as a value
  // and fails in the number check.
  Result<MeditToken> take(std::string_view label) {
    // Most tokens are on the current line; next() would find them the same way first.
    if (std::optional<MeditToken> token = tokens_.next_ascii()) return *token;
    LQ_ASSIGN_OR_RETURN(const std::optional<MeditToken> token, tokens_.next());
    if (!token) return ConvertError::invalid("MEDIT input ended before " + std::string(label));
    return *token;
  }

  // The maximum is applied before the caller reserves memory or loops by the count, so a large
  // number in a short file costs nothing.
  Result<std::uint64_t> count(std::string_view label, std::uint64_t maximum) {
    LQ_ASSIGN_OR_RETURN(const MeditToken token, take(label));
    const std::optional<std::uint64_t> value = parse_count_token(token.text);
    if (!value) {
      return ConvertError::invalid("invalid MEDIT " + std::string(label) + " count '" + std::string(token.text) + "'" +
                                   at_line(token.line));
    }
    if (*value > maximum) {
      return ConvertError::limit("MEDIT " + std::string(label) + " count exceeds " + std::to_string(maximum));
    }
    return *value;
  }

  static Result<double> real(const MeditToken& token, std::string_view label) {
    const std::optional<double> value = parse_cad_number(token.text);
    if (!value) {
      return ConvertError::invalid("invalid MEDIT " + std::string(label) + " value '" + std::string(token.text) + "'" +
                                   at_line(token.line));
    }
    // A NaN fails no magnitude comparison, so it needs the separate finite test.
    if (!std::isfinite(*value) || std::fabs(*value) > 1e12) {
      return ConvertError::invalid("MEDIT " + std::string(label) + " value is non-finite or outside ±1e12" +
                                   at_line(token.line));
    }
    return *value;
  }

  // Checks that the token is a signed 64-bit integer and drops the value. The sign is taken off
  // and the magnitude is tested against a bound that depends on it.
  static Status reference(const MeditToken& token, std::string_view label) {
    std::string_view digits = token.text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // One sign has been removed already, so a plus in front here is a second one: "-+5" is refused
    // without asking parse_count_token.
    const std::optional<std::uint64_t> magnitude =
        digits.empty() || digits.front() == '+' ? std::nullopt : parse_count_token(digits);
    // The negative side reaches one further: -9223372036854775808 passes, while
    // 9223372036854775808 is refused. front() needs a token that is not empty.
    const std::uint64_t bound = token.text.front() == '-' ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    if (!magnitude || *magnitude > bound) {
      return ConvertError::invalid("invalid MEDIT " + std::string(label) + " reference '" + std::string(token.text) +
                                   "'" + at_line(token.line));
    }
    return {};
  }

  // Sets no upper limit, unlike count(); the callers test the range themselves. The second
  // argument is the wording for a malformed number, the first for text that ends too early.
  Result<std::uint64_t> header_value(std::string_view label, std::string_view invalid_word) {
    LQ_ASSIGN_OR_RETURN(const MeditToken token, take(label));
    const std::optional<std::uint64_t> value = parse_count_token(token.text);
    if (!value) {
      return ConvertError::invalid("invalid MEDIT " + std::string(invalid_word) + " '" + std::string(token.text) + "'" +
                                   at_line(token.line));
    }
    return *value;
  }

  // The version only has to be in range and given once. No later step reads it, as text numbers
  // have no stored width.
  Status read_version() {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t v, header_value("MeshVersionFormatted value", "mesh version"));
    if (v < 1 || v > 5)
      return ConvertError::unsupported("MEDIT ASCII mesh version " + std::to_string(v) + " is unsupported");
    if (version_seen_) return ConvertError::invalid("MEDIT file contains multiple MeshVersionFormatted headers");
    version_seen_ = true;
    return {};
  }

  // A second Dimension is refused even when it repeats the same value. The dimension decides how
  // many numbers a vertex has, so it must not change between sections.
  Status read_dimension() {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t d, header_value("Dimension value", "Dimension"));
    if (d != 2 && d != 3) {
      return ConvertError::unsupported("MEDIT dimension " + std::to_string(d) +
                                       " is unsupported; use dimension 2 or 3");
    }
    if (dimension_) return ConvertError::invalid("MEDIT file contains multiple Dimension headers");
    dimension_ = d;
    return {};
  }

  // The "vertices" entry in counts_ also marks the section as read, so even one with count 0
  // blocks a second. Points are keyed 1 to n, the numbers that elements refer to.
  Status read_vertices() {
    if (counts_.contains("vertices")) return ConvertError::invalid("MEDIT file contains multiple Vertices sections");
    if (!dimension_) return ConvertError::invalid("MEDIT Dimension must precede Vertices");
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, count("vertex", kMeditMaxCount));
    mesh_.points.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 1; i <= n; ++i) {
      LQ_ASSIGN_OR_RETURN(const MeditToken x, take("vertex X coordinate"));
      LQ_ASSIGN_OR_RETURN(const MeditToken y, take("vertex Y coordinate"));
      double z = 0;
      if (*dimension_ == 3) {
        LQ_ASSIGN_OR_RETURN(const MeditToken zt, take("vertex Z coordinate"));
        LQ_ASSIGN_OR_RETURN(z, real(zt, "vertex Z"));
      }
      LQ_ASSIGN_OR_RETURN(const MeditToken ref, take("vertex reference"));
      // X and Y are converted only after all the vertex's tokens have been taken, while Z is
      // converted at once. A bad Z or a text that ends early is therefore reported ahead of a bad
      // X.
      LQ_ASSIGN_OR_RETURN(const double xv, real(x, "vertex X"));
      LQ_ASSIGN_OR_RETURN(const double yv, real(y, "vertex Y"));
      if (Status s = reference(ref, "vertex"); !s) return s;
      mesh_.points[i] = MeshPoint{xv, yv, std::nullopt, z};
    }
    counts_["vertices"] = n;
    return {};
  }

  // The same kind may come in several sections, and their elements add up. The vertex, element and
  // cell limits are tested as reading goes on, so an error can come after part of a section has
  // been appended; the mesh is then dropped with the reader.
  Status read_elements(const MeditElementKind& kind) {
    const std::string name(kind.name);
    // Goes by the stored points, so a Vertices section with count 0 gives this error too, even if
    // the element section is itself empty.
    if (mesh_.points.empty()) return ConvertError::invalid("MEDIT " + name + " section appears before Vertices");
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, count(name + " element", kMeditMaxCount));
    if (elements_ > std::numeric_limits<std::uint64_t>::max() - n) {
      return ConvertError::limit("MEDIT element count overflowed");
    }
    elements_ += n;
    // count() limits one section, this limits their sum: 700000 triangles and 400000 edges fail
    // here.
    if (elements_ > kMeditMaxCount) {
      return ConvertError::limit("MEDIT element count exceeds " + std::to_string(kMeditMaxCount));
    }
    const std::string connectivity = name + " connectivity";
    const std::string reference_label = name + " reference";
    std::array<std::uint64_t, 8> ids{};
    // Room for the section's cells, within the cell cap (the count is the file's word).
    const std::size_t per_element = cell_edge_count(kind.cell_type, kind.nodes);
    // The zero test guards the division. For hexahedra, counted as six faces each, a declared
    // 1000000 elements is cut to room for 2000000 / 6 = 333333, so the declared count cannot drive
    // the reservation past the cell cap.
    if (per_element > 0) {
      const std::uint64_t room = std::min<std::uint64_t>(n, kMeditMaxCells / per_element);
      mesh_.cells.reserve(
          mesh_.cells.size() + static_cast<std::size_t>(room) * per_element,
          mesh_.cells.id_count() + static_cast<std::size_t>(room) * cell_edge_id_count(kind.cell_type, kind.nodes));
    }
    for (std::uint64_t e = 1; e <= n; ++e) {
      for (std::size_t k = 0; k < kind.nodes; ++k) {
        LQ_ASSIGN_OR_RETURN(const MeditToken token, take(connectivity));
        const std::optional<std::uint64_t> index = parse_count_token(token.text);
        if (!index) {
          return ConvertError::invalid("invalid MEDIT " + name + " index '" + std::string(token.text) + "'" +
                                       at_line(token.line));
        }
        // Zero is a well-formed count but no vertex number, so it gets its own message before the
        // lookup.
        if (*index == 0)
          return ConvertError::invalid("MEDIT " + name + " index must be positive" + at_line(token.line));
        // The points hold the keys 1 to n, so this lookup is also the upper range check. The
        // message gives the element's 1-based place in its section.
        if (!mesh_.points.contains(*index)) {
          return ConvertError::invalid("MEDIT " + name + " element " + std::to_string(e) +
                                       " references unknown vertex " + std::to_string(*index));
        }
        ids[k] = *index;
      }
      LQ_ASSIGN_OR_RETURN(const MeditToken ref, take(reference_label));
      if (Status s = reference(ref, name); !s) return s;
      const std::span<const std::uint64_t> element(ids.data(), kind.nodes);
      // The cap counts the cells drawn, a 3-D cell (held whole) by its faces.
      if (drawn_ + cell_edge_count(kind.cell_type, kind.nodes) > kMeditMaxCells) {
        return ConvertError::limit("MEDIT rendered primitive count exceeds " + std::to_string(kMeditMaxCells));
      }
      append_cell_edges(mesh_.cells, kind.cell_type, element, std::nullopt);
      drawn_ += cell_edge_count(kind.cell_type, kind.nodes);
    }
    // The key is the display name in lower case, so prisms and pentahedra sections add up under
    // "prisms". A key seen for the first time starts at 0.
    std::uint64_t& total = counts_[ascii_lower(name)];
    total =
        total > std::numeric_limits<std::uint64_t>::max() - n ? std::numeric_limits<std::uint64_t>::max() : total + n;
    return {};
  }

  // The entries are checked as signed integers only and are not looked up in the mesh. The label
  // keeps the keyword's own spelling for messages, while the count is stored under the lower-case
  // key.
  Status read_references(const MeditToken& keyword, const std::string& key) {
    const std::string label = std::string(keyword.text) + " reference";
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, count(label, kMeditMaxCount));
    for (std::uint64_t i = 0; i < n; ++i) {
      LQ_ASSIGN_OR_RETURN(const MeditToken token, take(label));
      if (Status s = reference(token, keyword.text); !s) return s;
    }
    counts_[key] = n;
    return {};
  }

  // The section gives an entity count, a field count, one type per field and then the values. The
  // types have to be read first, since their widths add up to the number of values per entity. The
  // values are checked and dropped.
  Status read_solution(const MeditToken& keyword, const std::string& entity) {
    const std::string k(keyword.text);
    LQ_ASSIGN_OR_RETURN(const std::uint64_t c, count(k + " entity", kMeditMaxCount));
    LQ_ASSIGN_OR_RETURN(const std::uint64_t f, count(k + " solution", kMeditMaxFields));
    if (f == 0) return ConvertError::invalid("MEDIT " + k + " section has no solution fields");
    // If no Dimension has been read yet, the fields are sized as in 3-D.
    const std::uint64_t d = dimension_.value_or(3);
    std::uint64_t components = 0;
    for (std::uint64_t i = 0; i < f; ++i) {
      LQ_ASSIGN_OR_RETURN(const MeditToken token, take(k + " solution type"));
      const std::optional<std::uint64_t> type = parse_count_token(token.text);
      if (!type) {
        return ConvertError::invalid("invalid MEDIT " + k + " solution type '" + std::string(token.text) + "'" +
                                     at_line(token.line));
      }
      std::uint64_t width = 0;
      // For dimension 3 the types 1 to 4 take 1, 3, 6 and 9 numbers, for dimension 2 they take 1,
      // 2, 3 and 4. An unknown type has to be an error, because the number of values to step over
      // would not be known.
      switch (*type) {
        case 1: width = 1; break;
        case 2: width = d; break;
        case 3: width = d * (d + 1) / 2; break;
        case 4: width = d * d; break;
        default:
          return ConvertError::unsupported("MEDIT solution type " + std::to_string(*type) + " in " + k +
                                           " is unsupported");
      }
      components += width;  // at most 64 fields of at most 9 components
    }
    // Dividing the limit instead of multiplying the counts avoids overflow, and it bounds the
    // product used by the loop below. Fields of types 1, 2 and 3 in 3-D make 10 components, which
    // would allow 1600000 entities, more than count() lets through.
    if (components != 0 && c > kMeditMaxValues / components) {
      return ConvertError::limit("MEDIT solution section exceeds the value limit");
    }
    // Compared only if the matching mesh section came earlier; otherwise there is no entry and the
    // declared count stands. Checking before the values are read gives a clear message instead of
    // a number error further on.
    if (const auto it = counts_.find(entity); it != counts_.end() && it->second != c) {
      return ConvertError::invalid("MEDIT " + k + " declares " + std::to_string(c) +
                                   " entities but the mesh section has " + std::to_string(it->second));
    }
    const std::string value_label = k + " value";
    for (std::uint64_t i = 0; i < c * components; ++i) {
      LQ_ASSIGN_OR_RETURN(const MeditToken token, take(value_label));
      if (Result<double> v = real(token, k); !v) return std::move(v).error();
    }
    bool noted = false;
    // The note is added once however many solution sections there are, and it is found again by
    // its wording. Rewording the message below without the phrase "solution data" would bring
    // repeats.
    for (const std::string& w : mesh_.warnings) noted = noted || w.find("solution data") != std::string::npos;
    if (!noted) mesh_.warnings.push_back("MEDIT solution data sections are not rendered; only mesh geometry is shown");
    return {};
  }

  MeditTokenizer tokens_;
  bool version_seen_ = false;
  // Empty until the header has been read; read_vertices refuses to start without it.
  std::optional<std::uint64_t> dimension_;
  // Section sizes by lower-case section name. Element sections add to their entry, while a
  // repeated reference section replaces its own.
  std::unordered_map<std::string, std::uint64_t> counts_;
  std::uint64_t elements_ = 0;
  // Nothing is sampled, so the 3-D cells are held whole (see keep_solids_whole) and counted
  // here by the faces they draw.
  Mesh mesh_ = [] {
    Mesh mesh;
    mesh.cells.keep_solids_whole();
    return mesh;
  }();
  std::uint64_t drawn_ = 0;
};

}  // namespace

Result<Mesh> parse_medit_ascii(std::string_view text) { return MeditTextReader(text).run(); }

// Passes the directory sink on as a PageSink, so both entry points share one path.
ConvertResult convert_medit(InputFile& input, std::uint64_t max_input_bytes, DirectoryPageSink& sink) {
  return render_medit_file(input, max_input_bytes, sink);
}

// Reads the whole file, picks the reader from the header bytes and renders the mesh. The binary
// test has to come before the text check, which would turn a binary file away as not being text.
ConvertResult render_medit_file(InputFile& input, std::uint64_t max_input_bytes, PageSink& sink) {
  // The caller can lower the limit but not raise it above 256 MiB.
  const std::uint64_t limit = std::min<std::uint64_t>(max_input_bytes, 268435456);
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_mesh_input(input, limit, "MEDIT input exceeds maximum limit of " + std::to_string(limit) + " bytes"));
  if (is_medit_binary(bytes)) {
    LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_medit_binary(bytes));
    return render_mesh(std::move(mesh), sink);
  }
  // Runs before the text reader, so that input fitting neither form gets a message naming both.
  if (Status s = check_mesh_text(bytes, "MEDIT input is neither recognized binary meshb nor UTF-8 ASCII: ", true); !s) {
    return std::move(s).error();
  }
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_medit_ascii(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
