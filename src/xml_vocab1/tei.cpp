// The "tei" format: its content sniffer and its converter entry, a TEI P5 text summarised by
// its title, authors and date and an outline of its divisions, headings, paragraphs, notes,
// lists, figures and tables. Targets, facsimiles, graphics and included files are never read.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <initializer_list>
#include "base/text_utf8.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::root_is;

constexpr std::string_view kTeiNs = "http://www.tei-c.org/ns/1.0";

}  // namespace

// Both spellings of the root are tried, and each must come with the TEI namespace, so a root that
// merely has the name is not claimed.
bool sniff_tei(std::span<const std::uint8_t> head) {
  return root_is(head, "TEI", kTeiNs) || root_is(head, "tei", kTeiNs);
}

namespace tei_summary {
namespace {

using xml_kit::kDash;

// Going past this bound is an error that ends the conversion.
constexpr std::size_t kTeiMaxRows = 200000;
// Authors past this bound are dropped without an error, unlike rows.
constexpr std::size_t kTeiMaxAuthors = 1000;
// Past this length further pieces cannot change the first 512 bytes of an element text.
constexpr std::size_t kTeiTextEnough = 600;

// Gathers the result of two passes: read_tei_header fills the title, authors and date,
// walk_tei_text fills the rows and counters. Then build turns it into a page.
struct TeiSummary {
  std::string title;
  std::vector<std::string> authors;
  std::string date;
  // Each row has four cells, in the order of the Kind, Depth, Text and N columns named in build.
  std::vector<std::vector<std::string>> rows;
  std::uint64_t divisions = 0, headings = 0, paragraphs = 0, notes = 0, lists = 0, figures = 0, tables = 0;
};

// Cuts the end only and keeps leading white space. The new length runs from the start of the text
// to the end of the trimmed view: "  ab " has its view at offset 2 with size 2 and is resized to
// 4. An empty view is handled apart, since its pointer need not lie in the text.
void trim_end(std::string& text) {
  const std::string_view kept = trim_unicode_white_space(text);
  text.resize(kept.empty() ? 0 : static_cast<std::size_t>(kept.data() + kept.size() - text.data()));
}

// The element's trimmed own text followed by its children's texts, a closing punctuation
// mark moving behind the text that follows it ("See ." and "this" make "See this.").
std::string tei_element_text(const xml::XmlElement& element) {
  std::string text(trim_unicode_white_space(element.text));
  for (const xml::XmlElement& child : element.children) {
    // Tested before each child, so the text may pass the bound by one piece; the cut at the end
    // brings it down.
    if (text.size() > kTeiTextEnough) break;
    const std::string piece = tei_element_text(child);
    // Skipping empty pieces avoids a doubled space and keeps the punctuation mark where it is.
    if (piece.empty()) continue;
    // Needed before the tests below, so that the last character is a visible one and a mark
    // followed by a line break is still recognised.
    trim_end(text);
    if (text.empty()) {
      text = piece;
    } else if (std::string_view(".,;:!?").find(text.back()) != std::string_view::npos) {
      // The mark goes back to the end each time, so it can move on past further children: "See ."
      // with the children "this" and "page" becomes "See this." and then "See this page.".
      const char mark = text.back();
      text.pop_back();
      trim_end(text);
      text += ' ';
      text += piece;
      text += mark;
    } else {
      text += ' ';
      text += piece;
    }
  }
  // The cut applies at each level of the recursion, so a piece handed to the parent is bounded
  // too.
  return truncate_text_512(text);
}

// Looks at all collected descendants, so the cells of a table nested in another count towards the
// outer one. The name is compared exactly.
std::uint64_t count_tei_cells(const xml::XmlElement& element) {
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(element, all);
  std::uint64_t cells = 0;
  for (const xml::XmlElement* e : all) {
    if (e->name == "cell") xml_kit::bump(cells);
  }
  return cells;
}

// The outline walk adds its rows through here, which keeps the row bound and the text cuts in one
// place. The last cell is "1" for a real row; the placeholder row made in build has "0".
Status push_tei_row(TeiSummary& summary, std::string_view kind, std::uint64_t depth, std::string_view text) {
  if (summary.rows.size() >= kTeiMaxRows) return ConvertError::limit("TEI rendered rows exceed 200000");
  summary.rows.push_back({truncate_text_512(kind), std::to_string(depth), truncate_text_512(text), "1"});
  return {};
}

// An exact comparison that respects case.
bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A missing type and an empty one give the same dash.
std::string type_or_dash(const xml::XmlElement& element) {
  const std::string_view type = xml::element_attr(element, "type").value_or("");
  return std::string(type.empty() ? kDash : type);
}

// The outline of the element's children; the depth is bounded by the parser's.
Status walk_tei_text(const xml::XmlElement& element, std::uint64_t depth, TeiSummary& summary) {
  // Stays at the largest value instead of wrapping round to 0.
  const std::uint64_t d = depth == UINT64_MAX ? depth : depth + 1;
  for (const xml::XmlElement& child : element.children) {
    const std::string& name = child.name;
    // Numbered and plain divisions get the same kind, "div"; nesting shows in the depth column and
    // not in the name.
    if (name_in(name, {"div", "div1", "div2", "div3", "div4", "div5", "div6", "div7"})) {
      xml_kit::bump(summary.divisions);
      // The row is pushed before the walk goes inside, so a parent stands above its contents and
      // the table keeps document order.
      LQ_TRY(push_tei_row(summary, "div", d, type_or_dash(child)));
      LQ_TRY(walk_tei_text(child, d, summary));
    } else if (name_in(name, {"list", "listBibl", "listPlace", "listPerson"})) {
      xml_kit::bump(summary.lists);
      LQ_TRY(push_tei_row(summary, "list", d, type_or_dash(child)));
      LQ_TRY(walk_tei_text(child, d, summary));
    } else if (name == "head") {
      xml_kit::bump(summary.headings);
      // The walk does not go into a heading, so elements inside it add to its text but get no rows
      // of their own.
      LQ_TRY(push_tei_row(summary, "head", d, tei_element_text(child)));
    } else if (name_in(name, {"p", "ab", "sp", "cit", "quote"})) {
      // These five names share one counter while the row keeps the element's own name. The text
      // already includes nested elements, and the walk then visits them as well: a quote holding
      // one p gives two rows with the same words, one level apart, and adds 2 to the count.
      xml_kit::bump(summary.paragraphs);
      LQ_TRY(push_tei_row(summary, name, d, tei_element_text(child)));
      LQ_TRY(walk_tei_text(child, d, summary));
    } else if (name_in(name, {"note", "noteGrp"})) {
      xml_kit::bump(summary.notes);
      LQ_TRY(push_tei_row(summary, "note", d, tei_element_text(child)));
      LQ_TRY(walk_tei_text(child, d, summary));
    } else if (name_in(name, {"item", "entry"})) {
      // Items and entries appear in the outline but have no counter.
      LQ_TRY(push_tei_row(summary, name, d, tei_element_text(child)));
      LQ_TRY(walk_tei_text(child, d, summary));
    } else if (name == "table") {
      xml_kit::bump(summary.tables);
      // The table is reduced to its number of cells and not walked, so its contents give no rows.
      LQ_TRY(push_tei_row(summary, "table", d, std::to_string(count_tei_cells(child)) + " cells"));
    } else if (name_in(name, {"figure", "graphic", "formula"})) {
      // There is no walk into a figure, so a graphic inside it does not count a second time.
      xml_kit::bump(summary.figures);
      LQ_TRY(push_tei_row(summary, name, d, "external media omitted"));
    } else {
      // Other elements are passed through with the old depth and without a row. In
      // text/body/div/head the body leaves the depth at 0, so the div has depth 1 and its head
      // depth 2.
      LQ_TRY(walk_tei_text(child, depth, summary));
    }
  }
  return {};
}

// Each part of the header is optional: whatever is absent leaves its field empty, and build shows
// a dash for it. No error is raised here.
void read_tei_header(const xml::XmlElement& root, TeiSummary& summary) {
  const xml::XmlElement* header = xml_kit::first_child(root, "teiHeader");
  const xml::XmlElement* file_desc = header ? xml_kit::first_child(*header, "fileDesc") : nullptr;
  if (file_desc == nullptr) return;
  if (const xml::XmlElement* statement = xml_kit::first_child(*file_desc, "titleStmt")) {
    if (const xml::XmlElement* title = xml_kit::first_child(*statement, "title")) {
      summary.title = tei_element_text(*title);
    }
    for (const xml::XmlElement& author : statement->children) {
      if (author.name != "author") continue;
      std::string text;
      if (const xml::XmlElement* person = xml_kit::first_child(author, "persName")) text = tei_element_text(*person);
      // Also reached when persName exists but has no text. This fallback takes the author
      // element's own text, without that of its children.
      if (text.empty()) text = truncate_text_512(trim_unicode_white_space(author.text));
      // Empty names are left out so that the joined list has no bare commas.
      if (!text.empty() && summary.authors.size() < kTeiMaxAuthors) summary.authors.push_back(std::move(text));
    }
  }
  if (const xml::XmlElement* publication = xml_kit::first_child(*file_desc, "publicationStmt")) {
    if (const xml::XmlElement* date = xml_kit::first_child(*publication, "date")) {
      // Takes the text inside the date element, not its attributes.
      summary.date = tei_element_text(*date);
    }
  }
}

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "TEI", "TEI XML root must be TEI"));
  TeiSummary summary;
  read_tei_header(root, summary);
  // The text element must be a direct child of the root. The header, in contrast, may be missing.
  const xml::XmlElement* text = xml_kit::first_child(root, "text");
  if (text == nullptr) return ConvertError::invalid("TEI document requires a text element");
  // Starts at 0, so outline elements directly under text get depth 1.
  LQ_TRY(walk_tei_text(*text, 0, summary));
  xml_kit::SummaryPages pages;
  pages.notices = {
      "TEI titles, structural text, notes and counts are shown; targets, URLs, facsimiles, identifiers, arbitrary "
      "attributes and extension values are omitted",
      "TEI XML traversal is bounded; DTD/entities, XInclude, external images, scripts and linked resources are "
      "never resolved or executed"};
  // Must follow the walk, which fills the counters. A text with nothing but lists or figures is
  // still accepted and just gets this extra notice.
  if (summary.headings == 0 && summary.paragraphs == 0) {
    pages.notices.emplace_back("TEI text contains no renderable head or paragraph elements");
  }
  const auto or_dash = [](const std::string& t) { return t.empty() ? std::string(kDash) : t; };
  // Up to 1000 names may be joined, so the joined line is cut again.
  const std::string authors =
      summary.authors.empty() ? std::string(kDash) : truncate_text_512(xml_kit::join_texts(summary.authors, ", "));
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  std::string paragraph = "Title: " + or_dash(summary.title) + "\nAuthors: " + authors +
                          "\nDate: " + or_dash(summary.date) + "\nDivisions: " + n(summary.divisions) +
                          "\nHeadings: " + n(summary.headings) + "\nParagraphs: " + n(summary.paragraphs) +
                          "\nNotes: " + n(summary.notes) + "\nLists: " + n(summary.lists) +
                          "\nFigures: " + n(summary.figures) + "\nTables: " + n(summary.tables);
  // Gives the table one line of dashes when the walk found no element it reports.
  if (summary.rows.empty()) {
    summary.rows.push_back({std::string(kDash), std::string(kDash), std::string(kDash), "0"});
  }
  // Moves the paragraph and the rows out; the counters were written into the paragraph before
  // this.
  pages.blocks = xml_kit::summary_document("TEI scholarly text", std::move(paragraph), {"Kind", "Depth", "Text", "N"},
                                           std::move(summary.rows));
  return pages;
}

}  // namespace

// The input cap is 64 MiB. As the walk and the text helper recurse once for each level of nesting,
// the parser limits set here also bound their stack use.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "tei",
    .kind_label = "TEI scholarly text",
    .description =
        "TEI text and structural metadata is rendered inertly; external targets, facsimiles, images and "
        "scripts are not resolved or executed",
    .input_label = "TEI input",
    .xml_label = "TEI",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 128, 50331648},
    .build = build,
};

}  // namespace tei_summary

const xml_kit::XmlSummaryReader& tei_reader() { return tei_summary::kReader; }

ConvertResult convert_tei(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(tei_summary::kReader, input_path, options, sink);
}

}  // namespace lq
