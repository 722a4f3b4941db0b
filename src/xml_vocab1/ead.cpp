// The "ead" format: its content sniffer and its converter entry, a finding aid's title,
// repository and counts and one row per archival component in document order. Identifiers,
// URLs and digital-object paths are never shown or followed.
#include "xml_vocab1/xml_vocab1.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

bool sniff_ead(std::span<const std::uint8_t> head) {
  return root_is(head, "ead") && contains_any(folded_head(head), {"<archdesc", "<eadheader", "<c01"});
}

namespace ead_summary {
namespace {

constexpr std::size_t kMaxRows = 200000;

struct EadContext {
  std::string title;
  std::string repository;
  std::uint64_t components = 0;
  std::uint64_t unit_dates = 0;
  std::vector<std::vector<std::string>> rows;
};

// A component is named "c" or "c" and exactly two ASCII digits, lower-case c only.
bool is_component(std::string_view name) {
  if (name == "c") return true;
  return name.size() == 3 && name[0] == 'c' && is_ascii_digit(name[1]) && is_ascii_digit(name[2]);
}

// The own text of the first child of that name, trimmed; a text holding a link becomes a
// marker, a long one is cut to 512 bytes.
std::string ead_child_value(const xml::XmlElement& parent, std::string_view name) {
  const xml::XmlElement* child = xml_kit::first_child(parent, name);
  if (child == nullptr) return {};
  const std::string_view text = trim_unicode_white_space(child->text);
  if (xml_kit::holds_url(text)) return "[URL omitted]";
  return truncate_text_512(text);
}

// The descendants named archdesc (ASCII case folded), in pre-order.
std::vector<const xml::XmlElement*> collect_archdesc(const xml::XmlElement& element) {
  return xml_kit::find_named_descendants(element, "archdesc");
}

// Rows for the components below `element`, in document order: a component's row comes
// before the rows of the components inside it, and non-component elements pass their depth
// on unchanged. The walk keeps its own stack, so the tree's depth does not matter.
Status walk_ead_components(const xml::XmlElement& element, std::uint64_t depth, EadContext& context) {
  struct Frame {
    const xml::XmlElement* element;
    std::uint64_t depth;
    std::size_t next;
  };
  std::vector<Frame> stack{{&element, depth, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.element->children.size()) {
      stack.pop_back();
      continue;
    }
    const xml::XmlElement& child = frame.element->children[frame.next++];
    const std::uint64_t at = frame.depth;
    if (!is_component(child.name)) {
      stack.push_back({&child, at, 0});
      continue;
    }
    xml_kit::bump(context.components);
    const std::optional<std::string_view> level_attr = xml::element_attr(child, "level");
    const std::string level(level_attr ? *level_attr : std::string_view(child.name));
    std::string title;
    std::string date;
    if (const xml::XmlElement* did = xml_kit::first_child(child, "did")) {
      title = ead_child_value(*did, "unittitle");
      date = ead_child_value(*did, "unitdate");
    }
    if (date.empty()) date = std::string(xml_kit::kDash);
    if (context.rows.size() >= kMaxRows) {
      return ConvertError::limit("EAD rendered rows exceed " + std::to_string(kMaxRows));
    }
    context.rows.push_back(
        {"component", std::to_string(at + 1), truncate_text_512(title), truncate_text_512(level + " " + date)});
    stack.push_back({&child, at + 1, 0});
  }
  return {};
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "ead", "EAD XML root must be <ead>"));
  EadContext context;
  const std::vector<const xml::XmlElement*> archdescs = collect_archdesc(root);
  if (!archdescs.empty()) {
    const xml::XmlElement& archdesc = *archdescs.front();
    if (const xml::XmlElement* did = xml_kit::first_child(archdesc, "did")) {
      context.title = ead_child_value(*did, "unittitle");
      context.repository = ead_child_value(*did, "repository");
      context.unit_dates = count_named_descendants(*did, "unitdate");
    }
    LQ_TRY(walk_ead_components(archdesc, 0, context));
  }
  std::uint64_t notes = count_named_descendants(root, "note");
  xml_kit::bump(notes, count_named_descendants(root, "scopecontent"));
  std::uint64_t objects = count_named_descendants(root, "dao");
  xml_kit::bump(objects, count_named_descendants(root, "daogrp"));
  if (context.components == 0 && context.title.empty()) {
    return ConvertError::invalid("EAD document contains no archival description or components");
  }
  const auto shown = [](const std::string& text) { return text.empty() ? std::string(xml_kit::kDash) : text; };
  const std::string paragraph =
      "Title: " + shown(context.title) + "\nRepository: " + shown(context.repository) +
      "\nComponents: " + std::to_string(context.components) + "\nUnit dates: " + std::to_string(context.unit_dates) +
      "\nNotes/scope: " + std::to_string(notes) + "\nDigital objects: " + std::to_string(objects);
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("EAD archival finding aid", paragraph, {"Kind", "Level", "Title", "Detail"},
                                           std::move(context.rows));
  pages.notices = {
      "EAD finding-aid titles, dates, levels and component counts are shown; identifiers, URLs, digital-object "
      "paths and descriptive payloads are omitted or redacted",
      "EAD XML traversal and rendered rows are bounded; external entities, XInclude, images, scripts and linked "
      "archival resources are never opened"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "ead",
    .kind_label = "EAD archival finding aid",
    .description =
        "EAD finding-aid structure is rendered inertly; digital-object URLs, identifiers and external resources "
        "are not resolved",
    .input_label = "EAD input",
    .xml_label = "EAD",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace ead_summary

const xml_kit::XmlSummaryReader& ead_reader() { return ead_summary::kReader; }

ConvertResult convert_ead(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(ead_summary::kReader, input_path, options, sink);
}

}  // namespace lq
