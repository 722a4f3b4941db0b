// The scan that the graphic-frame passes share: the byte pre-scan for a tag name, the event
// loop that opens and closes frame records at graphicFrame tags, and the per-pass cache of
// the parts that frames name.
#include "base/ascii.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool ends_name(char c) { return is_ascii_white_space(c) || c == '/' || c == '>'; }

}  // namespace

bool xml_mentions_element(std::string_view xml, std::string_view word) {
  // One forward walk: each name is read from its '<' to its end, and the walk resumes
  // after it, so no byte is looked at more than twice.
  std::size_t i = 0;
  while (i < xml.size()) {
    const std::size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) return false;
    std::size_t start = lt + 1;
    if (start < xml.size() && xml[start] == '/') ++start;
    if (start >= xml.size() || !is_name_start(xml[start])) {
      i = start;
      continue;
    }
    std::size_t end = start;
    std::size_t local = start;
    while (end < xml.size() && !ends_name(xml[end])) {
      if (xml[end] == ':') local = end + 1;
      ++end;
    }
    if (xml.substr(local, end - local) == word) return true;
    i = end;
  }
  return false;
}

Status scan_graphic_frames(std::string_view xml, std::uint64_t event_budget, std::string_view over_budget,
                           GraphicFrameVisitor& visitor) {
  xml::XmlReader reader(xml);
  dml::ElementStack stack;
  bool open = false;
  for (std::uint64_t events = 0;;) {
    if (events >= event_budget) return ConvertError::limit(std::string(over_budget));
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view name = event.tag.local_name();
        if (name == "graphicFrame") {
          visitor.begin_frame();
          open = true;
        } else if (open) {
          visitor.frame_tag(event.tag, name, stack);
        }
        stack.push(name);
        break;
      }
      case xml::XmlEventKind::Empty:
        if (open) visitor.frame_tag(event.tag, event.tag.local_name(), stack);
        break;
      case xml::XmlEventKind::End:
        if (open && event.tag.local_name() == "graphicFrame") {
          open = false;
          LQ_TRY(visitor.end_frame());
        }
        stack.pop();
        break;
      case xml::XmlEventKind::Eof: return ok_status();
      default: break;
    }
  }
}

Result<const std::vector<std::uint8_t>*> FramePartCache::get(const std::string& part_name,
                                                             std::string_view over_allowance) {
  auto it = parts_.find(part_name);
  if (it == parts_.end()) {
    auto read = read_package_entry_opt(package_, part_name, entry_cap_);
    if (!read.ok()) return std::move(read).error();
    it = parts_.try_emplace(part_name).first;
    if (read.value()) it->second.emplace(std::move(*read.value()));
  }
  if (!it->second) return static_cast<const std::vector<std::uint8_t>*>(nullptr);
  handed_out_ += it->second->size();
  if (handed_out_ > allowance_) return ConvertError::limit(std::string(over_allowance));
  return &*it->second;
}

}  // namespace lq::pptx
