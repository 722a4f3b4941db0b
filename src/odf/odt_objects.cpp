// Objects embedded in the text body: a formula (a draw:object whose document is MathML, in
// the package's "Object N/content.xml" or, in a flat file, inline in the object) is written
// where its frame stands by the MathML reader's linear formula writer, and its frame's
// replacement picture is then not drawn. An object that is no formula, or whose document
// does not read, leaves the frame's replacement picture to be drawn as pictures are. A
// frame's description and title are no text of the page.
#include <string>

#include "base/text_utf8.hpp"
#include "math/mathml_formula.hpp"
#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_tree.hpp"

namespace lq::odf {
namespace {

// An object's document is read whole under these budgets; a larger one is no formula here.
constexpr std::uint64_t kMaxOdtObjectBytes = 4194304;
constexpr xml::XmlLimits kObjectLimits{
    .max_events = 200000, .max_nodes = 100000, .max_depth = 128, .max_text_bytes = kMaxOdtObjectBytes};

// The package entry of an object's document: "./Object 1" -> "Object 1/content.xml".
std::optional<std::string> object_content_entry(std::string_view href) {
  while (href.starts_with("./")) href.remove_prefix(2);
  while (href.ends_with('/')) href.remove_suffix(1);
  if (href.empty() || href.find(':') != std::string_view::npos || href.starts_with('/') ||
      href.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(href) + "/content.xml";
}

// The linear formula of a MathML document (or of the MathML inside an object's element);
// nothing when it is none or does not read.
std::optional<std::string> formula_of(std::string_view document) {
  Result<xml::XmlElement> root = xml::parse_xml_tree(document, kObjectLimits, "ODT formula object");
  if (!root.ok()) return std::nullopt;
  const xml::XmlElement* math = &*root;
  if (math->name != "math") return std::nullopt;
  // A formula is one run of the line it stands in: the white space of an indented document
  // (a flat file's) is one space, never a line break.
  const std::string rendered = mathml::render_mathml_formula(*math, {" "});
  std::string formula;
  for (const char c : trim_unicode_white_space(rendered)) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space && (formula.empty() || formula.back() == ' ')) continue;
    formula.push_back(space ? ' ' : c);
  }
  if (formula.empty()) return std::nullopt;
  return formula;
}

}  // namespace

Result<bool> OdtBodyWalker::object_start(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (object_) return true;  // inside an object: its document's elements are no body
  if ((local == "desc" || local == "title") && tag.name.starts_with("svg:")) {
    // svg:desc and svg:title describe a frame or shape; draw:name names it. None is text.
    if (!empty) {
      object_.emplace();
      object_->depth = stack_.size() + 1;
      object_->description = true;
      object_->title = local == "title";
    }
    return true;
  }
  if (local != "object") return false;
  OdtOpenObject object;
  object.depth = stack_.size() + 1;
  object.href = xml::attr_local(tag, "href");
  object.inner_begin = event_end_;
  if (empty) {
    LQ_TRY(place_object(object, std::nullopt));
    return true;
  }
  object_ = std::move(object);
  return true;
}

Result<bool> OdtBodyWalker::object_end() {
  if (!object_ || stack_.size() != object_->depth) return object_.has_value();
  const std::size_t event_offset = event_begin_;
  OdtOpenObject object = std::move(*object_);
  object_.reset();
  if (object.description) {
    describe_picture(object);
    return true;
  }
  std::optional<std::string_view> inline_document;
  if (event_offset >= object.inner_begin && event_offset <= content_.size()) {
    inline_document = trim_unicode_white_space(content_.substr(object.inner_begin, event_offset - object.inner_begin));
    if (inline_document->empty()) inline_document.reset();
  }
  LQ_TRY(place_object(object, inline_document));
  return true;
}

Status OdtBodyWalker::place_object(const OdtOpenObject& object, std::optional<std::string_view> inline_document) {
  if (!frames_.empty() && frames_.back().picture_shown) return ok_status();
  std::optional<std::string> formula;
  if (inline_document) {
    formula = formula_of(*inline_document);
  } else if (package_ && object.href) {
    if (const std::optional<std::string> entry = object_content_entry(*object.href)) {
      auto bytes = read_package_entry_opt(*package_, *entry, kMaxOdtObjectBytes);
      if (bytes.ok() && bytes->has_value()) {
        const std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
        if (is_valid_utf8(text)) formula = formula_of(text);
      }
    }
  }
  if (!formula) return ok_status();  // the frame's replacement picture stands for it
  LQ_TRY(append_text(*formula));
  if (!frames_.empty()) frames_.back().picture_shown = true;
  return ok_status();
}

// The frame's picture (the last block, or the open cell's last picture) takes the title, or
// the description where no title came first, as its alternative text; its draw:name was
// only the stand-in.
void OdtBodyWalker::describe_picture(const OdtOpenObject& description) {
  if (frames_.empty() || !frames_.back().picture_shown) return;
  const std::string_view text = trim_unicode_white_space(description.text);
  if (text.empty() || (!description.title && frames_.back().titled)) return;
  if (description.title) frames_.back().titled = true;
  std::string* alt = nullptr;
  if (row_ && !row_->pictures.empty() && cell_) {
    alt = &row_->pictures.back().alt;
  } else if (!out_.blocks.empty()) {
    if (auto* image = std::get_if<DocumentBlock::Image>(&out_.blocks.back().v)) alt = &image->alt;
  }
  if (alt) *alt = std::string(text);
}

}  // namespace lq::odf
