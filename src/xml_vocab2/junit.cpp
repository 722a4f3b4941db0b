// The "junit" format: its content sniffer and its converter entry, a JUnit-style test report
// as run totals and one row per test suite. Failure messages, stack traces, captured output,
// properties and attachments never reach a page, and nothing the report names is run or opened.
#include "xml_vocab2/xml_vocab2.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {

bool sniff_junit(std::span<const std::uint8_t> head) {
  const std::optional<vocab_sniff::FirstElement> first =
      vocab_sniff::first_element(head, {.resolve_namespaces = false, .doctype_ends = true});
  if (!first) return false;
  const std::string_view local = xml::local_name(first->name);
  return local == "testsuites" || local == "testsuite";
}

namespace junit_summary {
namespace {

constexpr std::size_t kMaxSuites = 100000;
constexpr std::size_t kCellCut = 524288;

struct SuiteCounts {
  std::uint64_t tests = 0;
  std::uint64_t passed = 0;
  std::uint64_t failures = 0;
  std::uint64_t errors = 0;
  std::uint64_t skipped = 0;
};

// One collected suite and the index of the nearest suite above it (none for a top suite).
struct SuiteEntry {
  const xml::XmlElement* element = nullptr;
  std::optional<std::size_t> parent;
};

// The test suites of the subtree in pre-order (the element itself included), by an explicit
// stack; the 100001st fails.
Status collect_junit_suites(const xml::XmlElement& element, std::vector<SuiteEntry>& suites) {
  std::vector<std::pair<const xml::XmlElement*, std::optional<std::size_t>>> stack{{&element, std::nullopt}};
  while (!stack.empty()) {
    auto [current, parent] = stack.back();
    stack.pop_back();
    if (current->name == "testsuite") {
      if (suites.size() >= kMaxSuites) return ConvertError::limit("JUnit suites exceed 100000");
      suites.push_back({current, parent});
      parent = suites.size() - 1;
    }
    for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
      stack.emplace_back(&*child, parent);
    }
  }
  return {};
}

// A decimal floating-point number with an optional sign and nothing around it; nothing when
// the text is not one.
std::optional<double> read_time(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t minus_floor(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

bool has_child(const xml::XmlElement& element, std::string_view name) {
  for (const xml::XmlElement& child : element.children) {
    if (child.name == name) return true;
  }
  return false;
}

void add_counts(SuiteCounts& into, const SuiteCounts& counts) {
  xml_kit::bump(into.tests, counts.tests);
  xml_kit::bump(into.passed, counts.passed);
  xml_kit::bump(into.failures, counts.failures);
  xml_kit::bump(into.errors, counts.errors);
  xml_kit::bump(into.skipped, counts.skipped);
}

// The suite's own counts: from its direct test cases when it has any; else from its count
// attributes, unless suites sit below it, whose counts those attributes already include
// (they are then taken from the suites below, never twice).
SuiteCounts own_counts(const xml::XmlElement& suite, bool has_child_suites) {
  SuiteCounts counts;
  bool has_cases = false;
  for (const xml::XmlElement& child : suite.children) {
    if (child.name != "testcase") continue;
    has_cases = true;
    xml_kit::bump(counts.tests);
    if (has_child(child, "failure")) {
      xml_kit::bump(counts.failures);
    } else if (has_child(child, "error")) {
      xml_kit::bump(counts.errors);
    } else if (has_child(child, "skipped")) {
      xml_kit::bump(counts.skipped);
    } else {
      xml_kit::bump(counts.passed);
    }
  }
  if (!has_cases && !has_child_suites) {
    counts.tests = xml_kit::read_count(xml::element_attr(suite, "tests"));
    counts.failures = xml_kit::read_count(xml::element_attr(suite, "failures"));
    counts.errors = xml_kit::read_count(xml::element_attr(suite, "errors"));
    counts.skipped = xml_kit::read_count(xml::element_attr(suite, "skipped"));
    counts.passed = minus_floor(minus_floor(minus_floor(counts.tests, counts.failures), counts.errors), counts.skipped);
  }
  return counts;
}

std::string three_decimals(double seconds) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  if (error != std::errc()) return "0.000";
  return std::string(buffer, end);
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  if (root.name != "testsuite" && root.name != "testsuites") {
    return ConvertError::invalid("JUnit XML root must be testsuite or testsuites");
  }
  std::vector<SuiteEntry> suites;
  LQ_TRY(collect_junit_suites(root, suites));
  if (suites.empty()) return ConvertError::invalid("JUnit XML contains no testsuite elements");

  std::vector<bool> has_child_suites(suites.size(), false);
  for (const SuiteEntry& entry : suites) {
    if (entry.parent) has_child_suites[*entry.parent] = true;
  }
  // Totals add each suite's own counts once; a suite's row shows its own counts together
  // with those of the suites below it (children follow their parent, so a backward pass
  // folds each into its parent after its own children were folded into it).
  std::vector<SuiteCounts> shown(suites.size());
  SuiteCounts totals;
  for (std::size_t i = 0; i < suites.size(); ++i) {
    shown[i] = own_counts(*suites[i].element, has_child_suites[i]);
    add_counts(totals, shown[i]);
  }
  for (std::size_t i = suites.size(); i-- > 0;) {
    if (suites[i].parent) add_counts(shown[*suites[i].parent], shown[i]);
  }
  double total_time = 0;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(suites.size());
  for (std::size_t i = 0; i < suites.size(); ++i) {
    const xml::XmlElement& suite = *suites[i].element;
    const SuiteCounts& counts = shown[i];
    const std::optional<std::string_view> time = xml::element_attr(suite, "time");
    // The time of a suite with suites below it covers theirs, so only the times of suites
    // without child suites are summed.
    if (time && !has_child_suites[i]) {
      const std::optional<double> seconds = read_time(*time);
      if (seconds && std::isfinite(*seconds) && *seconds >= 0) total_time += *seconds;
    }
    const std::optional<std::string_view> name = xml::element_attr(suite, "name");
    rows.push_back({name && !name->empty() ? truncate_text_bytes(*name, kCellCut) : std::string("(unnamed suite)"),
                    std::to_string(counts.tests), std::to_string(counts.passed), std::to_string(counts.failures),
                    std::to_string(counts.errors) + " / " + std::to_string(counts.skipped),
                    time ? truncate_text_bytes(*time, kCellCut) : std::string(xml_kit::kDash)});
  }

  std::string summary = "Suites: " + std::to_string(suites.size());
  summary += "\nTests: " + std::to_string(totals.tests);
  summary += "\nPassed: " + std::to_string(totals.passed);
  summary += "\nFailures: " + std::to_string(totals.failures);
  summary += "\nErrors: " + std::to_string(totals.errors);
  summary += "\nSkipped: " + std::to_string(totals.skipped);
  summary += "\nTime: " + three_decimals(total_time) + "s";

  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("JUnit test report", std::move(summary),
                                           {"Suite", "Tests", "Pass", "Fail", "Error / skip", "Time"}, std::move(rows));
  pages.notices = {
      "JUnit testcase failure/error details, stdout/stderr, properties, system output and attachment payloads are "
      "omitted; tests, actions and external resources are never executed or fetched",
      "JUnit XML is treated as a de-facto report format; producer-specific attributes and aggregate values are "
      "summarized conservatively"};
  if (totals.failures != 0 || totals.errors != 0) {
    pages.notices.push_back(std::to_string(totals.failures) + " failing and " + std::to_string(totals.errors) +
                            " error testcase(s) are summarized without their log payloads");
  }
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "junit",
    .kind_label = "JUnit test report",
    .description =
        "JUnit-compatible test suites are rendered as inert result metadata; test execution and log payloads are "
        "not accessed",
    .input_label = "JUnit XML input",
    .xml_label = "JUnit",
    .input_cap = 16777216,
    .limits = {500000, 300000, 80, 2097152},
    .fixed_events = true,
    .build = build,
};

}  // namespace junit_summary

const xml_kit::XmlSummaryReader& junit_reader() { return junit_summary::kReader; }

ConvertResult convert_junit(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(junit_summary::kReader, input_path, options, sink);
}

}  // namespace lq
