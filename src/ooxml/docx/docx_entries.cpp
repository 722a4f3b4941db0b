// The DOCX converter spine: open the package, read styles, numbering, notes, the document
// relationships, the body and the headers and footers it references, in that order, then
// lay the document out page by page into the sink.

#include "ooxml/docx/docx_entries.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "ooxml/docx/internal.hpp"
#include "zip/opc_relationships.hpp"

namespace lq {

namespace {

using docx::DocxBody;
using docx::DocxSection;

// Relationship targets are resolved against this name, so it is both the part to read and the base
// for the theme, header and footer lookups.
constexpr std::string_view kDocumentPart = "word/document.xml";

// The id is a copy, while the label only views one of the string literals in header_footer_refs.
struct HeaderFooterRef {
  std::string id;
  std::string_view label;
};

// The pointers borrow from `section`, which must outlive the array. Headers come before footers,
// so an id named in both kinds of slot is met first as a header.
std::array<std::pair<const std::optional<std::string>*, std::string_view>, 6> header_footer_refs(
    const DocxSection& section) {
  const auto& r = section.refs;
  return {{{&r.header_default, "header"},
           {&r.header_first, "header"},
           {&r.header_even, "header"},
           {&r.footer_default, "footer"},
           {&r.footer_first, "footer"},
           {&r.footer_even, "footer"}}};
}

using NoteParser = Result<docx::NoteMap> (*)(std::vector<std::uint8_t>, const docx::DocxStyles&, std::uint64_t);

// A package without the part gives an empty map, but a part that is present and does not parse
// returns its error to the caller.
Result<docx::NoteMap> read_notes(const OpcPackage& package, std::string_view part, NoteParser parse,
                                 const docx::DocxStyles& styles, const ConvertOptions& options) {
  LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package, part, options.max_zip_entry_bytes));
  if (!bytes) return docx::NoteMap();
  return parse(std::move(*bytes), styles, options.max_xml_events);
}

// The theme that the document's relationships name, or the built-in font scheme when they
// name none. A theme that does not read gives the built-in scheme too: it only names fonts.
Result<docx::ThemeFonts> read_theme_fonts(const OpcPackage& package, const RelationshipMap& rels,
                                          const ConvertOptions& options) {
  const std::string* chosen = nullptr;  // the least id, so that the choice never depends on order
  for (const auto& [id, rel] : rels) {
    // Ids compare as strings, so of "rId10" and "rId2" the first is chosen. `chosen` points at a
    // key inside `rels`, which must stay unchanged while it is used.
    if (rel.rel_type.ends_with("/theme") && (!chosen || id < *chosen)) chosen = &id;
  }
  if (!chosen) return docx::ThemeFonts();
  const auto name = resolve_rel_id(rels, *chosen, kDocumentPart);
  if (!name) return docx::ThemeFonts();
  // An error from the read itself is returned; only an absent part or a failed parse falls back to
  // the built-in scheme.
  LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package, *name, options.max_zip_entry_bytes));
  if (!bytes) return docx::ThemeFonts();
  auto fonts = docx::parse_docx_theme_fonts(*bytes, options.max_xml_events);
  if (!fonts.ok()) return docx::ThemeFonts();
  return std::move(*fonts);
}

// Each step feeds a later one: the note parsers take the finished styles, the body parser takes
// styles and numbering, and the header and footer ids are known only from the parsed sections. The
// sink is first used by the layout call at the end, so an error in any earlier step leaves it
// without pages.
ConvertResult convert_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = options.max_zip_entry_bytes;
  const std::uint64_t events = options.max_xml_events;
  LQ_ASSIGN_OR_RETURN(const bool has_document, package_entry_present(package, kDocumentPart));
  if (!has_document) {
    return ConvertError::invalid("DOCX is missing word/document.xml");
  }
  LQ_ASSIGN_OR_RETURN(const RelationshipMap rels, read_part_rels(package, kDocumentPart, events, cap));
  docx::DocxStyles styles = docx::default_docx_styles();
  {
    LQ_ASSIGN_OR_RETURN(const docx::ThemeFonts theme, read_theme_fonts(package, rels, options));
    // This serves a package without word/styles.xml. Where that part exists, the assignment below
    // replaces the whole table, so the theme is also handed to the parser.
    styles.theme_fonts = theme;
    LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package, "word/styles.xml", cap));
    if (bytes) {
      LQ_ASSIGN_OR_RETURN(styles, docx::parse_docx_styles(*bytes, events, theme));
    }
  }
  {
    // This must follow the styles, because assigning the parsed table would overwrite font kinds
    // stored earlier.
    LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package, "word/fontTable.xml", cap));
    // The font table only hints at font kinds: a part that does not read adds nothing.
    if (bytes) {
      if (auto kinds = docx::parse_docx_font_kinds(*bytes, events)) styles.font_kinds = std::move(*kinds);
    }
  }
  docx::DocxNumbering numbering;
  {
    LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package, "word/numbering.xml", cap));
    if (bytes) {
      // Unlike the font table, a numbering part that does not parse ends the conversion; a missing
      // one leaves the definitions empty.
      LQ_ASSIGN_OR_RETURN(numbering, docx::parse_docx_numbering(*bytes, events));
    }
  }
  LQ_ASSIGN_OR_RETURN(const docx::NoteMap footnotes,
                      read_notes(package, "word/footnotes.xml", docx::parse_docx_footnotes, styles, options));
  LQ_ASSIGN_OR_RETURN(const docx::NoteMap endnotes,
                      read_notes(package, "word/endnotes.xml", docx::parse_docx_endnotes, styles, options));
  // Comments are left out of the pages (the body parser notes it where they are referenced).
  const docx::NoteMap comments;
  docx::DocxSettings settings;
  {
    LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package, "word/settings.xml", cap));
    // Settings only choose note number formats and the default tab stop: a part that does
    // not read leaves the defaults.
    if (bytes) {
      if (auto read = docx::parse_docx_settings(*bytes, events)) settings = std::move(*read);
    }
  }
  LQ_ASSIGN_OR_RETURN(const auto document, read_package_entry(package, kDocumentPart, cap));
  // Both caches are shared by the body and by every header and footer parse below, so a logo used
  // in several of them is read and encoded once. They must outlive the contexts that point at
  // them.
  docx::DocxPictureCache image_cache;
  std::unordered_map<std::string, std::shared_ptr<const ChartPartModel>> chart_cache;
  // The context holds references, so styles, numbering and relationships must stay in place while
  // the parsers use it.
  const docx::DocxPartContext context{styles,       numbering, rels, kDocumentPart, package, events, &image_cache,
                                      &chart_cache};
  LQ_ASSIGN_OR_RETURN(DocxBody body, docx::parse_docx_body(document, context));
  // The body's section properties win over the document settings.
  if (!body.settings.footnote_format) body.settings.footnote_format = settings.footnote_format;
  // A body that names "upperRoman" keeps it even if the settings say "decimal"; the settings fill
  // only an empty value.
  if (!body.settings.endnote_format) body.settings.endnote_format = settings.endnote_format;
  if (!body.settings.default_tab_stop) body.settings.default_tab_stop = settings.default_tab_stop;
  // This flag is a plain bool with no unset state, so the settings value is copied outright.
  // Without a settings part it is false.
  body.settings.collapse_spacing = settings.collapse_spacing;

  std::vector<HeaderFooterRef> refs;
  for (const DocxSection& section : body.sections) {
    for (const auto& [slot, label] : header_footer_refs(section)) {
      // `slot` points at an optional: one dereference tests whether the section names the part,
      // the second gives its id.
      if (!*slot) continue;
      const std::string& id = **slot;
      // Every section's ids refer to the same document relationships, so equal ids mean the same
      // part. Three sections that name "rId7" leave one entry, parsed once under the label it was
      // first met with.
      const bool seen = std::any_of(refs.begin(), refs.end(), [&](const HeaderFooterRef& r) { return r.id == id; });
      if (!seen) refs.push_back({id, label});
    }
  }
  for (const HeaderFooterRef& ref : refs) {
    const std::string label(ref.label);
    const auto part = resolve_rel_id(rels, ref.id, kDocumentPart);
    // A reference that leads nowhere costs a warning, not the conversion. Its id gets no entry in
    // header_footer_blocks, so find_blocks returns null for it and nothing is drawn.
    if (!part) {
      body.warnings.push_back(label + " relationship " + ref.id + " is missing");
      continue;
    }
    LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry_opt(package, *part, cap));
    if (!bytes) {
      body.warnings.push_back(label + " part " + *part + " is missing");
      continue;
    }
    // Ids inside a header or footer belong to that part's own relationships: "rId1" there may name
    // another target than "rId1" in the document.
    LQ_ASSIGN_OR_RETURN(const RelationshipMap part_rels, read_part_rels(package, *part, events, cap));
    const docx::DocxPartContext part_context{styles,  numbering, part_rels,    *part,
                                             package, events,    &image_cache, &chart_cache};
    LQ_ASSIGN_OR_RETURN(DocxBody part_body, docx::parse_docx_body(*bytes, part_context));
    for (const std::string& warning : part_body.warnings) body.warnings.push_back(label + ": " + warning);
    // One page count field in any header or footer is enough to make the layout count the pages
    // first.
    body.counts_pages = body.counts_pages || part_body.counts_pages;
    // The key is the relationship id, not the part name, because the sections refer to their
    // headers and footers by id.
    body.header_footer_blocks.insert_or_assign(ref.id, std::move(part_body.blocks));
  }
  return docx::layout_docx(std::move(body), numbering, footnotes, endnotes, comments, sink, options.max_pages);
}

}  // namespace

ConvertResult convert_docx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The package is a local that lives until convert_package returns, as the part contexts hold
  // references to it.
  LQ_ASSIGN_OR_RETURN(const OpcPackage package, open_opc_package(input_path, options.max_zip_entry_bytes));
  return convert_package(package, options, sink);
}

ConvertResult convert_docx_package(std::vector<std::uint8_t> package_bytes, const ConvertOptions& options,
                                   PageSink& sink) {
  // The size test comes first because the compare reads the whole signature; a shorter buffer goes
  // on to the package opener.
  if (package_bytes.size() >= sizeof(kCompoundFileSignature) &&
      std::memcmp(package_bytes.data(), kCompoundFileSignature, sizeof(kCompoundFileSignature)) == 0) {
    return ConvertError::unsupported(std::string(kCompoundFileMessage));
  }
  LQ_ASSIGN_OR_RETURN(const OpcPackage package,
                      open_opc_package_bytes(std::move(package_bytes), options.max_zip_entry_bytes));
  return convert_package(package, options, sink);
}

}  // namespace lq
