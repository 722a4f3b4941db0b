// The XLIFF reader: one streaming pass over the namespace-aware XML events, with an explicit
// stack of open elements whose entries remember what their end tag does. No tree is built;
// only captured source, target, note and context text is copied.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "text_records/record_support.hpp"
#include "text_records/xliff_catalog.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_attributes.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using text_records::cut_at_char_boundary;
using text_records::saturating_increment;

// The namespace of the root tag picks one of these two URIs, and later elements must resolve to
// the same one to count as XLIFF elements.
constexpr std::string_view kXliffNs12 = "urn:oasis:names:tc:xliff:document:1.2";
constexpr std::string_view kXliffNs20 = "urn:oasis:names:tc:xliff:document:2.0";
// Limits checked while reading; passing one ends the read with a limit error. Reaching a limit
// exactly is accepted, so 10000 files pass and the next one fails.
constexpr std::size_t kXliffMaxTagBytes = 1048576;
constexpr std::size_t kXliffMaxDepth = 256;
constexpr std::size_t kXliffMaxFiles = 10000;
// Units and total segments are counted over the whole document, while the per-unit segment and
// note limits start afresh with each unit.
constexpr std::uint64_t kXliffMaxUnits = 100000;
constexpr std::size_t kXliffMaxUnitSegments = 10000;
constexpr std::uint64_t kXliffMaxSegments = 100000;
constexpr std::size_t kXliffMaxNotes = 1024;
// Total of captured pieces over the document, 32 MiB; it never goes down, so text that is later
// trimmed or replaced still counts.
constexpr std::uint64_t kXliffMaxCapturedBytes = 33554432;
constexpr std::size_t kXliffMaxFieldBytes = 2097152;
// The group path and label limits are in bytes and do not raise errors: labels are cut at a
// character boundary, and a group path stops before the label that would not fit.
constexpr std::size_t kXliffMaxGroupPath = 256;
constexpr std::size_t kXliffMaxLabel = 128;
constexpr std::size_t kXliffMaxNoteLabel = 256;

enum class XliffVersion : std::uint8_t { None, V12, V20 };
// What the end of an element has to do. The role is set only when the start rule really took
// effect, so an element that was ignored on opening is ignored on closing too.
enum class XliffRole : std::uint8_t { None, CloseFile, CloseGroup, CloseUnit, EndCapture, ClosingLabel };
enum class XliffCapture : std::uint8_t { None, Source, Target, Note, Context };

// One open element. The local name is a view kept until the end tag, so it must refer to storage
// that outlives the event it came from.
struct XliffOpenElement {
  std::string_view local;
  XliffRole role = XliffRole::None;
  XliffCapture capture = XliffCapture::None;  // the capture an EndCapture entry started
  std::size_t segment = 0;                    // the segment a source or target capture fills
  // True for the root and for elements in the document's XLIFF namespace. Elements of other
  // namespaces stay on the stack for nesting checks but trigger no rule.
  bool xliff = false;
};

// The attributes of one tag: keys as written, values unescaped.
using XliffAttributes = std::vector<std::pair<std::string_view, std::string>>;

// The first attribute whose local name is `name`.
const std::string* find_xliff_attr(const XliffAttributes& attrs, std::string_view name) {
  for (const auto& [key, value] : attrs)
    if (xml::local_name(key) == name) return &value;
  return nullptr;
}

// Keeps a missing attribute (nullopt) apart from one that is present but empty (an empty string).
std::optional<std::string> xliff_attr_copy(const XliffAttributes& attrs, std::string_view name) {
  if (const std::string* v = find_xliff_attr(attrs, name)) return *v;
  return std::nullopt;
}

// Inline codes that leave a label such as "[x:2]" in captured text when written as an empty tag.
// For g and pc written as a start tag, the element rules write an opening and a closing label
// instead.
bool is_xliff_empty_code(std::string_view name) {
  static constexpr std::string_view kCodes[] = {"g", "x", "ph", "bx", "ex", "it", "sc", "ec", "cp", "sm", "em", "pc"};
  for (std::string_view code : kCodes)
    if (name == code) return true;
  return false;
}

// Reads one document, once. run() pulls events and passes tags to on_tag, end tags to on_end and
// character data to on_text. A start tag's entry goes on the stack with its role, and apply_end
// carries the role out. The open file and unit are built in file_ and unit_ and moved into their
// parent when they close.
class XliffReader {
 public:
  XliffReader(std::string_view text, const ConvertOptions& options)
      : text_(text), max_events_(options.max_xml_events), reader_(text, reader_options()) {}

  Result<XliffCatalog> run();

 private:
  // Static because it runs in the constructor's initializer list, before the object is complete.
  static xml::XmlReaderOptions reader_options() {
    xml::XmlReaderOptions o;
    o.resolve_namespaces = true;
    o.check_end_names = false;  // the reader compares local names itself
    return o;
  }

  Status on_tag(const xml::XmlEvent& event);
  Status on_end(const xml::XmlEvent& event);
  Status on_text(std::string_view piece);
  Status root_tag(const xml::XmlEvent& event, const XliffAttributes& attrs);
  Status element_rules(std::string_view local, bool start, const XliffAttributes& attrs, XliffOpenElement& entry);
  Status apply_end(const XliffOpenElement& entry);
  Status open_unit(const XliffAttributes& attrs, bool one_segment);
  Status add_segment(const XliffAttributes& attrs, bool ignorable);
  Status count_segment();
  Status append_captured(std::string_view piece);
  std::string* capture_destination();
  Result<XliffAttributes> collect_attributes(const xml::XmlTag& tag);
  bool is_xliff_name(std::string_view qname) const;
  bool capture_parent_ok() const;

  std::string_view text_;
  std::uint64_t max_events_;
  xml::XmlReader reader_;
  XliffCatalog catalog_;
  XliffVersion version_ = XliffVersion::None;
  bool root_seen_ = false;
  bool root_closed_ = false;
  // Open elements, root first. It is empty only before the root opens and after it closes.
  std::vector<XliffOpenElement> stack_;
  // One label for each open group that took effect inside the current file, outermost first; an
  // unnamed group holds an empty string so that pushes and pops stay paired.
  std::vector<std::string> groups_;
  std::optional<XliffFile> file_;
  std::optional<XliffUnit> unit_;
  // Index rather than pointer into the unit's segments, since adding a segment may move the
  // vector's storage.
  std::optional<std::size_t> current_segment_;
  // Number of open alt-trans elements; while it is not zero, segments, sources and targets are
  // ignored, so alternative translations do not overwrite the unit's own text.
  std::size_t alt_trans_open_ = 0;
  // At most one capture runs at a time. While it is not None, unit_ is set and all character data
  // goes to the destination of the capture, including text inside nested elements that have no
  // rule.
  XliffCapture capture_ = XliffCapture::None;
  std::size_t capture_segment_ = 0;
  std::string note_label_;
  std::string note_text_;
  std::string context_text_;
  std::uint64_t captured_bytes_ = 0;
  std::uint64_t units_opened_ = 0;
  std::uint64_t segments_created_ = 0;
};

// Needs version_ to be set, so it is called only after the root tag has been accepted. An element
// without a bound namespace is not an XLIFF element, whatever its local name.
bool XliffReader::is_xliff_name(std::string_view qname) const {
  const xml::XmlNsResolution ns = reader_.resolve_element(qname);
  if (ns.state != xml::XmlNsState::Bound) return false;
  return ns.uri == (version_ == XliffVersion::V12 ? kXliffNs12 : kXliffNs20);
}

// Runs for each tag, also in foreign namespaces, so one malformed attribute refuses the document.
// Values are checked for UTF-8 after unescaping.
Result<XliffAttributes> XliffReader::collect_attributes(const xml::XmlTag& tag) {
  XliffAttributes attrs;
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return ConvertError::invalid("invalid XLIFF XML attribute: " + xml::xml_attr_fault_text(*item));
    if (std::optional<std::string> fault = utf8_error_text(item->attr.key))
      return ConvertError::invalid("invalid XLIFF attribute name: " + *fault);
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return ConvertError::invalid("invalid XLIFF attribute value: " + value.error().message);
    if (std::optional<std::string> fault = utf8_error_text(*value))
      return ConvertError::invalid("invalid XLIFF attribute value: " + *fault);
    attrs.emplace_back(item->attr.key, std::move(*value));
  }
  return attrs;
}

Status XliffReader::root_tag(const xml::XmlEvent& event, const XliffAttributes& attrs) {
  if (xml::local_name(event.tag.name) != "xliff") return ConvertError::invalid("XLIFF root element must be <xliff>");
  const xml::XmlNsResolution ns = reader_.resolve_element(event.tag.name);
  if (ns.state == xml::XmlNsState::Unbound) return ConvertError::invalid("XLIFF root has no recognized namespace");
  if (ns.state == xml::XmlNsState::Unknown)
    return ConvertError::invalid("XLIFF root uses undeclared namespace prefix '" + utf8_lossy(ns.prefix) + "'");
  const std::string* version = nullptr;
  // The version must be written without a prefix, unlike the other attributes, which are matched
  // by local name.
  for (const auto& [key, value] : attrs)
    if (key == "version") {
      version = &value;
      break;
    }
  // Namespace and version must agree. With the 2.0 namespace, "2.0" and "2.1" both pass; with the
  // 1.2 namespace only "1.2" does. A missing version is accepted and the namespace alone decides.
  if (ns.uri == kXliffNs20 && (version == nullptr || (version->size() >= 2 && version->starts_with("2.")))) {
    version_ = XliffVersion::V20;
  } else if (ns.uri == kXliffNs12 && (version == nullptr || *version == "1.2")) {
    version_ = XliffVersion::V12;
  } else {
    return ConvertError::unsupported("unsupported XLIFF namespace/version combination");
  }
  catalog_.src_lang = xliff_attr_copy(attrs, "srcLang");
  catalog_.trg_lang = xliff_attr_copy(attrs, "trgLang");
  root_seen_ = true;
  return ok_status();
}

Status XliffReader::count_segment() {
  if (++segments_created_ > kXliffMaxSegments)
    return ConvertError::limit("XLIFF exceeds " + std::to_string(kXliffMaxSegments) + " total segments");
  return ok_status();
}

// Starts a unit in the open file. For 1.2 the unit itself is the translatable pair, so one_segment
// creates its single segment here; a 2.0 unit starts empty and gets segments from its child
// elements.
Status XliffReader::open_unit(const XliffAttributes& attrs, bool one_segment) {
  if (!file_) return ConvertError::invalid("XLIFF localization unit is outside a file");
  if (++units_opened_ > kXliffMaxUnits)
    return ConvertError::limit("XLIFF exceeds " + std::to_string(kXliffMaxUnits) + " units");
  XliffUnit unit;
  unit.id = xliff_attr_copy(attrs, "id");
  unit.name = xliff_attr_copy(attrs, "name");
  if (!unit.name) unit.name = xliff_attr_copy(attrs, "resname");
  unit.translate = xliff_attr_copy(attrs, "translate");
  unit.approved = xliff_attr_copy(attrs, "approved");
  // Joins the open group labels from the outside in, skipping empty ones: "menu", "" and "file"
  // give "menu / file".
  for (const std::string& label : groups_) {
    if (label.empty()) continue;
    const std::size_t separator = unit.group_path.empty() ? 0 : 3;
    // The separator counts too: a first label of 128 bytes leaves room for 125 more, as 128 + 3 +
    // 125 = 256. Stopping at the first label that does not fit, instead of skipping it, keeps the
    // path a true prefix of the nesting.
    if (unit.group_path.size() + separator + label.size() > kXliffMaxGroupPath) {
      saturating_increment(catalog_.counters.truncated_group_paths);
      break;
    }
    if (separator != 0) unit.group_path += " / ";
    unit.group_path += label;
  }
  unit_ = std::move(unit);
  // Drops the index left from an earlier unit, which would not be valid for this unit's segments.
  current_segment_.reset();
  if (one_segment) {
    unit_->segments.emplace_back();
    current_segment_ = 0;
    LQ_TRY(count_segment());
  }
  return ok_status();
}

Status XliffReader::add_segment(const XliffAttributes& attrs, bool ignorable) {
  if (unit_->segments.size() >= kXliffMaxUnitSegments)
    return ConvertError::limit("XLIFF unit exceeds " + std::to_string(kXliffMaxUnitSegments) + " segments");
  XliffSegment segment;
  segment.state = xliff_attr_copy(attrs, "state");
  segment.ignorable = ignorable;
  unit_->segments.push_back(std::move(segment));
  current_segment_ = unit_->segments.size() - 1;
  return count_segment();
}

// Accepts only direct children of the element that owns the text, so a source nested deeper, or
// inside a foreign element, is not taken. It looks at the top of the stack, which is still the
// parent because on_tag pushes an element after its rules have run.
bool XliffReader::capture_parent_ok() const {
  if (stack_.empty() || !stack_.back().xliff) return false;
  const std::string_view parent = stack_.back().local;
  if (version_ == XliffVersion::V12) return parent == "trans-unit";
  return (parent == "segment" || parent == "ignorable") && current_segment_.has_value();
}

// The rules of the XLIFF elements; a rule whose condition fails leaves the entry without a role.
Status XliffReader::element_rules(std::string_view local, bool start, const XliffAttributes& attrs,
                                  XliffOpenElement& entry) {
  const bool v12 = version_ == XliffVersion::V12;
  if (local == "file") {
    // A file inside an open file gets no role, so its end tag does not close the outer one, and
    // units in it are added to the outer file.
    if (file_) return ok_status();
    if (catalog_.files.size() >= kXliffMaxFiles)
      return ConvertError::limit("XLIFF exceeds " + std::to_string(kXliffMaxFiles) + " files");
    XliffFile file;
    file.original = xliff_attr_copy(attrs, "original");
    file.source_language = xliff_attr_copy(attrs, "source-language");
    // The root's languages are only a fallback: an attribute on the file wins, even when it is
    // empty.
    if (!file.source_language) file.source_language = catalog_.src_lang;
    file.target_language = xliff_attr_copy(attrs, "target-language");
    if (!file.target_language) file.target_language = catalog_.trg_lang;
    file_ = std::move(file);
    entry.role = XliffRole::CloseFile;
  } else if (local == "group") {
    if (!file_) return ok_status();
    // The first attribute present wins, in the order name, resname, id, even if its value is
    // empty.
    const std::string* label = find_xliff_attr(attrs, "name");
    if (label == nullptr) label = find_xliff_attr(attrs, "resname");
    if (label == nullptr) label = find_xliff_attr(attrs, "id");
    groups_.emplace_back(label == nullptr ? std::string_view() : cut_at_char_boundary(*label, kXliffMaxLabel));
    entry.role = XliffRole::CloseGroup;
  } else if ((local == "unit" && !v12) || (local == "trans-unit" && v12)) {
    // A unit nested in an open unit is ignored, and its end tag leaves the outer unit open.
    if (unit_) return ok_status();
    LQ_TRY(open_unit(attrs, v12));
    entry.role = XliffRole::CloseUnit;
  } else if ((local == "segment" || local == "ignorable") && !v12) {
    if (!unit_ || alt_trans_open_ != 0) return ok_status();
    LQ_TRY(add_segment(attrs, local == "ignorable"));
  } else if (local == "source" || local == "target") {
    if (!unit_ || capture_ != XliffCapture::None || alt_trans_open_ != 0 || !capture_parent_ok() || !current_segment_)
      return ok_status();
    XliffSegment& segment = unit_->segments[*current_segment_];
    if (local == "source") {
      // Setting an empty string makes an empty element differ from a missing one, and gives
      // append_captured a string to write to. A second source in the same segment starts over and
      // replaces the first.
      segment.source = std::string();
      segment.source_language = xliff_attr_copy(attrs, "lang");
      capture_ = XliffCapture::Source;
    } else {
      segment.target = std::string();
      segment.target_language = xliff_attr_copy(attrs, "lang");
      segment.target_state = xliff_attr_copy(attrs, "state");
      capture_ = XliffCapture::Target;
    }
    capture_segment_ = *current_segment_;
    // The entry remembers which capture it started and for which segment, so that apply_end can
    // check that it ends that same capture.
    entry.role = XliffRole::EndCapture;
    entry.capture = capture_;
    entry.segment = capture_segment_;
  } else if (local == "note") {
    if (!unit_ || capture_ != XliffCapture::None) return ok_status();
    // Counts the notes kept so far; blank notes are dropped at their end tag and do not use up the
    // limit.
    if (unit_->notes.size() >= kXliffMaxNotes)
      return ConvertError::limit("XLIFF unit exceeds " + std::to_string(kXliffMaxNotes) + " notes");
    const std::string* label = find_xliff_attr(attrs, "from");
    if (label == nullptr) label = find_xliff_attr(attrs, "category");
    note_label_ = label == nullptr ? std::string() : *label;
    note_text_.clear();
    capture_ = XliffCapture::Note;
    entry.role = XliffRole::EndCapture;
    entry.capture = capture_;
  } else if (local == "context" && v12) {
    if (!unit_ || capture_ != XliffCapture::None) return ok_status();
    const std::string* label = find_xliff_attr(attrs, "context-type");
    // The label is put in front at once, so the captured text follows it: context-type
    // "sourcefile" with text "a.c" ends as "sourcefile: a.c".
    context_text_ = (label == nullptr ? std::string("context") : *label) + ": ";
    capture_ = XliffCapture::Context;
    entry.role = XliffRole::EndCapture;
    entry.capture = capture_;
  } else if ((local == "g" || local == "pc") && start) {
    if (capture_ != XliffCapture::Source && capture_ != XliffCapture::Target) return ok_status();
    const std::string* value = find_xliff_attr(attrs, "id");
    if (value == nullptr) value = find_xliff_attr(attrs, "dataRefStart");
    std::string label = "[" + std::string(local);
    if (value != nullptr && !value->empty()) label += ":" + std::string(cut_at_char_boundary(*value, kXliffMaxLabel));
    label += "]";
    LQ_TRY(append_captured(label));
    saturating_increment(catalog_.counters.inline_codes);
    entry.role = XliffRole::ClosingLabel;
  } else if (local == "bin-unit" || local == "skeleton" || local == "data" || local == "external-file") {
    saturating_increment(catalog_.counters.skipped_structures);
  }
  return ok_status();
}

// Finds the string again on each call instead of keeping a pointer. The source or target it
// dereferences was set when the capture began.
std::string* XliffReader::capture_destination() {
  switch (capture_) {
    case XliffCapture::Source: return &*unit_->segments[capture_segment_].source;
    case XliffCapture::Target: return &*unit_->segments[capture_segment_].target;
    case XliffCapture::Note: return &note_text_;
    case XliffCapture::Context: return &context_text_;
    case XliffCapture::None: break;
  }
  return nullptr;
}

// Must be called only while a capture runs, because the destination is used without a null check.
// Inline labels pass through here as well and count towards both limits.
Status XliffReader::append_captured(std::string_view piece) {
  captured_bytes_ += piece.size();
  if (captured_bytes_ > kXliffMaxCapturedBytes)
    return ConvertError::limit("XLIFF extracted text exceeds " + std::to_string(kXliffMaxCapturedBytes) + " bytes");
  std::string* destination = capture_destination();
  if (destination->size() + piece.size() > kXliffMaxFieldBytes)
    return ConvertError::limit("XLIFF text field exceeds " + std::to_string(kXliffMaxFieldBytes) + " bytes");
  destination->append(piece);
  return ok_status();
}

Status XliffReader::on_text(std::string_view piece) {
  if (capture_ != XliffCapture::None) return append_captured(piece);
  // Inside the root, text outside a capture is dropped, such as the indentation between elements.
  // Before and after the root only white space and byte order marks are accepted.
  if (root_seen_ && !root_closed_) return ok_status();
  std::string_view rest = piece;
  while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  while (rest.ends_with("\xEF\xBB\xBF")) rest.remove_suffix(3);
  if (!trim_unicode_white_space(rest).empty())
    return ConvertError::invalid("XLIFF XML has text outside its root element");
  return ok_status();
}

Status XliffReader::on_tag(const xml::XmlEvent& event) {
  if (event.content.size() > kXliffMaxTagBytes)
    return ConvertError::limit("XLIFF XML tag exceeds " + std::to_string(kXliffMaxTagBytes) + " bytes");
  if (root_closed_) return ConvertError::invalid("XLIFF XML contains content after its root element");
  const std::string_view local = xml::local_name(event.tag.name);
  if (std::optional<std::string> fault = utf8_error_text(local))
    return ConvertError::invalid("invalid XLIFF XML name: " + *fault);
  LQ_ASSIGN_OR_RETURN(const XliffAttributes attrs, collect_attributes(event.tag));
  const bool start = event.kind == xml::XmlEventKind::Start;
  XliffOpenElement entry;
  entry.local = local;
  if (!root_seen_) {
    LQ_TRY(root_tag(event, attrs));
    entry.xliff = true;
  } else if (is_xliff_name(event.tag.name)) {
    entry.xliff = true;
    // The rules run before the label below and before the end of an empty tag, so an empty
    // <target/> opens its capture here and closes it in apply_end a few lines on.
    LQ_TRY(element_rules(local, start, attrs, entry));
    // Applies in any capture, notes and contexts included, while the paired g and pc labels are
    // written only in source and target. The reference is the first of id, equiv and dataRef;
    // without one, or with an empty one, the label is just "[x]".
    if (!start && is_xliff_empty_code(local) && capture_ != XliffCapture::None) {
      const std::string* value = find_xliff_attr(attrs, "id");
      if (value == nullptr) value = find_xliff_attr(attrs, "equiv");
      if (value == nullptr) value = find_xliff_attr(attrs, "dataRef");
      std::string label = "[" + std::string(local);
      if (value != nullptr && !value->empty()) label += ":" + std::string(cut_at_char_boundary(*value, kXliffMaxLabel));
      label += "]";
      LQ_TRY(append_captured(label));
      saturating_increment(catalog_.counters.inline_codes);
    }
  }
  // An empty tag is never pushed, so its end action runs at once. If the stack is empty here, the
  // tag was the root itself and the document is closed.
  if (!start) {
    LQ_TRY(apply_end(entry));
    if (stack_.empty()) root_closed_ = true;
    return ok_status();
  }
  if (stack_.size() >= kXliffMaxDepth)
    return ConvertError::limit("XLIFF nesting exceeds " + std::to_string(kXliffMaxDepth) + " elements");
  // Counted only for start tags, the ones that reach on_end, so each increment has its decrement.
  if (entry.xliff && local == "alt-trans") ++alt_trans_open_;
  stack_.push_back(entry);
  return ok_status();
}

// Carries out the role of an element that ends. on_end has already popped the entry, and nesting
// ensures that a unit closes before its file and a capture before its unit.
Status XliffReader::apply_end(const XliffOpenElement& entry) {
  if (!entry.xliff) return ok_status();
  switch (entry.role) {
    case XliffRole::None: break;
    case XliffRole::CloseFile:
      catalog_.files.push_back(std::move(*file_));
      file_.reset();
      // Group labels belong to one file, so the next file starts with an empty path.
      groups_.clear();
      break;
    case XliffRole::CloseGroup:
      if (!groups_.empty()) groups_.pop_back();
      break;
    case XliffRole::CloseUnit: {
      // Counts targets that are present but blank, such as <target/> or one with only spaces. A
      // missing target is not counted, and a target holding only an inline code has its label as
      // text.
      for (const XliffSegment& segment : unit_->segments)
        if (segment.target && trim_unicode_white_space(*segment.target).empty())
          saturating_increment(catalog_.counters.empty_targets);
      // Can happen only for 2.0 units, as a 1.2 unit gets its segment on opening.
      if (unit_->segments.empty()) saturating_increment(catalog_.counters.units_without_segments);
      file_->units.push_back(std::move(*unit_));
      unit_.reset();
      current_segment_.reset();
      break;
    }
    // Ends the capture only if it is the one this element began. Source and target text was
    // written straight into the segment and keeps its white space; notes and contexts are trimmed
    // and moved into the unit here.
    case XliffRole::EndCapture: {
      if (capture_ != entry.capture) break;
      if ((capture_ == XliffCapture::Source || capture_ == XliffCapture::Target) && capture_segment_ != entry.segment)
        break;
      if (capture_ == XliffCapture::Note) {
        const std::string_view note = trim_unicode_white_space(note_text_);
        // A blank note is dropped even if it has a label. Otherwise from="dev" with text " Check "
        // gives "dev: Check".
        if (!note.empty()) {
          if (note_label_.empty()) {
            unit_->notes.emplace_back(note);
          } else {
            unit_->notes.push_back(std::string(cut_at_char_boundary(note_label_, kXliffMaxNoteLabel)) + ": " +
                                   std::string(note));
          }
        }
        note_text_.clear();
      } else if (capture_ == XliffCapture::Context) {
        // A context is kept even without text; trimming then also removes the space after the
        // colon, leaving for example "sourcefile:".
        unit_->contexts.emplace_back(trim_unicode_white_space(context_text_));
        context_text_.clear();
      }
      capture_ = XliffCapture::None;
      break;
    }
    case XliffRole::ClosingLabel:
      // Writes only the closing half of the pair; the code was already counted at its start tag.
      if (capture_ == XliffCapture::Source || capture_ == XliffCapture::Target)
        LQ_TRY(append_captured("[/" + std::string(entry.local) + "]"));
      break;
  }
  return ok_status();
}

Status XliffReader::on_end(const xml::XmlEvent& event) {
  if (stack_.empty()) return ConvertError::invalid("XLIFF XML has an unmatched closing tag");
  const XliffOpenElement entry = stack_.back();
  stack_.pop_back();
  // This is the nesting check that the XML reader was told to leave out; only local names are
  // compared, not prefixes.
  if (entry.local != xml::local_name(event.tag.name))
    return ConvertError::invalid("XLIFF XML element nesting is malformed");
  if (entry.xliff && entry.local == "alt-trans" && alt_trans_open_ != 0) --alt_trans_open_;
  LQ_TRY(apply_end(entry));
  if (stack_.empty()) root_closed_ = true;
  return ok_status();
}

Result<XliffCatalog> XliffReader::run() {
  const auto over_budget = [&] {
    return ConvertError::limit("XLIFF input exceeds " + std::to_string(max_events_) + " XML events");
  };
  // Starts at 1 so that the event about to be read is already counted, the end of input included.
  // With a budget of 3, two events and the end of input pass, while a third event is still handled
  // and then the read fails.
  std::uint64_t events = 1;
  if (max_events_ == 0) return over_budget();
  while (true) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader_.next());
    switch (event.kind) {
      case xml::XmlEventKind::Eof:
        // Input that stops early, or has no root, is an error and not a partial catalog.
        if (!root_seen_ || !root_closed_ || !stack_.empty())
          return ConvertError::invalid("XLIFF document is incomplete");
        if (units_opened_ == 0) return ConvertError::invalid("XLIFF document contains no localization units");
        // Moves the result out, so the reader cannot be run again.
        return std::move(catalog_);
      case xml::XmlEventKind::Comment:
      case xml::XmlEventKind::Declaration:
      case xml::XmlEventKind::ProcessingInstruction: break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("XLIFF document type declarations are not supported");
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: LQ_TRY(on_tag(event)); break;
      case xml::XmlEventKind::End: LQ_TRY(on_end(event)); break;
      case xml::XmlEventKind::Text:
        if (std::optional<std::string> fault = utf8_error_text(event.content))
          return ConvertError::invalid("invalid XLIFF text encoding: " + *fault);
        LQ_TRY(on_text(event.content));
        break;
      case xml::XmlEventKind::CData:
        if (std::optional<std::string> fault = utf8_error_text(event.content))
          return ConvertError::invalid("invalid XLIFF CDATA encoding: " + *fault);
        LQ_TRY(on_text(event.content));
        break;
      // References arrive as events of their own, so "A &amp; B" reaches on_text as "A ", "&" and
      // " B" and is joined again in the capture.
      case xml::XmlEventKind::Reference: {
        LQ_ASSIGN_OR_RETURN(const std::string resolved, xml::resolve_entity_ref(event.content, "XLIFF text"));
        LQ_TRY(on_text(resolved));
        break;
      }
    }
    if (++events > max_events_) return over_budget();
  }
}

}  // namespace

// Builds a new reader for each call, so no state or limit count carries over between documents.
Result<XliffCatalog> read_xliff_catalog(std::string_view text, const ConvertOptions& options) {
  XliffReader reader(text, options);
  return reader.run();
}

}  // namespace lq
