// Nastran bulk data decks: GRID cards in the basic system and the structural element cards,
// in fixed small-field, fixed large-field, free-field (comma) and white-space form, with
// continuation lines. GRIDs are read in a first pass so that elements may precede them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_frame.hpp"
#include "simulation/nastran_deck.hpp"
#include "simulation/sim_numbers.hpp"

namespace lq {

namespace {

// The line and field limits are inclusive: a deck of exactly 5000000 lines passes and the next
// line fails. The field limit applies to a single comma or white-space line and again to a card
// joined from several lines. The ID limit bounds GRIDs and elements separately.
constexpr std::size_t kNastranMaxLines = 5000000;
constexpr std::size_t kNastranMaxLineBytes = 1048576;
constexpr std::size_t kNastranMaxFields = 128;
constexpr std::size_t kNastranMaxIds = 1000000;
constexpr std::size_t kNastranMaxCells = 2000000;

// The fields are views into the deck text, so that text must outlive the card; the name, marker
// and label are copies. A continuation line leaves `name` empty.
struct NastranCardLine {
  std::string name;
  bool is_continuation = false;
  // Kept as written, with any leading '+' or '*'; empty when the continuation simply has a blank
  // first field.
  std::string marker;
  std::vector<std::string_view> fields;
  std::string trailing_label;
  bool trailing_comma = false;
};

// Field positions count from after the card name, so fields[0] is the element ID and a first_node
// of 2 steps over one more field.
struct NastranElementLayout {
  std::string_view names;  // space-separated card names
  std::size_t first_node;
  std::size_t min_nodes;
  std::size_t max_nodes;
  // Used when the node count equals min_nodes; any higher count takes type_above_min. The codes
  // agree with VTK's cell types: a CTETRA of 4 nodes gets 10, one of 5 to 10 nodes gets 24.
  std::uint64_t type_at_min;
  std::uint64_t type_above_min;
  std::size_t corners;
};

// Rows where min_nodes equals max_nodes repeat one type, since the choice between the two never
// arises. Names within a row must be separated by exactly one space, as layout_of splits on it.
constexpr std::array<NastranElementLayout, 10> kNastranLayouts{{
    {"CROD CBAR CBEAM CTUBE CBUSH", 2, 2, 2, 3, 3, 2},
    {"CONROD", 1, 2, 2, 3, 3, 2},
    {"CTRIA3 CTRIAR CTRIA", 2, 3, 3, 5, 5, 3},
    {"CTRIA6 CTRIAX6 CTRIAAX6", 2, 6, 6, 22, 22, 3},
    {"CQUAD4 CQUADR CQUAD CSHEAR", 2, 4, 4, 9, 9, 4},
    {"CQUAD8", 2, 8, 8, 23, 23, 4},
    {"CTETRA", 2, 4, 10, 10, 24, 4},
    {"CPENTA", 2, 6, 15, 13, 26, 6},
    {"CPYRAM CPYRA", 2, 5, 13, 14, 27, 5},
    {"CHEXA", 2, 8, 20, 12, 25, 8},
}};

// Tried only after layout_of has found nothing: CTRIAX has no layout but starts with CTRIA, so it
// is counted as skipped and named in a warning. Cards matching neither are passed over silently.
constexpr std::array<std::string_view, 13> kElementPrefixes{"CTRIA",  "CQUAD",  "CHEXA", "CTETRA", "CPENTA",
                                                            "CPYRA",  "CROD",   "CBAR",  "CBEAM",  "CTUBE",
                                                            "CONROD", "CSHEAR", "CBUSH"};

// Compares whole words, so CTRIA does not match CTRIA3. The result points into the constant table
// and stays valid for the whole run; null means no layout.
const NastranElementLayout* layout_of(std::string_view name) {
  for (const NastranElementLayout& layout : kNastranLayouts) {
    std::string_view rest = layout.names;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      if (rest.substr(0, space) == name) return &layout;
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
  }
  return nullptr;
}

bool is_element_like(std::string_view name) {
  return std::any_of(kElementPrefixes.begin(), kElementPrefixes.end(),
                     [name](std::string_view p) { return name.starts_with(p); });
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on runs of white space and never yields an empty word, so callers may read the front
// character of any word.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// The stars go before the blanks: "grid *" becomes "grid ", then "GRID". Large-field and
// small-field cards thus end up under the same name.
std::string card_name(std::string_view field) {
  while (!field.empty() && field.back() == '*') field.remove_suffix(1);
  return ascii_upper(trim(field));
}

// One non-blank, non-comment line as a card line; nothing for blank and comment lines.
Result<std::optional<NastranCardLine>> parse_nastran_card_line(std::string_view line, std::size_t number) {
  // Blank and comment lines leave here before the length and ASCII checks, so a '$' comment may
  // hold any text at any length.
  const std::string_view trimmed = trim(line);
  if (trimmed.empty() || trimmed.front() == '$') return std::optional<NastranCardLine>{};
  if (line.size() > kNastranMaxLineBytes) {
    return ConvertError::limit("Nastran line " + std::to_string(number) + " exceeds " +
                               std::to_string(kNastranMaxLineBytes) + " bytes");
  }
  // With only ASCII left, one byte is one column, which the fixed-field slicing below relies on.
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return ConvertError::invalid("Nastran Bulk Data card at line " + std::to_string(number) + " is not ASCII");
    }
  }
  NastranCardLine card;
  // A comma anywhere makes the line free-field, whatever its column layout. At least one comma
  // means at least two pieces, so the range after the first piece is valid.
  if (line.find(',') != std::string_view::npos) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      pieces.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    const std::string_view head = trim(pieces.front());
    if (head.empty() || head.front() == '+' || head.front() == '*') {
      card.is_continuation = true;
      card.marker = std::string(head);
    } else {
      card.name = card_name(head);
    }
    card.fields.assign(pieces.begin() + 1, pieces.end());
    card.trailing_comma = !trimmed.empty() && trimmed.back() == ',';
    // The comma at the end leaves an empty last piece, dropped so that the next line's data
    // follows directly. After "CHEXA,1,1,1,2,3,4,5,6," there are 8 fields, and ",7,8" lands at
    // indexes 8 and 9, the last two corners.
    if (card.trailing_comma && !card.fields.empty() && trim(card.fields.back()).empty()) card.fields.pop_back();
    if (!card.fields.empty()) {
      const std::string_view last = trim(card.fields.back());
      // A last field that opens with '*' or '+' is taken as the continuation label and leaves the
      // data, so it can't shift the fields joined after it.
      if (!last.empty() && (last.front() == '*' || last.front() == '+')) {
        card.trailing_label = std::string(last);
        card.fields.pop_back();
      }
    }
    if (card.fields.size() > kNastranMaxFields) {
      return ConvertError::limit("Nastran comma-separated card at line " + std::to_string(number) +
                                 " has too many fields");
    }
    return std::optional<NastranCardLine>{std::move(card)};
  }
  // In a fixed-field line the first 8 columns hold only the name, so two words there mean
  // white-space form: "GRID 1 0 0. 0. 0." is split by words, while "GRID    1" is cut by columns.
  // Blank fields can't be expressed in the white-space form, so the CP of a GRID has to be written
  // out.
  if (words(line.substr(0, std::min<std::size_t>(8, line.size()))).size() >= 2) {
    std::vector<std::string_view> tokens = words(line);
    const std::string_view head = tokens.front();
    if (head.front() == '*' || head.front() == '+') {
      card.is_continuation = true;
      card.marker = std::string(head);
    } else {
      // A large-field name ("GRID*") reads like the fixed large-field form, its
      // continuations joined by their markers.
      card.name = card_name(head);
    }
    card.fields.assign(tokens.begin() + 1, tokens.end());
    if (!card.fields.empty() && (card.fields.back().front() == '*' || card.fields.back().front() == '+')) {
      card.trailing_label = std::string(card.fields.back());
      card.fields.pop_back();
    }
    if (card.fields.size() > kNastranMaxFields) {
      return ConvertError::limit("Nastran whitespace-separated card at line " + std::to_string(number) +
                                 " has too many fields");
    }
    return std::optional<NastranCardLine>{std::move(card)};
  }
  if (line.size() > 80) {
    return ConvertError::invalid("Nastran fixed-field line " + std::to_string(number) + " exceeds 80 columns");
  }
  // substr throws when its start lies past the end, so columns beyond a short line come back empty
  // instead; a field cut off by the line end is just shorter.
  auto columns = [line](std::size_t from, std::size_t width) {
    return from >= line.size() ? std::string_view{} : line.substr(from, width);
  };
  const std::string_view name_field = trim(columns(0, 8));
  bool large = false;
  if (name_field.empty() || name_field.front() == '+' || name_field.front() == '*') {
    card.is_continuation = true;
    card.marker = std::string(name_field);
    // A continuation has no name to show its width, so its marker decides: '*' means 16-column
    // fields, '+' or blank means 8.
    large = !name_field.empty() && name_field.front() == '*';
  } else {
    large = name_field.back() == '*';
    card.name = card_name(name_field);
  }
  const std::size_t width = large ? 16 : 8;
  // Columns 9 to 72 give 8 small or 4 large fields, blank ones included, so positions hold even on
  // a short line. A GRID* line therefore yields ID, CP, X1 and X2, and X3 becomes field 4 from its
  // continuation.
  for (std::size_t at = 8; at < 72; at += width) card.fields.push_back(columns(at, width));
  card.trailing_label = std::string(trim(columns(72, 8)));
  return std::optional<NastranCardLine>{std::move(card)};
}

std::string_view strip_markers(std::string_view label) {
  while (!label.empty() && (label.front() == '*' || label.front() == '+')) label.remove_prefix(1);
  return label;
}

// Zero is refused as well as unreadable text; a blank field goes through the same parser. CP is
// not read through here because 0 is a valid value there.
Result<std::uint64_t> parse_nastran_id(std::string_view field, std::string_view label, std::size_t line) {
  const std::string_view text = trim(field);
  const std::optional<std::uint64_t> id = parse_count_token(text);
  if (!id) {
    return ConvertError::invalid("invalid Nastran " + std::string(label) + " '" + std::string(text) + "'" +
                                 at_line(line));
  }
  if (*id == 0) return ConvertError::invalid("Nastran " + std::string(label) + " must be positive" + at_line(line));
  return *id;
}

// A blank field means 0. Values beyond 1e12 in magnitude are refused, 1e12 itself is accepted.
Result<double> parse_nastran_real(std::string_view field, std::string_view label, std::size_t line) {
  const std::string_view written = trim(field);
  if (written.empty()) return 0.0;
  std::string text(written);
  std::replace(text.begin(), text.end(), 'D', 'E');
  std::replace(text.begin(), text.end(), 'd', 'E');
  std::optional<double> value = parse_cad_number(text);
  // Nastran allows an exponent without its letter, so the last sign is tried as its start: "1.5-3"
  // becomes "1.5E-3" and "-1.5+2" becomes "-1.5E+2". A sign at position 0 belongs to the number
  // itself and is no exponent.
  if (!value && text.find_first_of("Ee") == std::string::npos) {
    const std::size_t sign = text.find_last_of("+-");
    if (sign != std::string::npos && sign > 0) {
      value = parse_cad_number(text.substr(0, sign) + "E" + text.substr(sign));
    }
  }
  if (!value) {
    return ConvertError::invalid("invalid Nastran " + std::string(label) + " value '" + std::string(written) + "'" +
                                 at_line(line));
  }
  if (!std::isfinite(*value) || std::fabs(*value) > 1e12) {
    return ConvertError::invalid("Nastran " + std::string(label) + " is non-finite or outside ±1e12" + at_line(line));
  }
  return *value;
}

struct JoinedCard {
  std::vector<std::string_view> fields;
  std::size_t last = 0;  // index of the card's last line
};

// Goes over the lines twice, first for GRIDs and then for elements, so every node reference can be
// checked on the spot. run() moves the mesh out, so a reader serves for one run.
class NastranReader {
 public:
  explicit NastranReader(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

  Result<Mesh> run() {
    if (Status s = pass(true); !s) return std::move(s).error();
    if (Status s = pass(false); !s) return std::move(s).error();
    // Both are needed: points without elements, or a deck with neither, are refused rather than
    // rendered empty.
    if (mesh_.points.empty() || mesh_.cells.empty()) {
      return ConvertError::unsupported("Nastran Bulk Data has no supported GRID and structural element cards");
    }
    if (includes_ > 0) {
      mesh_.warnings.push_back("Nastran input references " + std::to_string(includes_) +
                               " external INCLUDE file(s); they were not read");
    }
    if (unsupported_ > 0) {
      std::string examples;
      for (const std::string& name : examples_) examples += (examples.empty() ? "" : ", ") + name;
      mesh_.warnings.push_back("Nastran skipped " + std::to_string(unsupported_) +
                               " unsupported element card(s) (examples: " + examples + ")");
    }
    if (higher_order_) {
      mesh_.warnings.push_back(
          "Nastran higher-order element midside nodes were omitted; straight corner-node edges are shown");
    }
    mesh_.name = "Nastran Bulk Data mesh";
    return std::move(mesh_);
  }

 private:
  Status pass(bool grids) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      LQ_ASSIGN_OR_RETURN(std::optional<NastranCardLine> line, parse_nastran_card_line(lines_[i], i + 1));
      // Continuations met here belong to cards nobody joined, such as elements during the GRID
      // pass or cards of no interest.
      if (!line || line->is_continuation) continue;
      const std::string& name = line->name;
      // Ends each pass, so nothing after this card is parsed or checked.
      if (name == "ENDDATA") break;
      if (name == "GRID") {
        LQ_ASSIGN_OR_RETURN(JoinedCard card, join(i, *line, 5));
        // The second pass joins a GRID only to step past its continuation lines; reading it again
        // would report its ID as a duplicate.
        if (grids) {
          if (Status s = read_grid(card, i + 1); !s) return s;
        }
        i = card.last;
      } else if (grids) {
        continue;
      } else if (name == "INCLUDE") {
        ++includes_;
      } else if (const NastranElementLayout* layout = layout_of(name)) {
        LQ_ASSIGN_OR_RETURN(JoinedCard card, join(i, *line, layout->first_node + layout->min_nodes));
        if (Status s = read_element(name, *layout, card, i + 1); !s) return s;
        // The loop's increment then moves on to the line after the card's last one.
        i = card.last;
      } else if (is_element_like(name)) {
        ++unsupported_;
        // The count covers every skipped card, while the examples hold at most 8 distinct names to
        // keep the warning short.
        if (examples_.size() < 8 && std::find(examples_.begin(), examples_.end(), name) == examples_.end()) {
          examples_.push_back(name);
        }
      }
    }
    return {};
  }

  // Gathers a card from `first` and the continuations that follow, until another card or the end
  // of the deck. Continuations are taken even when `required` is already met. On success the card
  // has at least `required` fields, which read_grid and read_element rely on when indexing without
  // a check.
  Result<JoinedCard> join(std::size_t first, NastranCardLine& head, std::size_t required) {
    JoinedCard card;
    card.fields = head.fields;
    card.last = first;
    std::string pending = head.trailing_label;
    // A label or a trailing comma announces a continuation, so the card is refused if none
    // follows, even when it has enough fields.
    bool expected = !head.trailing_label.empty() || head.trailing_comma;
    const std::string first_line = std::to_string(first + 1);
    for (std::size_t i = first + 1;; ++i) {
      std::optional<NastranCardLine> line;
      // Blank and comment lines may stand between a card and its continuation. Reaching the end
      // leaves `line` empty.
      while (i < lines_.size()) {
        LQ_ASSIGN_OR_RETURN(line, parse_nastran_card_line(lines_[i], i + 1));
        if (line) break;
        ++i;
      }
      if (!line) {
        if (card.fields.size() < required || expected) {
          return ConvertError::invalid("Nastran card at line " + first_line +
                                       " ends before its continuation data is complete");
        }
        return card;
      }
      if (!line->is_continuation) {
        if (card.fields.size() < required || expected) {
          return ConvertError::invalid("Nastran card at line " + first_line + " is missing a continuation entry");
        }
        return card;
      }
      // Case and leading '+' or '*' are ignored, so "+A1" continues with "*a1". Two empty labels
      // match too, which admits unlabelled continuations.
      if (!equals_ascii_ci(strip_markers(line->marker), strip_markers(pending))) {
        return ConvertError::invalid("Nastran continuation label at line " + std::to_string(i + 1) +
                                     " does not match its parent card");
      }
      card.fields.insert(card.fields.end(), line->fields.begin(), line->fields.end());
      if (card.fields.size() > kNastranMaxFields) {
        return ConvertError::limit("Nastran card at line " + first_line + " exceeds " +
                                   std::to_string(kNastranMaxFields) + " fields");
      }
      // The label to match moves on with each line: a third line answers to the second, not to the
      // first.
      pending = line->trailing_label;
      expected = !line->trailing_label.empty() || line->trailing_comma;
      card.last = i;
    }
  }

  // Needs the 5 fields that pass() asks join for: ID, CP, X1, X2 and X3. `line` is the card's
  // first line, also for values that came from a continuation.
  Status read_grid(const JoinedCard& card, std::size_t line) {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t id, parse_nastran_id(card.fields[0], "GRID ID", line));
    const std::string_view cp = trim(card.fields[1]);
    // Blank and 0 both mean the basic system. Any other system would need a transformation, so the
    // GRID is refused instead of being placed wrongly.
    if (!cp.empty()) {
      const std::optional<std::uint64_t> system = parse_count_token(cp);
      if (!system) return ConvertError::invalid("invalid Nastran GRID CP '" + std::string(cp) + "'" + at_line(line));
      if (*system != 0) {
        return ConvertError::unsupported("Nastran GRID " + std::to_string(id) + " uses coordinate system CP=" +
                                         std::to_string(*system) + "; only basic-coordinate GRID data are rendered");
      }
    }
    // Checked explicitly because emplace would keep the first point and ignore the second without
    // an error.
    if (mesh_.points.contains(id)) return ConvertError::invalid("duplicate Nastran GRID ID " + std::to_string(id));
    if (mesh_.points.size() >= kNastranMaxIds) {
      return ConvertError::limit("Nastran GRID count exceeds " + std::to_string(kNastranMaxIds));
    }
    LQ_ASSIGN_OR_RETURN(const double x, parse_nastran_real(card.fields[2], "GRID X1", line));
    LQ_ASSIGN_OR_RETURN(const double y, parse_nastran_real(card.fields[3], "GRID X2", line));
    LQ_ASSIGN_OR_RETURN(const double z, parse_nastran_real(card.fields[4], "GRID X3", line));
    // MeshPoint declares its scalar before z, hence the empty value in third place.
    mesh_.points.emplace(id, MeshPoint{x, y, std::nullopt, z});
    return {};
  }

  Status read_element(const std::string& name, const NastranElementLayout& layout, const JoinedCard& card,
                      std::size_t line) {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t id, parse_nastran_id(card.fields[0], "element ID", line));
    // Element IDs share one set across all card types, so a CBAR and a CHEXA can't have the same
    // one.
    if (!element_ids_.insert(id).second) {
      return ConvertError::invalid("duplicate Nastran element ID " + std::to_string(id));
    }
    if (element_ids_.size() > kNastranMaxIds) {
      return ConvertError::limit("Nastran element count exceeds " + std::to_string(kNastranMaxIds));
    }
    const std::size_t s = layout.first_node;
    // Counts nodes up to the first blank field. Stopping at max_nodes keeps later data, such as
    // what follows the fourth node of a CQUAD4, from being read as nodes.
    std::size_t n = 0;
    while (n < layout.max_nodes && s + n < card.fields.size() && !trim(card.fields[s + n]).empty()) ++n;
    const std::string element = std::to_string(id);
    if (n < layout.min_nodes) {
      return ConvertError::invalid("Nastran " + name + " element " + element + " has " + std::to_string(n) +
                                   " node IDs; expected at least " + std::to_string(layout.min_nodes));
    }
    // A gap is an error, not an omitted midside node: a CTETRA with nodes 1 to 4, a blank and then
    // a sixth node counts n = 4 and fails at k = 5.
    for (std::size_t k = n; k < layout.max_nodes && s + k < card.fields.size(); ++k) {
      if (!trim(card.fields[s + k]).empty()) {
        return ConvertError::invalid("Nastran " + name + " element " + element +
                                     " has a blank node ID before later connectivity fields");
      }
    }
    std::vector<std::uint64_t> nodes;
    nodes.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      LQ_ASSIGN_OR_RETURN(const std::uint64_t node, parse_nastran_id(card.fields[s + k], "element node ID", line));
      // The GRID pass is complete by now, so an unknown ID is truly absent from the deck, not
      // merely defined later.
      if (!mesh_.points.contains(node)) {
        return ConvertError::invalid("Nastran element " + element + " references unknown GRID " + std::to_string(node));
      }
      nodes.push_back(node);
    }
    const std::uint64_t type = n == layout.min_nodes ? layout.type_at_min : layout.type_above_min;
    if (n > layout.corners) higher_order_ = true;
    // Tested with the element's predicted share before anything is appended, so the table never
    // grows past the limit by a large element.
    if (mesh_.cells.size() + cell_edge_count(type, n) > kNastranMaxCells) {
      return ConvertError::limit("Nastran rendered primitive count exceeds " + std::to_string(kNastranMaxCells));
    }
    append_cell_edges(mesh_.cells, type, nodes, std::nullopt);
    return {};
  }

  // Views into the text given to parse_nastran_deck, which must stay alive until run() returns.
  std::vector<std::string_view> lines_;
  Mesh mesh_;
  std::unordered_set<std::uint64_t> element_ids_;
  std::uint64_t includes_ = 0;
  std::uint64_t unsupported_ = 0;
  std::vector<std::string> examples_;
  bool higher_order_ = false;
};

}  // namespace

// Splits the text into views without copying it. Blank and comment lines are kept, and count
// toward the limit, so that index + 1 is the line number used in messages. A final newline adds no
// empty line.
Result<Mesh> parse_nastran_deck(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Worked out before `end` is replaced: without a newline both become the text size, which ends
    // the loop.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    // The carriage return of a CRLF ending is removed so that it doesn't count toward the 80
    // columns.
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lines.size() == kNastranMaxLines) {
      return ConvertError::limit("Nastran input exceeds " + std::to_string(kNastranMaxLines) + " lines");
    }
    lines.push_back(line);
    start = next;
  }
  return NastranReader(std::move(lines)).run();
}

// Reads within the caller's size limit, checks the text, parses and renders; the first step to
// fail returns its error and nothing reaches render_mesh. `bytes` stays in scope throughout the
// parse, which works on views of the text.
ConvertResult convert_nastran(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t limit = options.max_input_bytes;
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_mesh_input(input, limit, "Nastran input exceeds maximum limit of " + std::to_string(limit)));
  if (Status s = check_mesh_text(bytes, "Nastran Bulk Data input must be UTF-8/ASCII: ", false); !s) {
    return std::move(s).error();
  }
  LQ_ASSIGN_OR_RETURN(Mesh mesh, parse_nastran_deck(mesh_text(bytes)));
  return render_mesh(std::move(mesh), sink);
}

}  // namespace lq
