// The walk over a DXF group stream: sections in file order, the HEADER variables the drawing
// keeps, the TABLES section (layers and line types; every other table is skipped), and the
// BLOCKS and ENTITIES sections through their readers.
#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "cad/dxf/dxf_internal.hpp"
#include "cad/dxf/dxf_reader.hpp"

namespace lq::dxf {

namespace {

// Line-type entry: 2 name, 3 description, 49 element lengths; up to the next code 0.
PairResult read_linetype(DxfPairReader& reader, DxfDrawing& drawing) {
  // The entry is gathered here and stored only when the next code 0 group or the end of input
  // closes it. A read error returns first, so a half-read entry is dropped.
  DxfLineType lt;
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      if (!lt.name.empty()) {
        // The key is built before the entry is moved away. It is upper-cased like the line type a
        // layer names under code 6, so the two match whatever their case in the file. A repeated
        // name replaces the earlier entry.
        std::string key = ascii_upper(lt.name);
        drawing.linetypes.insert_or_assign(std::move(key), std::move(lt));
      }
      return next;
    }
    const DxfGroupPair& p = **next;
    if (p.code == 2) lt.name = p.value;
    if (p.code == 3) lt.description = p.value;
    if (p.code == 49) {
      // A length that does not parse is left out, so later lengths move up one place.
      if (const std::optional<double> v = parse_cad_number(p.value)) lt.dashes.push_back(*v);
    }
  }
}

void apply_layer_group(DxfLayer& layer, const DxfGroupPair& p) {
  switch (p.code) {
    case 2: layer.name = p.value; break;
    case 6: layer.linetype = ascii_upper(p.value); break;
    case 62: {
      // A negative colour number switches the layer off and names its colour by magnitude.
      std::int64_t index = parse_dxf_integer(p.value, true, INT16_MIN, INT16_MAX).value_or(7);
      if (index < 0) {
        layer.off = true;
        // The 64-bit index lets even INT16_MIN be negated without overflow: -3 turns into palette
        // entry 3 with the layer off.
        index = -index;
      }
      layer.color = aci_palette_hex(static_cast<int>(index));
      break;
    }
    // Only the lowest bit counts: 5 freezes the layer, 4 does not, and an unreadable value leaves
    // it unfrozen.
    case 70: layer.frozen = (parse_dxf_integer(p.value, false, 0, UINT16_MAX).value_or(0) & 1) != 0; break;
    case 370:
      if (const auto w = parse_dxf_integer(p.value, true, INT32_MIN, INT32_MAX); w && *w >= 0) {
        // The value is in hundredths of a millimetre, so 25 gives 0.25; a negative one leaves the
        // default weight in place.
        layer.lineweight_mm = static_cast<double>(*w) / 100.0;
      }
      break;
    // This writes the same field as code 62, so whichever group comes later in the entry decides
    // the colour.
    case 420: layer.color = true_color_hex(p.value).value_or("#000000"); break;
    default: break;
  }
}

PairResult read_layer(DxfPairReader& reader, DxfDrawing& drawing) {
  // Starting from the defaults means a property the entry omits still has a usable value.
  DxfLayer layer = default_dxf_layer();
  for (;;) {
    PairResult next = read_dxf_group_pair(reader);
    if (!next) return next;
    if (!*next || (*next)->code == 0) {
      if (!layer.name.empty()) {
        std::string key = layer.name;
        drawing.layers.insert_or_assign(std::move(key), std::move(layer));
      }
      return next;
    }
    apply_layer_group(layer, **next);
  }
}

// Entries of one table up to its ENDTAB; an ENDSEC met first ends the whole section (the
// caller sees it as the current group).
PairResult read_table(DxfPairReader& reader, MaybePair current, const std::string& table, DxfDrawing& drawing) {
  PairResult at = std::move(current);
  for (;;) {
    if (!at || !*at) return at;
    // ENDTAB is consumed here, whereas ENDSEC and EOF are handed back unread so that the caller's
    // own loop can act on them.
    if (is_keyword(*at, "ENDTAB")) return read_dxf_group_pair(reader);
    if (is_keyword(*at, "ENDSEC") || is_keyword(*at, "EOF")) return at;
    if (table == "LTYPE" && is_keyword(*at, "LTYPE")) {
      // The entry reader has already read the group that ended it. Reading another here would lose
      // the start of the next entry.
      at = read_linetype(reader, drawing);
    } else if (table == "LAYER" && is_keyword(*at, "LAYER")) {
      at = read_layer(reader, drawing);
    } else {
      at = read_dxf_group_pair(reader);
    }
  }
}

PairResult read_header(DxfPairReader& reader, MaybePair first, DxfDrawing& drawing) {
  std::string variable;
  double pending_x = 0;
  PairResult at = std::move(first);
  for (;; at = read_dxf_group_pair(reader)) {
    if (!at || !*at) return at;
    if (is_keyword(*at, "EOF") || is_keyword(*at, "ENDSEC")) return read_dxf_group_pair(reader);
    const DxfGroupPair& p = **at;
    if (p.code == 9) {
      // The name stays in force for the value groups that follow, until the next code 9.
      variable = ascii_upper(p.value);
      continue;
    }
    const bool ext_min = variable == "$EXTMIN", ext_max = variable == "$EXTMAX";
    // X is held until its Y arrives under code 20, and only then is the point stored: 10/1.5 then
    // 20/2 gives (1.5, 2).
    if ((ext_min || ext_max) && p.code == 10) pending_x = real_or(p.value, 0);
    if ((ext_min || ext_max) && p.code == 20)
      (ext_min ? drawing.extmin : drawing.extmax) = DxfPoint{pending_x, real_or(p.value, 0)};
    if (variable == "$DIMTXT" && p.code == 40) {
      const double height = real_or(p.value, 0);
      // A zero, negative or non-finite height keeps the value the drawing already had.
      if (std::isfinite(height) && height > 0) drawing.dimtxt = height;
    }
    if (variable == "$INSUNITS" && p.code == 70) {
      drawing.insunits = static_cast<std::uint16_t>(parse_dxf_integer(p.value, false, 0, UINT16_MAX).value_or(0));
    }
  }
}

PairResult read_entities(DxfPairReader& reader, MaybePair first, DxfDrawing& drawing) {
  PairResult at = std::move(first);
  for (;;) {
    if (!at || !*at) return at;
    if ((*at)->code != 0) {
      at = read_dxf_group_pair(reader);
      continue;
    }
    const std::string name = ascii_upper((*at)->value);
    if (name == "ENDSEC" || name == "EOF") return read_dxf_group_pair(reader);
    // The entity parser returns the group to look at next, so the loop must not read one itself.
    at = parse_dxf_entity(reader, name, drawing.entities);
  }
}

PairResult skip_section(DxfPairReader& reader, MaybePair first) {
  PairResult at = std::move(first);
  for (;; at = read_dxf_group_pair(reader)) {
    if (!at || !*at) return at;
    if (is_keyword(*at, "ENDSEC")) return read_dxf_group_pair(reader);
    // EOF is returned rather than passed over, so the outer loop sees it and finishes.
    if (is_keyword(*at, "EOF")) return at;
  }
}

}  // namespace

PairResult parse_dxf_tables_section(DxfPairReader& reader, MaybePair first, DxfDrawing& drawing) {
  PairResult at = std::move(first);
  for (;;) {
    if (!at || !*at) return at;
    if (is_keyword(*at, "EOF") || is_keyword(*at, "ENDSEC")) return read_dxf_group_pair(reader);
    if (!is_keyword(*at, "TABLE")) {
      at = read_dxf_group_pair(reader);
      continue;
    }
    PairResult name = read_dxf_group_pair(reader);
    if (!name) return name;
    if (!*name) return name;
    // Without a code 2 name the table gets an empty name, which matches neither known kind, so its
    // entries are skipped.
    const std::string table = (*name)->code == 2 ? ascii_upper((*name)->value) : std::string();
    PairResult first_entry = read_dxf_group_pair(reader);
    if (!first_entry) return first_entry;
    at = read_table(reader, std::move(*first_entry), table, drawing);
  }
}

}  // namespace lq::dxf

namespace lq {

Result<DxfDrawing> read_dxf_sections(DxfPairReader& reader) {
  using namespace dxf;
  DxfDrawing drawing;
  PairResult at = read_dxf_group_pair(reader);
  for (;;) {
    if (!at) return std::move(at).error();
    // Input that ends without an EOF group still yields the drawing read so far; only a read error
    // discards it.
    if (!*at || is_keyword(*at, "EOF")) return drawing;
    if (!is_keyword(*at, "SECTION")) {
      at = read_dxf_group_pair(reader);
      continue;
    }
    PairResult name = read_dxf_group_pair(reader);
    if (!name) return std::move(name).error();
    if (!*name || (*name)->code != 2) {
      at = std::move(name);  // a SECTION without its name group is looked at again
      continue;
    }
    const std::string section = ascii_upper((*name)->value);
    // Each section reader takes this group as its current one and returns the group where the
    // outer loop resumes.
    PairResult first = read_dxf_group_pair(reader);
    if (!first) return std::move(first).error();
    if (section == "HEADER")
      at = read_header(reader, std::move(*first), drawing);
    else if (section == "TABLES")
      at = parse_dxf_tables_section(reader, std::move(*first), drawing);
    else if (section == "BLOCKS")
      at = parse_dxf_blocks_section(reader, std::move(*first), drawing);
    else if (section == "ENTITIES")
      at = read_entities(reader, std::move(*first), drawing);
    else
      at = skip_section(reader, std::move(*first));
  }
}

}  // namespace lq
