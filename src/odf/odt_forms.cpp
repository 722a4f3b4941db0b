// Form controls of a text document. The office forms element at the start of the body
// describes every control (buttons, labels, check boxes, option buttons, list boxes, text
// fields) by id; the body places each one with a draw control element. A control's caption,
// its list entries or its field value is text the page shows: a control set as a character
// is read inline where it stands, one floating beside its paragraph after that paragraph.
#include <string>

#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// Controls that show their caption.
bool shows_label(std::string_view local) {
  return local == "button" || local == "fixed-text" || local == "radio" || local == "checkbox" || local == "frame";
}

// Controls that show the value typed into them.
bool shows_value(std::string_view local) {
  return local == "text" || local == "textarea" || local == "formatted-text" || local == "combobox" ||
         local == "date" || local == "time" || local == "number";
}

bool attr_is_true(const xml::XmlTag& tag, std::string_view local) {
  const std::optional<std::string> value = xml::attr_local(tag, local);
  return value && *value == "true";
}

}  // namespace

Status OdtBodyWalker::store_form_text(std::string id, std::string text) {
  // An id longer than any identifier the document may use names no placed control.
  if (id.empty() || text.empty() || id.size() > kMaxOdtIdentifierBytes) return ok_status();
  const std::uint64_t bytes = id.size() + text.size();
  form_text_bytes_ = form_text_bytes_ > UINT64_MAX - bytes ? UINT64_MAX : form_text_bytes_ + bytes;
  if (form_text_bytes_ > kMaxOdtTextBytes) {
    return ConvertError::limit(odf_limit_text("ODT rendered text exceeds ", kMaxOdtTextBytes, " bytes"));
  }
  form_texts_.insert_or_assign(std::move(id), std::move(text));
  return ok_status();
}

Status OdtBodyWalker::form_element_start(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (local == "option") {
    if (!list_box_) return ok_status();
    const std::optional<std::string> label = xml::attr_local(tag, "label");
    if (!label || label->empty()) return ok_status();
    if (list_box_->dropdown && !attr_is_true(tag, "selected") && !attr_is_true(tag, "current-selected")) {
      return ok_status();
    }
    if (list_box_->text.size() + label->size() + 1 > kMaxOdtTextBytes) {
      return ConvertError::limit(odf_limit_text("ODT rendered text exceeds ", kMaxOdtTextBytes, " bytes"));
    }
    if (!list_box_->text.empty()) list_box_->text += '\n';
    list_box_->text += *label;
    return ok_status();
  }
  std::optional<std::string> id = xml::attr_local(tag, "id");
  if (!id) return ok_status();
  if (local == "listbox") {
    if (!empty) list_box_ = OdtOpenListBox{std::move(*id), attr_is_true(tag, "dropdown"), std::string()};
    return ok_status();
  }
  std::optional<std::string> text;
  if (shows_label(local)) {
    text = xml::attr_local(tag, "label");
  } else if (shows_value(local)) {
    text = xml::attr_local(tag, "current-value");
    if (!text) text = xml::attr_local(tag, "value");
  }
  if (!text) return ok_status();
  return store_form_text(std::move(*id), std::move(*text));
}

Status OdtBodyWalker::form_element_end(std::string_view local) {
  if (local != "listbox" || !list_box_) return ok_status();
  OdtOpenListBox box = std::move(*list_box_);
  list_box_.reset();
  return store_form_text(std::move(box.id), std::move(box.text));
}

Status OdtBodyWalker::place_form_control(const xml::XmlTag& tag) {
  const std::optional<std::string> id = xml::attr_local(tag, "control");
  if (!id) return ok_status();
  const auto found = form_texts_.find(*id);
  if (found == form_texts_.end()) return ok_status();
  const std::string& text = found->second;
  const bool in_line = xml::attr_local(tag, "anchor-type").value_or(std::string()) == "as-char";
  if (paragraph_ && (in_line || cell_)) {
    // Set apart from the text before it, as the control's box sets it apart on the page.
    const std::vector<StyledRun>& runs = paragraph_->runs;
    if (!runs.empty() && !runs.back().text.empty()) {
      const char last = runs.back().text.back();
      if (last != ' ' && last != '\n' && last != '\t') LQ_TRY(append_text(" "));
    }
    return append_text(text);
  }
  if (cell_) {
    if (!cell_->empty()) LQ_TRY(append_text("\n"));
    return append_text(text);
  }
  LQ_TRY(append_text(text, false));  // counts the text against the document's budget
  if (paragraph_) {
    // A control floating beside its paragraph is read after the paragraph, as a note is.
    nested_blocks_.push_back(DocumentBlock{DocumentBlock::Paragraph{text}});
  } else {
    emit_block(DocumentBlock{DocumentBlock::Paragraph{text}});
  }
  return ok_status();
}

}  // namespace lq::odf
