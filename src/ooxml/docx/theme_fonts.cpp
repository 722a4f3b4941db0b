// The font scheme of a document's theme part: the typefaces that the theme references of
// "w:rFonts" (asciiTheme, hAnsiTheme, eastAsiaTheme, cstheme) stand for.

#include "ooxml/docx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

// Both prefixes are five letters long, so the text after them is the script: "majorEastAsia"
// leaves "EastAsia".
std::optional<std::string> theme_font_of(const ThemeFonts& theme, std::string_view reference) {
  const bool major = reference.starts_with("major");
  if (!major && !reference.starts_with("minor")) return std::nullopt;
  const std::string_view script = reference.substr(5);
  const std::string* face = nullptr;
  if (script == "Ascii" || script == "HAnsi") {
    face = major ? &theme.major_latin : &theme.minor_latin;
  } else if (script == "EastAsia") {
    face = major ? &theme.major_east_asian : &theme.minor_east_asian;
  } else if (script == "Bidi") {
    face = major ? &theme.major_complex : &theme.minor_complex;
  }
  // An unknown script and a face the theme leaves empty give the same result, so the caller cannot
  // tell them apart.
  if (face == nullptr || face->empty()) return std::nullopt;
  return *face;
}

// Reads the part as a stream of events and keeps the names of the open elements on a stack,
// because latin, ea and cs count here only below majorFont or minorFont.
Result<ThemeFonts> parse_docx_theme_fonts(std::span<const std::uint8_t> bytes, std::uint64_t max_events) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  ThemeFonts fonts;
  NameStack stack;
  std::uint64_t events = 0;
  for (;;) {
    // The count rises before the read, so the end-of-input event uses up one of max_events too.
    if (++events > max_events) return ConvertError::limit("DOCX theme event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: {
        const std::string_view name = event.tag.local_name();
        const bool major = stack.holds("majorFont");
        if ((major || stack.holds("minorFont")) && (name == "latin" || name == "ea" || name == "cs")) {
          // A missing typeface attribute reads as empty text, which clears an ea or cs slot but
          // leaves a latin slot as it was.
          std::string face = xml::attr_local(event, "typeface").value_or("");
          std::string& slot = name == "latin" ? (major ? fonts.major_latin : fonts.minor_latin)
                              : name == "ea"  ? (major ? fonts.major_east_asian : fonts.minor_east_asian)
                                              : (major ? fonts.major_complex : fonts.minor_complex);
          // A scheme that leaves its Latin face empty keeps the built-in one.
          if (!face.empty() || name != "latin") slot = std::move(face);
        }
        // End pops one name, so an Empty element, which has no End of its own, must not push one.
        if (event.kind == xml::XmlEventKind::Start) stack.push(name);
        break;
      }
      case xml::XmlEventKind::End: stack.pop(); break;
      case xml::XmlEventKind::Eof: return fonts;
      default: break;
    }
  }
}

}  // namespace lq::docx
