// The "coverage" format: its content sniffer and its converter entry, JaCoCo and Cobertura
// coverage reports as one row per package and report totals. Source paths, class and method
// details and session data never reach a page. The external document type declaration both
// producers write is passed over (never fetched); one with an internal subset is refused.
#include "xml_vocab3/xml_vocab3.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {

bool sniff_coverage(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = false, .doctype_ends = false});
  if (!first) return false;
  const std::string_view local = xml::local_name(first->name);
  if (local != "coverage" && local != "report") return false;
  return head.size() >= 8 && contains(head_view(head), "<package");
}

namespace coverage_summary {
namespace {

constexpr std::size_t kMaxPackages = 100000;
constexpr std::size_t kCellCut = 524288;

struct Pair {
  std::uint64_t covered = 0;
  std::uint64_t missed = 0;
};

struct PackageCounts {
  Pair lines;
  Pair branches;
  Pair methods;
};

Status collect_coverage_packages(const xml::XmlElement& element, std::vector<const xml::XmlElement*>& packages) {
  std::vector<const xml::XmlElement*> stack{&element};
  while (!stack.empty()) {
    const xml::XmlElement* current = stack.back();
    stack.pop_back();
    if (current->name == "package") {
      if (packages.size() >= kMaxPackages) return ConvertError::limit("coverage packages exceed 100000");
      packages.push_back(current);
    }
    for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
      stack.push_back(&*child);
    }
  }
  return {};
}

// The elements of the subtree (the element itself included) named exactly `name`.
std::uint64_t count_exact(const xml::XmlElement& element, std::string_view name) {
  std::uint64_t count = 0;
  std::vector<const xml::XmlElement*> stack{&element};
  while (!stack.empty()) {
    const xml::XmlElement* current = stack.back();
    stack.pop_back();
    if (current->name == name) xml_kit::bump(count);
    for (const xml::XmlElement& child : current->children) stack.push_back(&child);
  }
  return count;
}

// A rate as thousandths of the package; nothing when the text is not a finite number of at
// least 0.
std::optional<Pair> read_rate(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = *value;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  double rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(rate) || rate < 0) return std::nullopt;
  const double thousandths = std::round(rate * 1000.0);
  Pair pair;
  pair.covered = thousandths >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(thousandths);
  pair.missed = pair.covered > 1000 ? 0 : 1000 - pair.covered;
  return pair;
}

void add_pair(Pair& into, const Pair& pair) {
  xml_kit::bump(into.covered, pair.covered);
  xml_kit::bump(into.missed, pair.missed);
}

// The branch figures of a Cobertura condition-coverage text such as "50% (1/2)": covered is
// the first number in the parentheses, missed the rest of the second.
std::optional<Pair> read_condition_coverage(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t slash = text.find('/', open == std::string_view::npos ? 0 : open);
  const std::size_t close = text.find(')', slash == std::string_view::npos ? 0 : slash);
  if (open == std::string_view::npos || slash == std::string_view::npos || close == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view covered_text = text.substr(open + 1, slash - open - 1);
  const std::string_view total_text = text.substr(slash + 1, close - slash - 1);
  if (covered_text.empty() || total_text.empty()) return std::nullopt;
  const std::uint64_t covered = xml_kit::read_count(covered_text);
  const std::uint64_t total = xml_kit::read_count(total_text);
  return Pair{covered, total > covered ? total - covered : 0};
}

// Cobertura line counts: the line elements of each class's own lines list (a method's
// lines repeat its class's), a line with hits above 0 being covered; branches from the
// condition-coverage of branch lines. Nothing when no class of the package has a lines list
// (an empty list, as an empty module gets, is a real count of 0).
std::optional<PackageCounts> count_cobertura_lines(const xml::XmlElement& package) {
  PackageCounts counts;
  bool any = false;
  std::vector<const xml::XmlElement*> stack{&package};
  while (!stack.empty()) {
    const xml::XmlElement* current = stack.back();
    stack.pop_back();
    if (current->name == "class") {
      for (const xml::XmlElement* lines : xml::children_named(*current, "lines")) {
        any = true;
        for (const xml::XmlElement* line : xml::children_named(*lines, "line")) {
          if (xml_kit::read_count(xml::element_attr(*line, "hits")) > 0) {
            xml_kit::bump(counts.lines.covered);
          } else {
            xml_kit::bump(counts.lines.missed);
          }
          const std::optional<std::string_view> condition = xml::element_attr(*line, "condition-coverage");
          if (condition) {
            if (const std::optional<Pair> branches = read_condition_coverage(*condition)) {
              add_pair(counts.branches, *branches);
            }
          }
        }
      }
      continue;  // classes do not nest
    }
    for (const xml::XmlElement& child : current->children) {
      if (child.name != "package") stack.push_back(&child);  // a package inside is its own row
    }
  }
  if (!any) return std::nullopt;
  return counts;
}

PackageCounts count_package(const xml::XmlElement& package) {
  PackageCounts counts;
  bool has_counter = false;
  for (const xml::XmlElement& child : package.children) {
    if (child.name != "counter") continue;
    has_counter = true;
    const std::optional<std::string_view> type = xml::element_attr(child, "type");
    if (!type || type->empty()) continue;
    const Pair pair{xml_kit::read_count(xml::element_attr(child, "covered")),
                    xml_kit::read_count(xml::element_attr(child, "missed"))};
    const std::string kind = ascii_upper(*type);
    if (kind == "LINE") {
      counts.lines = pair;
    } else if (kind == "BRANCH") {
      counts.branches = pair;
    } else if (kind == "METHOD" || kind == "FUNCTION") {
      counts.methods = pair;
    }
  }
  if (has_counter) return counts;
  // A Cobertura package: real line counts where its classes list their lines, the rates
  // (thousandths of the package) only where they do not.
  if (const std::optional<PackageCounts> lines = count_cobertura_lines(package)) return *lines;
  if (const std::optional<Pair> rate = read_rate(xml::element_attr(package, "line-rate"))) counts.lines = *rate;
  if (const std::optional<Pair> rate = read_rate(xml::element_attr(package, "branch-rate"))) counts.branches = *rate;
  return counts;
}

std::string pair_text(const Pair& pair) { return std::to_string(pair.covered) + "/" + std::to_string(pair.missed); }

std::string percent_text(const Pair& lines) {
  const long double total = static_cast<long double>(lines.covered) + static_cast<long double>(lines.missed);
  if (total == 0) return std::string(xml_kit::kDash);
  const double percent = static_cast<double>(static_cast<long double>(lines.covered) / total * 100.0L);
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 1);
  if (error != std::errc()) return std::string(xml_kit::kDash);
  return std::string(buffer, end) + "%";
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name != "report" && root.name != "coverage") {
    return ConvertError::invalid("coverage XML root must be report (JaCoCo) or coverage (Cobertura)");
  }
  std::vector<const xml::XmlElement*> packages;
  LQ_TRY(collect_coverage_packages(root, packages));
  if (packages.empty()) return ConvertError::invalid("coverage XML contains no package elements");
  PackageCounts totals;
  std::uint64_t classes = 0;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(packages.size());
  for (const xml::XmlElement* package : packages) {
    const std::uint64_t class_count = count_exact(*package, "class");
    xml_kit::bump(classes, class_count);
    const PackageCounts counts = count_package(*package);
    add_pair(totals.lines, counts.lines);
    add_pair(totals.branches, counts.branches);
    add_pair(totals.methods, counts.methods);
    const std::optional<std::string_view> name = xml::element_attr(*package, "name");
    rows.push_back({name && !name->empty() ? truncate_text_bytes(*name, kCellCut) : std::string("(unnamed package)"),
                    std::to_string(class_count), pair_text(counts.lines), pair_text(counts.branches),
                    pair_text(counts.methods), percent_text(counts.lines)});
  }
  const std::optional<std::string_view> report_name = xml::element_attr(root, "name");
  const std::string shown_name =
      report_name ? truncate_text_bytes(*report_name, kCellCut) : std::string(xml_kit::kDash);
  const std::string summary =
      "Name: " + shown_name + "\nPackages: " + std::to_string(packages.size()) +
      "\nClasses: " + std::to_string(classes) + "\nLines covered/missed: " + pair_text(totals.lines) +
      "\nBranches covered/missed: " + pair_text(totals.branches) +
      "\nMethods covered/missed: " + pair_text(totals.methods) + "\nLine coverage: " + percent_text(totals.lines);
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document(
      "Coverage report", summary, {"Package", "Cls", "Line C/M", "Br C/M", "Meth C/M", "Line%"}, std::move(rows));
  pages.notices = {
      "Coverage source paths, class/method details, session information, execution logs, XML properties and "
      "attachments are omitted; tests and external resources are never executed or fetched",
      "JaCoCo/Cobertura producer-specific counters are summarized conservatively; no coverage threshold or quality "
      "gate is evaluated"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "coverage",
    .kind_label = "Coverage report",
    .description =
        "JaCoCo/Cobertura coverage counters are rendered as inert package summaries; source paths and "
        "execution payloads are omitted",
    .input_label = "coverage XML input",
    .xml_label = "coverage",
    .input_cap = 33554432,
    .limits = {500000, 300000, 80, 2097152},
    .fixed_events = true,
    .build = build,
};

}  // namespace coverage_summary

const xml_kit::XmlSummaryReader& coverage_reader() { return coverage_summary::kReader; }

ConvertResult convert_coverage(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(coverage_summary::kReader, input_path, options, sink);
}

}  // namespace lq
