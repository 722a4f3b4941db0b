/*
 * Walks the text once, gathers marked atom records into groups, then turns each group that offers
 * a real choice into line numbers to skip. The numbers count every line walked, not just atom
 * records, so a caller can match them on its own walk of the same text.
 */
#include "imaging/pdb_alternates.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pdb {
namespace {

struct Location {
  std::uint64_t line = 0;
  char mark = ' ';
  double occupancy = 1;
};

std::string_view record_name(std::string_view line) {
  return sniff::trim(line.substr(0, std::min<std::size_t>(6, line.size())));
}

// Occupancy of columns 55-60; a record without one counts as whole (1).
double occupancy_of(std::string_view line) {
  if (line.size() <= 54) return 1;
  const std::string_view field = sniff::trim(line.substr(54, std::min<std::size_t>(6, line.size() - 54)));
  const std::optional<double> value = xml::parse_decimal_f64(field);
  return value ? *value : 1;
}

bool all_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void choose(const std::vector<Location>& group, std::unordered_set<std::uint64_t>& skip) {
  bool partial = true;
  bool several = false;
  for (const Location& at : group) {
    partial = partial && at.occupancy < 1;
    several = several || at.mark != group.front().mark;
  }
  if (!several || !partial) return;
  std::size_t best = 0;
  for (std::size_t i = 1; i < group.size(); ++i) {
    if (group[i].occupancy > group[best].occupancy) best = i;
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i != best) skip.insert(group[i].line);
  }
}

}  // namespace

std::unordered_set<std::uint64_t> pdb_alternate_lines_to_skip(std::string_view text, std::uint64_t max_lines) {
  std::unordered_map<std::string, std::vector<Location>> groups;
  std::vector<std::string> order;  // groups in the order first seen, so the choice is stable
  std::uint64_t model = 0;
  std::uint64_t index = 0;
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    if (index >= max_lines) break;
    const std::uint64_t here = index++;
    const std::string_view name = record_name(*line);
    if (name == "MODEL") ++model;
    // ENDMDL fills all six columns of the name, so it differs from END and the walk goes on to the
    // next model.
    if (name == "END") break;
    // The length of 27 makes index 16 and both key fields, which end at column 27, readable in
    // full.
    if ((name != "ATOM" && name != "HETATM") || line->size() < 27 || (*line)[16] == ' ') continue;
    // Columns are counted in bytes, so a record with a multi-byte character here is not grouped
    // and is kept.
    if (!all_ascii(line->substr(0, 27))) continue;
    std::string key = std::to_string(model);
    key += '|';
    key += line->substr(12, 4);  // atom name
    key += '|';
    key += line->substr(17, 10);  // residue name, chain, sequence number, insertion code
    auto [found, added] = groups.try_emplace(key);
    if (added) order.push_back(key);
    found->second.push_back({here, (*line)[16], occupancy_of(*line)});
  }
  std::unordered_set<std::uint64_t> skip;
  for (const std::string& key : order) choose(groups[key], skip);
  return skip;
}

}  // namespace lq::pdb
