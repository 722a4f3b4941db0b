// The "lcov" format: LCOV coverage tracefiles, summarised per source-file section (lines,
// functions and branches covered and missed, line coverage) with the totals. Paths are shown
// as base names; function names and line and branch records are never shown.
#include "json_data/json_data.hpp"

#include <charconv>
#include <string>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;

// Input is capped at 67108864 bytes (64 MiB); the caller's max_input_bytes can lower this cap but
// not raise it.
constexpr std::uint64_t kLcovMaxInput = 67108864;
// The error texts in convert_lcov_text spell out the line, line-length and file limits as literal
// numbers, so a change here needs the same change there.
constexpr std::size_t kLcovMaxLines = 500000;
constexpr std::size_t kLcovMaxLineBytes = 1048576;
constexpr std::size_t kLcovMaxFiles = 200000;
constexpr std::size_t kLcovNameCut = 524288;

constexpr json_data::PageStamp kLcovStamp{
    "lcov", "LCOV coverage",
    "LCOV tracefile coverage counters are rendered as inert file summaries; source paths and execution payloads "
    "are omitted"};

// One SF: section. The first six counters hold totals declared by the tracefile; the others are
// tallies of its detail lines, which close_record uses where a declared total is zero. The same
// type also carries the grand totals.
struct LcovRecord {
  std::string name;
  std::uint64_t fnf = 0, fnh = 0, lf = 0, lh = 0, brf = 0, brh = 0;
  std::uint64_t da_seen = 0, da_hit = 0, brda_seen = 0, brda_taken = 0;
  std::uint64_t fn_seen = 0, fnda_hit = 0;
};

// An unsigned 64-bit decimal: an optional "+", then digits only, no overflow.
std::optional<std::uint64_t> read_lcov_u64(std::string_view text) {
  // std::from_chars takes no leading plus sign, so one is dropped here; a second one then fails
  // the digit check.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow ends here: 18446744073709551616 is all digits but one above the 64-bit maximum, so it
  // yields nothing instead of a wrapped value.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A bad value does not stop the conversion: it counts as 0 and raises `malformed`, which later
// becomes a warning. "LF:abc" therefore leaves lf at 0, and close_record may still fill it from
// the DA: lines.
std::uint64_t parse_lcov_counter(std::string_view text, std::uint64_t& malformed) {
  if (const auto v = read_lcov_u64(trim_unicode_white_space(text))) return *v;
  bump(malformed);
  return 0;
}

// Text that is no number gives the same answer as zero and is not counted as malformed, which
// suits the "-" that BRDA: lines carry for branches never evaluated.
bool is_positive_count(std::string_view text) {
  const auto v = read_lcov_u64(text);
  return v && *v > 0;
}

// The comma-separated field `index` (from 0) of `text`, or nothing when it has fewer.
std::optional<std::string_view> lcov_field(std::string_view text, std::size_t index) {
  // Each pass drops one field and its comma: for "12,3,abc" and index 1, "3,abc" remains and "3"
  // is returned.
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    text.remove_prefix(comma + 1);
  }
  // With no comma left, find gives npos and substr runs to the end, so the last field needs no
  // special case.
  return text.substr(0, text.find(','));
}

// Both separators are cut on any platform, since a tracefile may come from another system:
// "/src/a.cpp" gives "a.cpp". A path that ends in a separator has no base name and gets the
// placeholder.
std::string lcov_base_name(std::string_view path) {
  path = trim_unicode_white_space(path);
  const std::size_t cut = path.find_last_of("/\\");
  const std::string_view base = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (base.empty()) return "(unnamed file)";
  return truncate_text_bytes(base, kLcovNameCut);
}

// Must run once the section's lines are all read, as a total may follow its detail lines. Found
// and hit are replaced together so that both come from the same source: three DA: lines, two with
// positive counts, and no LF: give lf 3 and lh 2.
void close_record(LcovRecord& r) {
  if (r.lf == 0 && r.da_seen != 0) {
    r.lf = r.da_seen;
    r.lh = r.da_hit;
  }
  if (r.brf == 0 && r.brda_seen != 0) {
    r.brf = r.brda_seen;
    r.brh = r.brda_taken;
  }
  // lcov 1.16 over gcc 12's gcov writes FN: and FNDA: records but no FNF:/FNH: totals; the
  // functions are counted from the records like the lines and branches.
  if (r.fnf == 0 && r.fn_seen != 0) {
    r.fnf = r.fn_seen;
    r.fnh = r.fnda_hit;
  }
}

std::string covered_missed(std::uint64_t hit, std::uint64_t found) {
  // With 7 hit of 10 found this prints "7/3". A hit count above the found count prints 0 missed,
  // because the unsigned subtraction would wrap to a huge number.
  return std::to_string(hit) + "/" + std::to_string(hit > found ? 0 : found - hit);
}

std::string line_coverage(std::uint64_t hit, std::uint64_t found) {
  // A dash stands for "nothing to cover" and avoids a division by zero; 7 of 8 gives "87.5%".
  if (found == 0) return std::string(json_data::kEmDash);
  const double percent = static_cast<double>(hit) / static_cast<double>(found) * 100.0;
  // A finite double in fixed notation has at most 309 digits before the point, so the buffer holds
  // any result and r.ec is not consulted.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr) + "%";
}

// Sets a counter of the open record from a "TAG:value" line; false when the tag is none of
// the six totals.
bool set_total(LcovRecord& r, std::string_view line, std::uint64_t& malformed) {
  struct Total {
    std::string_view tag;
    std::uint64_t LcovRecord::*field;
  };
  static constexpr Total kTotals[] = {{"FNF:", &LcovRecord::fnf}, {"FNH:", &LcovRecord::fnh},
                                      {"LF:", &LcovRecord::lf},   {"LH:", &LcovRecord::lh},
                                      {"BRF:", &LcovRecord::brf}, {"BRH:", &LcovRecord::brh}};
  for (const Total& t : kTotals) {
    if (line.starts_with(t.tag)) {
      // A repeated total overwrites the earlier one. The return value only says that the tag
      // matched, so a malformed number still ends the handling of the line.
      r.*t.field = parse_lcov_counter(line.substr(t.tag.size()), malformed);
      return true;
    }
  }
  return false;
}

// Whether the line is one of the tracefile's records (a key and a colon, or end_of_record).
bool is_lcov_record_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line == "end_of_record") return true;
  // The colon is part of each key, so "FN:" does not match an "FNDA:" line.
  static constexpr std::string_view kKeys[] = {"TN:", "SF:",   "FN:",  "FNDA:", "FNF:", "FNH:", "FNL:", "FNA:",
                                               "DA:", "BRDA:", "BRF:", "BRH:",  "LF:",  "LH:",  "VER:"};
  for (std::string_view key : kKeys) {
    if (line.starts_with(key)) return true;
  }
  return false;
}

// A head that starts a tracefile but ends before the first DA: line: geninfo writes every
// function of a source file (FN:, FNDA: with long mangled names) before its line records,
// so the head of a real C++ tracefile often holds only TN:, SF: and FN* lines. It must open
// with TN: or SF:, hold an SF: line, and every complete line must be a record.
bool is_lcov_record_head(std::string_view text) {
  if (!text.starts_with("TN:") && !text.starts_with("SF:")) return false;
  bool source = false;
  std::size_t complete = 0;
  while (true) {
    const std::size_t end = text.find('\n');
    // Text after the last newline is ignored, as the head may stop in the middle of a record.
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(0, end);
    if (!is_lcov_record_line(line)) return false;
    source = source || line.starts_with("SF:");
    ++complete;
    text.remove_prefix(end + 1);
  }
  // "TN:", "SF:/a.cpp" and "FN:3,f", each with its newline, are just enough: three complete lines,
  // one of them a source.
  return source && complete >= 3;
}

}  // namespace

bool sniff_lcov(HeadBytes head) {
  const std::string text = head_text(head);
  return (contains(text, "SF:") && contains(text, "DA:") && contains(text, "end_of_record")) ||
         is_lcov_record_head(text);
}

ConvertResult convert_lcov(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kLcovMaxInput), "LCOV tracefile input"));
  // The view borrows from `bytes`, which stays alive until this call returns.
  return convert_lcov_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options, sink);
}

ConvertResult convert_lcov_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("LCOV tracefile must be UTF-8: " + *fault);
  }
  std::vector<LcovRecord> records;
  // Empty between sections; counter lines met before the first SF: or after end_of_record then
  // fall through the chain and are dropped.
  std::optional<LcovRecord> open;
  std::uint64_t tests = 0, malformed = 0;
  std::size_t line_count = 0;
  // Does nothing when no section is open, so it can be called at SF:, at end_of_record and at the
  // end of the text without storing a section twice.
  auto close = [&] {
    if (!open) return;
    close_record(*open);
    records.push_back(std::move(*open));
    open.reset();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find('\n', at);
    const std::size_t end = next == std::string_view::npos ? text.size() : next;
    std::string_view line = text.substr(at, end - at);
    at = next == std::string_view::npos ? text.size() : next + 1;
    // The carriage return goes before the length check, so CRLF line ends do not count towards the
    // limit.
    if (next != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (++line_count > kLcovMaxLines) return ConvertError::limit("LCOV tracefile exceeds 500000 lines");
    if (line.size() > kLcovMaxLineBytes) {
      return ConvertError::limit("LCOV tracefile line " + std::to_string(line_count) + " exceeds 1048576 bytes");
    }
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#') continue;
    if (t.starts_with("TN:")) {
      // Only a TN: line with a name counts, and a name that recurs counts again.
      if (!trim_unicode_white_space(t.substr(3)).empty()) bump(tests);
    } else if (t.starts_with("SF:")) {
      // Closing first keeps a section that lacks its end_of_record and includes it in the limit
      // check: the 200001st SF: line fails.
      close();
      if (records.size() >= kLcovMaxFiles) return ConvertError::limit("LCOV files exceed 200000");
      open.emplace();
      open->name = lcov_base_name(t.substr(3));
    } else if (t == "end_of_record") {
      close();
    } else if (open) {
      if (set_total(*open, t, malformed)) continue;
      if (t.starts_with("DA:")) {
        bump(open->da_seen);
        // After the tag, "DA:12,3" leaves "12,3", and field 1 is the execution count. A further
        // field, such as a checksum, is ignored.
        const auto count = lcov_field(t.substr(3), 1);
        if (count && is_positive_count(*count)) bump(open->da_hit);
      } else if (t.starts_with("FN:")) {
        bump(open->fn_seen);
      } else if (t.starts_with("FNDA:")) {
        // In FNDA: the count comes before the function name, hence field 0.
        const auto count = lcov_field(t.substr(5), 0);
        if (count && is_positive_count(*count)) bump(open->fnda_hit);
      } else if (t.starts_with("BRDA:")) {
        bump(open->brda_seen);
        // "BRDA:10,0,1,-" has "-" in field 3: the branch counts as seen but not as taken.
        const auto taken = lcov_field(t.substr(5), 3);
        if (taken && is_positive_count(trim_unicode_white_space(*taken))) bump(open->brda_taken);
      }
    }
  }
  // Stores a last section that the text ends without closing.
  close();
  if (records.empty()) return ConvertError::invalid("LCOV tracefile contains no SF/end_of_record file sections");
  LcovRecord total;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(records.size());
  // The sums use the records after close_record, so totals derived from detail lines are included.
  for (const LcovRecord& r : records) {
    bump(total.lf, r.lf);
    bump(total.lh, r.lh);
    bump(total.fnf, r.fnf);
    bump(total.fnh, r.fnh);
    bump(total.brf, r.brf);
    bump(total.brh, r.brh);
    rows.push_back({r.name, covered_missed(r.lh, r.lf), covered_missed(r.fnh, r.fnf), covered_missed(r.brh, r.brf),
                    line_coverage(r.lh, r.lf)});
  }
  Warnings warnings = {
      "LCOV absolute/source paths are reduced to basenames; function names, line execution records, branch "
      "details, comments and runtime payloads are omitted; no tests or external resources are executed",
      "LCOV counters are summarized without evaluating thresholds or merging tracefiles"};
  if (malformed != 0) {
    warnings.push_back(std::to_string(malformed) + " malformed LCOV counter value(s) were treated as zero");
  }
  // The overall percentage comes from the summed lines and is not a mean of the files: 1 of 1 and
  // 0 of 9 give 10.0%.
  const std::vector<std::string> lines = {"Files: " + std::to_string(records.size()),
                                          "Test names: " + std::to_string(tests),
                                          "Lines covered/missed: " + covered_missed(total.lh, total.lf),
                                          "Functions covered/missed: " + covered_missed(total.fnh, total.fnf),
                                          "Branches covered/missed: " + covered_missed(total.brh, total.brf),
                                          "Line coverage: " + line_coverage(total.lh, total.lf)};
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "LCOV coverage", lines, {"File", "Lines C/M", "Funcs C/M", "Br C/M", "Line%"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kLcovStamp, std::move(warnings), sink, options);
}

}  // namespace lq
