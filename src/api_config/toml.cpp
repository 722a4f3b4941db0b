// The "toml" format: every TOML value as one typed path row, `{path} ({kind}): {value}`,
// members in the file's order, under the heading "TOML configuration". toml++ is the
// reader; it throws, so its parse is wrapped here and nothing of it leaves this file.
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "api_config/api_config.hpp"
#include "api_config/internal.hpp"
#include "base/text_lines.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

// Several of these numbers are repeated as digits in the messages below and must change together
// with them. Passing kTomlMaxPath shortens a path instead of failing.
constexpr std::uint64_t kTomlMaxInput = 4194304;
constexpr std::uint64_t kTomlMaxLines = 50000;
constexpr std::size_t kTomlMaxLineBytes = 65536;
constexpr std::size_t kTomlMaxDepth = 80;
constexpr std::uint64_t kTomlMaxValues = 200000;
constexpr std::size_t kTomlMaxString = 2097152;
constexpr std::size_t kTomlMaxRows = 200000;
constexpr std::uint64_t kTomlMaxRowText = 33554432;
constexpr std::size_t kTomlMaxPath = 4096;

Status check_toml_lines(std::string_view text) {
  std::uint64_t lines = 0;
  TextLines walk(text);
  while (const std::optional<std::string_view> line = walk.next()) {
    if (lines == kTomlMaxLines) return ConvertError::limit("TOML input exceeds 50000 lines");
    ++lines;
    if (line->size() > kTomlMaxLineBytes) return ConvertError::limit("TOML line exceeds 65536 bytes");
  }
  return ok_status();
}

// The one call into toml++; its parse error becomes a value here.
Result<toml::table> parse_toml_text(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const toml::source_position at = e.source().begin;
    return ConvertError::invalid("invalid TOML input: " + std::string(e.description()) + " at line " +
                                 std::to_string(at.line) + " column " + std::to_string(at.column));
  } catch (const std::exception& e) {
    return ConvertError::invalid(std::string("invalid TOML input: ") + e.what());
  }
}

// The shortest digits that read back as the same double, written out in positional
// notation: the scientific form's digits are placed by its exponent.
std::string toml_float_text(double value) {
  // These values have no exponent form, so they must return before the text is searched for an
  // "e".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  if (ec != std::errc()) return "NaN";
  const std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  // to_chars writes the exponent with a sign, as in "1.5e+03"; stoi accepts the plus sign and
  // leading zeros and gives 3.
  const int exponent = std::stoi(std::string(sci.substr(e + 1)));
  std::string out;
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The value is 0.digits times 10^(exponent + 1).
  const long point = static_cast<long>(exponent) + 1;
  // 0.00125 is "1.25e-03": the digits are 125 and point is -2, so two zeros go between "0." and
  // the digits.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    // The point lies at or past the last digit: 1500 has the digits 15 and point 4, so two zeros
    // are added and no decimal point is written. Zero has the digit 0 and point 1 and comes out as
    // "0".
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    // The point falls among the digits: 1234.5 has the digits 12345 and point 4, giving "1234" and
    // "5" around it.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// The width is a minimum: 7 at width 2 gives "07", while a longer number is written in full.
void append_padded(std::string& out, long value, int width) {
  std::array<char, 24> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%0*ld", width, value);
  // snprintf returns a negative number on failure; max turns that into an append of nothing, where
  // the cast alone would give a huge length.
  out.append(buf.data(), static_cast<std::size_t>(std::max(n, 0)));
}

void append_date(std::string& out, const toml::date& d) {
  append_padded(out, d.year, 4);
  out += '-';
  append_padded(out, d.month, 2);
  out += '-';
  append_padded(out, d.day, 2);
}

void append_time(std::string& out, const toml::time& t) {
  append_padded(out, t.hour, 2);
  out += ':';
  append_padded(out, t.minute, 2);
  out += ':';
  append_padded(out, t.second, 2);
  // The fraction is padded to nine digits before its trailing zeros are cut, so 5000000
  // nanoseconds becomes "005000000" and then ".005". The test for zero also guarantees a digit at
  // which the cutting stops.
  if (t.nanosecond != 0) {
    std::string fraction;
    append_padded(fraction, static_cast<long>(t.nanosecond), 9);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
}

void append_offset(std::string& out, const toml::time_offset& offset) {
  // A zero offset is written as "Z", never as "+00:00".
  if (offset.minutes == 0) {
    out += 'Z';
    return;
  }
  // The sign is taken off before dividing, since the remainder of a negative number is negative
  // too: -330 gives 5 and 30, written "-05:30".
  const int minutes = offset.minutes < 0 ? -offset.minutes : offset.minutes;
  out += offset.minutes < 0 ? '-' : '+';
  append_padded(out, minutes / 60, 2);
  out += ':';
  append_padded(out, minutes % 60, 2);
}

// Collects the output of one document together with the counters for its limits and warnings. The
// heading block must be in blocks before the walk starts, and one object serves one document,
// because the counters are not reset.
struct TomlWalk {
  std::vector<DocumentBlock> blocks;
  std::uint64_t values = 0;
  std::uint64_t row_text = 0;
  std::uint64_t truncated = 0;
  std::uint64_t floats = 0;

  Status add_row(std::string row) {
    // The heading is not a value, hence the minus one. With blocks empty the unsigned subtraction
    // would wrap and the first row would fail.
    if (blocks.size() - 1 >= kTomlMaxRows) return ConvertError::limit("TOML preview exceeds 200000 rendered values");
    // Compares with the room that is left, so the sum cannot overflow. The difference does not
    // wrap because row_text grows only after this test has passed.
    if (row.size() > kTomlMaxRowText - row_text) return ConvertError::limit("TOML preview text exceeds 33554432 bytes");
    row_text += row.size();
    blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(row), true}});
    return ok_status();
  }

  // Recursion is bounded by the depth test, which comes first.
  Status walk(const toml::node& node, const std::string& path, std::size_t depth) {
    // The root has depth 0, so a value at depth 80 is still shown and one at 81 fails.
    if (depth > kTomlMaxDepth) return ConvertError::limit("TOML nesting exceeds 80 levels");
    // Tables and arrays are counted as well as plain values: a root with one array of two integers
    // makes four.
    if (values != UINT64_MAX) ++values;
    if (values > kTomlMaxValues) return ConvertError::limit("TOML document contains more than 200000 values");
    switch (node.type()) {
      case toml::node_type::string: {
        const std::string& value = node.as_string()->get();
        // Checked before the row is built, so an oversized string is not copied first.
        if (value.size() > kTomlMaxString) return ConvertError::limit("TOML string exceeds 2097152 bytes");
        std::string row = path + " (string): ";
        append_shown_string(row, value);
        return add_row(std::move(row));
      }
      case toml::node_type::integer: return add_row(path + " (integer): " + std::to_string(node.as_integer()->get()));
      case toml::node_type::floating_point:
        if (floats != UINT64_MAX) ++floats;
        return add_row(path + " (float): " + toml_float_text(node.as_floating_point()->get()));
      case toml::node_type::boolean:
        return add_row(path + (node.as_boolean()->get() ? " (boolean): true" : " (boolean): false"));
      case toml::node_type::date: {
        std::string row = path + " (datetime): ";
        append_date(row, node.as_date()->get());
        return add_row(std::move(row));
      }
      case toml::node_type::time: {
        std::string row = path + " (datetime): ";
        append_time(row, node.as_time()->get());
        return add_row(std::move(row));
      }
      case toml::node_type::date_time: {
        const toml::date_time& dt = node.as_date_time()->get();
        std::string row = path + " (datetime): ";
        append_date(row, dt.date);
        row += 'T';
        append_time(row, dt.time);
        // A date-time without an offset is a local one and gets no suffix, which keeps it distinct
        // from one that ends in "Z".
        if (dt.offset) append_offset(row, *dt.offset);
        return add_row(std::move(row));
      }
      case toml::node_type::array: {
        const toml::array& array = *node.as_array();
        // A container with content has no row of its own and shows just through its children's
        // paths; an empty one needs this row or it would vanish from the output.
        if (array.empty()) return add_row(path + " (array): []");
        for (std::size_t i = 0; i < array.size(); ++i) {
          // Elements extend the path by a zero-based index, so the first element of P is P[0]. A
          // failure in any element ends the whole walk.
          LQ_TRY(walk(array[i], path + "[" + std::to_string(i) + "]", depth + 1));
        }
        return ok_status();
      }
      case toml::node_type::table: return walk_table(*node.as_table(), path, depth);
      default: return ok_status();
    }
  }

  Status walk_table(const toml::table& table, const std::string& path, std::size_t depth) {
    // An empty document reaches this with the root path and gives the single row "$ (table): {}".
    if (table.empty()) return add_row(path + " (table): {}");
    // toml++ keeps members in a map ordered by key bytes; they are shown in the file's order,
    // by where each value is defined (a table by its header or first dotted key).
    std::vector<std::pair<const toml::key*, const toml::node*>> members;
    members.reserve(table.size());
    for (const auto& [key, value] : table) members.emplace_back(&key, &value);
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
      const toml::source_position pa = a.second->source().begin;
      const toml::source_position pb = b.second->source().begin;
      return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
    });
    for (const auto& [key_ptr, value_ptr] : members) {
      const toml::key& key = *key_ptr;
      const toml::node& value = *value_ptr;
      if (key.str().size() > kTomlMaxString) return ConvertError::limit("TOML key exceeds 2097152 bytes");
      std::string child = member_path(path, key.str());
      if (child.size() > kTomlMaxPath) {
        if (truncated != UINT64_MAX) ++truncated;
        // The shortened path is also the base for everything below it, so a nested member can pass
        // the limit again and is then counted once more. Different members may end up with the
        // same displayed path.
        child.resize(utf8_prefix_length(child, kTomlMaxPath));
      }
      LQ_TRY(walk(value, child, depth + 1));
    }
    return ok_status();
  }
};

}  // namespace

// Reads the file under the input limit and leaves the rest to convert_toml_text, so text from a
// file and text from memory take the same steps.
ConvertResult convert_toml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, api_config::read_utf8_input(input_path, options, kTomlMaxInput,
                                                                          "TOML input", "TOML input must be UTF-8: "));
  return convert_toml_text(text, options, sink);
}

ConvertResult convert_toml_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  LQ_TRY(check_toml_lines(text));
  LQ_ASSIGN_OR_RETURN(const toml::table root, parse_toml_text(text));
  TomlWalk walk;
  // Has to come before the walk, whose row limit counts on this block being there.
  walk.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"TOML configuration", 1}});
  LQ_TRY(walk.walk(root, "$", 0));
  // The counters are final only after the walk. The finished list goes to the notice before
  // rendering and is also returned to the caller.
  Warnings warnings;
  if (walk.truncated != 0) {
    warnings.push_back(std::to_string(walk.truncated) + " TOML field path(s) were truncated to 4096 bytes for display");
  }
  if (walk.floats != 0) {
    warnings.push_back(std::to_string(walk.floats) +
                       " TOML float value(s) were normalized by numeric parsing; original spelling is not retained");
  }
  // This test follows parsing and walking, so a document that is invalid or over a limit reports
  // that error even when max_pages is zero.
  if (options.max_pages == 0) {
    return ConvertError::limit("TOML conversion requires at least one page; max_pages is zero");
  }
  FormatNotice notice(sink, std::string("toml"), std::string("TOML configuration"), LabelRule::WhenTitleEmpty,
                      std::nullopt, warnings);
  // The blocks are moved out, so the walk must not be used for rows after this.
  LQ_TRY(render_document_blocks(std::move(walk.blocks), notice, options));
  return warnings;
}

}  // namespace lq
