// The PPTX converter: the package, the presentation part with its slide list and slide
// size, the themes, and per slide the master, layout and slide layers joined under one
// background.
#include "ooxml/pptx/pptx_entries.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "ooxml/pptx/graphic_frames.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"
#include "zip/opc_relationships.hpp"

namespace lq {

namespace pptx {

namespace {

constexpr std::string_view kPresentationPart = "ppt/presentation.xml";
constexpr std::string_view kDefaultThemePart = "ppt/theme/theme1.xml";
constexpr std::string_view kHiddenSlidesNotice = "PPTX hidden slides were left out of the pages";
constexpr std::string_view kNoSlidesNotice = "PPTX declares no slides; one blank page of the slide size is shown";

// The default size is the same 9144000 by 6858000 EMU that stands in for absent attributes below,
// in points; it holds when the part has no sldSz element.
struct PresentationSummary {
  // Relationship ids in deck order, hidden slides included.
  std::vector<std::string> slide_ids;
  double width = 720;
  double height = 540;
};

// Borrows the bytes, so the vector has to outlive the view.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Walks the whole part once; elements are matched by local name, so the namespace prefix does not
// matter. An sldId without a relationship id is passed over.
Result<PresentationSummary> read_presentation_part(std::string_view xml, std::uint64_t event_budget) {
  PresentationSummary summary;
  xml::XmlReader reader(xml);
  for (std::uint64_t events = 0;;) {
    if (events >= event_budget) return ConvertError::limit("presentation.xml event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) return summary;
    if (!event.is_tag()) continue;
    const std::string_view name = event.tag.local_name();
    if (name == "sldId") {
      if (auto id = xml::attr_rel_id(event.tag)) summary.slide_ids.push_back(std::move(*id));
    } else if (name == "sldSz") {
      // A width of 12192000 EMU gives 960 points.
      summary.width = static_cast<double>(xml::attr_i64(xml::attr_local(event.tag, "cx"), 9144000)) / 12700.0;
      summary.height = static_cast<double>(xml::attr_i64(xml::attr_local(event.tag, "cy"), 6858000)) / 12700.0;
    }
  }
}

// Compares the end of the type, because the same relationship has a different URI prefix in the
// transitional and strict forms of the format. The suffix should start with a slash, so that
// "/theme" matches a whole last segment.
std::optional<std::string> find_relationship_by_type(const RelationshipMap& rels, std::string_view source,
                                                     std::string_view suffix) {
  for (const auto& [id, rel] : rels) {
    const std::string_view type = rel.rel_type;
    if (type.size() >= suffix.size() && type.substr(type.size() - suffix.size()) == suffix) {
      return resolve_rel_id(rels, id, source);
    }
  }
  return std::nullopt;
}

// An attribute of the part's root element (empty when absent or unreadable).
std::string read_root_attribute(std::string_view xml, std::string_view attribute) {
  xml::XmlReader reader(xml);
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof || event->kind == xml::XmlEventKind::Empty) return {};
    // The first start tag is the root, so reading stops here and the rest of the part is not
    // parsed.
    if (event->kind == xml::XmlEventKind::Start) return xml::attr_local(event->tag, attribute).value_or("");
  }
}

// An absent attribute arrives as an empty string and counts as shown.
bool read_show_master_shapes(std::string_view xml) { return read_root_attribute(xml, "showMasterSp") != "0"; }

// Whether a slide is shown (p:sld show, a boolean that is on when absent).
bool read_slide_shown(std::string_view xml) {
  const std::string show = read_root_attribute(xml, "show");
  return show != "0" && show != "false";
}

// Works for every node alternative as long as each has a `meta` member; a new node type without
// one fails to compile. The reference lives as long as the node.
const NodeMeta& meta_of(const Node& node) {
  return std::visit([](const auto& n) -> const NodeMeta& { return n.meta; }, node.v);
}

// Used on the master and layout layers: their placeholder shapes give the slide its geometry
// through the maps, but their own prompt content must not show on the page.
void drop_placeholder_nodes(Page& layer) {
  std::erase_if(layer.nodes, [](const Node& n) { return meta_of(n).semantic_role == "placeholder"; });
}

// Removes the first background and returns at once, since erasing invalidates the iterator. The
// caller then owns the node.
std::optional<Node> take_background(Page& layer) {
  for (auto it = layer.nodes.begin(); it != layer.nodes.end(); ++it) {
    if (meta_of(*it).kind == "background") {
      Node node = std::move(*it);
      layer.nodes.erase(it);
      return node;
    }
  }
  return std::nullopt;
}

Page compose_slide_layers(std::optional<Page> master, std::optional<Page> layout, Page slide, bool layout_shows_master,
                          bool slide_shows_master) {
  if (!slide_shows_master) {
    master.reset();
    layout.reset();
  } else if (!layout_shows_master) {
    master.reset();
  }
  // Taken out of all layers before the nodes are joined, so that a background that loses the
  // choice below is not drawn over the winner.
  std::optional<Node> master_bg = master ? take_background(*master) : std::nullopt;
  std::optional<Node> layout_bg = layout ? take_background(*layout) : std::nullopt;
  std::optional<Node> slide_bg = take_background(slide);
  // The nearest layer wins: the slide's own, else the layout's, else the master's.
  std::optional<Node> background = slide_bg    ? std::move(slide_bg)
                                   : layout_bg ? std::move(layout_bg)
                                               : std::move(master_bg);
  std::vector<Node> nodes;
  nodes.reserve(slide.nodes.size() + (master ? master->nodes.size() : 0) + (layout ? layout->nodes.size() : 0) + 1);
  // First in the list, so that everything else is painted above it; the master's nodes follow,
  // then the layout's, then the slide's.
  if (background) nodes.push_back(std::move(*background));
  for (Page* layer : {master ? &*master : nullptr, layout ? &*layout : nullptr}) {
    if (!layer) continue;
    std::move(layer->nodes.begin(), layer->nodes.end(), std::back_inserter(nodes));
  }
  std::move(slide.nodes.begin(), slide.nodes.end(), std::back_inserter(nodes));
  slide.nodes = std::move(nodes);
  // Nodes refer to clips, masks and patterns by id, so these have to move to the page together
  // with the nodes.
  for (Page* layer : {master ? &*master : nullptr, layout ? &*layout : nullptr}) {
    if (!layer) continue;
    std::move(layer->clips.begin(), layer->clips.end(), std::back_inserter(slide.clips));
    std::move(layer->masks.begin(), layer->masks.end(), std::back_inserter(slide.masks));
    std::move(layer->patterns.begin(), layer->patterns.end(), std::back_inserter(slide.patterns));
  }
  if (master)
    for (const auto& w : master->warnings) add_warning(slide, "master: " + w);
  if (layout)
    for (const auto& w : layout->warnings) add_warning(slide, "layout: " + w);
  return slide;
}

// Holds what the slides of one deck share: themes, colour maps, picture budget, warnings and
// counters. The package, options and sink are held by reference and must outlive it. The counters
// are not reset, so one object serves one run.
class PresentationConverter {
 public:
  PresentationConverter(const OpcPackage& package, const ConvertOptions& options, PageSink& sink)
      : package_(package), options_(options), sink_(sink) {}

  ConvertResult run();

 private:
  Result<std::vector<std::uint8_t>> read_part(std::string_view name) {
    return read_package_entry(package_, name, options_.max_zip_entry_bytes);
  }
  Result<RelationshipMap> read_rels(std::string_view part) {
    return read_part_rels(package_, part, options_.max_xml_events, options_.max_zip_entry_bytes);
  }
  Result<PresentationTheme> theme_part(const std::string& name, const PresentationTheme& fallback);
  Status convert_slide(const std::string& rel_id, std::uint64_t number);
  Status note_hidden_slide();
  Status emit_slide_page(Page page);

  const OpcPackage& package_;
  const ConvertOptions& options_;
  PageSink& sink_;
  // Set by run before the first slide, because convert_slide resolves its slide ids through it.
  RelationshipMap presentation_rels_;
  PresentationSummary summary_;
  PresentationTheme theme_;
  // Keyed by part name, so slides that share a master do not parse its theme again.
  std::unordered_map<std::string, PresentationTheme> themes_;
  // The colour map of each master part read so far.
  std::unordered_map<std::string, ColourMap> master_colour_maps_;
  Warnings warnings_;
  // The page count in it starts over with each slide; the document count runs on through the deck.
  ConversionBudget pictures_;
  std::uint64_t emitted_pages_ = 0;
  std::uint64_t hidden_slides_ = 0;
};

// A part that is absent gives the fallback and is not cached, so another caller may bring a
// different fallback. A part that is present but cannot be read is an error.
Result<PresentationTheme> PresentationConverter::theme_part(const std::string& name,
                                                            const PresentationTheme& fallback) {
  if (const auto it = themes_.find(name); it != themes_.end()) return it->second;
  LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry_opt(package_, name, options_.max_zip_entry_bytes));
  if (!bytes) return fallback;
  LQ_ASSIGN_OR_RETURN(PresentationTheme theme, dml::read_theme_part(std::move(*bytes), options_.max_xml_events));
  themes_.emplace(name, theme);
  return theme;
}

// Goes from the top down: master, layout, slide, each needing the theme, text styles and
// placeholder map that the one above produced. The layers are then joined into one page. `n` is
// the slide's place in the deck with hidden slides counted. An error here ends the conversion.
Status PresentationConverter::convert_slide(const std::string& rel_id, std::uint64_t n) {
  const auto slide_part = resolve_rel_id(presentation_rels_, rel_id, kPresentationPart);
  if (!slide_part) return ConvertError::invalid("PPTX slide relationship " + rel_id + " is missing or external");
  LQ_ASSIGN_OR_RETURN(const auto slide_xml, read_part(*slide_part));
  // A slide the author hid (show="0") is on no page, as a presentation program prints it.
  if (!read_slide_shown(as_text(slide_xml))) return note_hidden_slide();
  LQ_ASSIGN_OR_RETURN(const RelationshipMap slide_rels, read_rels(*slide_part));
  const PlaceholderMap empty_map;
  PlaceholderMap master_map, layout_map;
  MasterTextStyles text_styles;
  std::optional<Page> master_layer, layout_layer;
  // What a layer's background needs to be drawn again under the slide's colour map.
  struct LayerPart {
    // Copies, because the XML and relationships read below are local to their blocks, while the
    // background may be drawn again after those have ended.
    std::vector<std::uint8_t> xml;
    RelationshipMap rels;
    std::string part;
    ColourMap colour_map;
    // Points to empty_map or master_map, both declared in the enclosing function and so still
    // alive when it is used.
    const PlaceholderMap* placeholders = nullptr;
  };
  std::optional<LayerPart> master_part_kept, layout_part_kept;
  bool layout_shows_master = true;
  // Stays the deck's theme unless the master names its own.
  PresentationTheme slide_theme = theme_;
  // The theme as each part's colour map makes it: the master's p:clrMap, and the layout's
  // and the slide's overrides (each keeps the map above it when it has none).
  PresentationTheme master_theme, layout_theme, part_theme;
  // The mapping in force when the master declares none: "bg1" then stands for the theme's "lt1".
  ColourMap colour_map = {{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
  const double width = summary_.width, height = summary_.height;
  const std::uint64_t budget = options_.max_xml_events;
  // Must happen before the first layer is drawn, since the pictures of master, layout and slide
  // count toward the same page.
  pictures_.page_image_bytes = 0;
  // Updates `colour_map` as it goes, so it has to be called for master, layout and slide in that
  // order: each call starts from the map the last one left. The map is applied to the unmapped
  // slide_theme each time, so mappings do not pile up.
  auto mapped_theme = [&](std::string_view xml, std::string_view role,
                          std::string_view part) -> Result<PresentationTheme> {
    // A master's map is read once per master; a layout or slide that keeps its master's map
    // (the common case) is not read again for it.
    if (role == "master") {
      if (const auto it = master_colour_maps_.find(std::string(part)); it != master_colour_maps_.end()) {
        colour_map = it->second;
        return apply_colour_map(slide_theme, colour_map);
      }
    }
    // A plain search of the text spares a full parse of the parts that have no map.
    if (xml_mentions_element(xml, role == "master" ? "clrMap" : "overrideClrMapping")) {
      // Gives "slide 3 layout" for a layer and plain "slide 3" for the slide itself.
      const std::string label = "slide " + std::to_string(n) + (role == "slide" ? "" : " " + std::string(role));
      LQ_ASSIGN_OR_RETURN(auto own, read_colour_map(xml, budget, label));
      if (own) colour_map = std::move(*own);
    }
    // Stored even when the master declares no map, so that the default is also found next time.
    if (role == "master") master_colour_maps_.insert_or_assign(std::string(part), colour_map);
    return apply_colour_map(slide_theme, colour_map);
  };
  // The context keeps pointers to its arguments and to locals of convert_slide, so all of them
  // must stay alive until the render call returns.
  auto context = [&](std::string_view part, const RelationshipMap& rels, std::string_view role,
                     const PlaceholderMap& placeholders, const PresentationTheme& theme) {
    SlideRenderContext ctx;
    ctx.theme = &theme;
    ctx.relationships = &rels;
    ctx.part_path = part;
    ctx.package = &package_;
    ctx.max_xml_events = budget;
    ctx.role = role;
    ctx.placeholders = &placeholders;
    ctx.text_styles = &text_styles;
    ctx.pictures = &pictures_;
    return ctx;
  };
  // The chain runs through relationships: the slide names its layout, the layout its master, the
  // master its theme. A slide without a layout is drawn with the deck's theme, the default colour
  // map and an empty placeholder map.
  if (const auto layout_part = find_relationship_by_type(slide_rels, *slide_part, "/slideLayout")) {
    LQ_ASSIGN_OR_RETURN(const auto layout_xml, read_part(*layout_part));
    layout_shows_master = read_show_master_shapes(as_text(layout_xml));
    LQ_ASSIGN_OR_RETURN(const RelationshipMap layout_rels, read_rels(*layout_part));
    if (const auto master_part = find_relationship_by_type(layout_rels, *layout_part, "/slideMaster")) {
      LQ_ASSIGN_OR_RETURN(const auto master_xml, read_part(*master_part));
      LQ_ASSIGN_OR_RETURN(const RelationshipMap master_rels, read_rels(*master_part));
      if (const auto theme_name = find_relationship_by_type(master_rels, *master_part, "/theme")) {
        // Has to come before mapped_theme, which applies the colour map to slide_theme.
        LQ_ASSIGN_OR_RETURN(slide_theme, theme_part(*theme_name, theme_));
      }
      LQ_ASSIGN_OR_RETURN(master_theme, mapped_theme(as_text(master_xml), "master", *master_part));
      LQ_ASSIGN_OR_RETURN(text_styles, read_master_text_styles(master_xml, master_theme, budget));
      // Read before the layout is handled, which uses it both to build its own map and to draw its
      // shapes. The master itself gets the empty map, as nothing stands above it.
      LQ_ASSIGN_OR_RETURN(master_map, read_placeholder_map(master_xml, empty_map, budget, &master_theme));
      LQ_ASSIGN_OR_RETURN(Page master,
                          render_slide_part(as_text(master_xml), n, width, height,
                                            context(*master_part, master_rels, "master", empty_map, master_theme)));
      drop_placeholder_nodes(master);
      master_layer = std::move(master);
      // A part without the element has no background to draw again, so its XML need not be copied.
      if (xml_mentions_element(as_text(master_xml), "bg")) {
        // Keeps the colour map as it is now, before the layout or the slide can override it; the
        // comparison further down depends on that.
        master_part_kept = LayerPart{master_xml, master_rels, *master_part, colour_map, &empty_map};
      }
    }
    LQ_ASSIGN_OR_RETURN(layout_theme, mapped_theme(as_text(layout_xml), "layout", *layout_part));
    // Built on top of master_map, so the slide finds the placeholders of both levels in one map.
    LQ_ASSIGN_OR_RETURN(layout_map, read_placeholder_map(layout_xml, master_map, budget, &layout_theme));
    LQ_ASSIGN_OR_RETURN(Page layout,
                        render_slide_part(as_text(layout_xml), n, width, height,
                                          context(*layout_part, layout_rels, "layout", master_map, layout_theme)));
    drop_placeholder_nodes(layout);
    layout_layer = std::move(layout);
    if (xml_mentions_element(as_text(layout_xml), "bg")) {
      layout_part_kept = LayerPart{layout_xml, layout_rels, *layout_part, colour_map, &master_map};
    }
  }
  LQ_ASSIGN_OR_RETURN(part_theme, mapped_theme(as_text(slide_xml), "slide", *slide_part));
  LQ_ASSIGN_OR_RETURN(Page slide, render_slide_part(as_text(slide_xml), n, width, height,
                                                    context(*slide_part, slide_rels, "slide", layout_map, part_theme)));
  // Adds the frames to the slide already drawn, under the same mapped theme and the same picture
  // budget.
  LQ_TRY(draw_graphic_frames(slide, as_text(slide_xml), n, part_theme, text_styles, slide_rels, *slide_part, package_,
                             options_, pictures_));
  // An inherited background takes its scheme colours through the map the slide's shapes
  // use (the slide's override, else the layout's, else the master's): a layer whose own map
  // differs draws its background again under the slide's.
  for (auto [kept, layer, role] : {std::tuple{&master_part_kept, &master_layer, "master"},
                                   std::tuple{&layout_part_kept, &layout_layer, "layout"}}) {
    // Equal maps would give the same colours, so the layer keeps the background it has.
    if (!*kept || !*layer || (*kept)->colour_map == colour_map) continue;
    const LayerPart& lp = **kept;
    // The part is rendered whole again, now under the slide's theme, and its background is the one
    // node taken from the result.
    LQ_ASSIGN_OR_RETURN(Page again, render_slide_part(as_text(lp.xml), n, width, height,
                                                      context(lp.part, lp.rels, role, *lp.placeholders, part_theme)));
    std::optional<Node> background = take_background(again);
    // Without a new background the old one stays; it is removed only once its replacement is at
    // hand.
    if (!background) continue;
    (void)take_background(**layer);
    (*layer)->nodes.insert((*layer)->nodes.begin(), std::move(*background));
  }
  Page page = compose_slide_layers(std::move(master_layer), std::move(layout_layer), std::move(slide),
                                   layout_shows_master, read_show_master_shapes(as_text(slide_xml)));
  return emit_slide_page(std::move(page));
}

Status PresentationConverter::note_hidden_slide() {
  ++hidden_slides_;
  return ok_status();
}

// Pages are numbered in order whatever slides were left out (the slide's own number stays in
// its node ids).
Status PresentationConverter::emit_slide_page(Page page) {
  // Copied before the page is moved to the sink.
  warnings_.insert(warnings_.end(), page.warnings.begin(), page.warnings.end());
  // With slide 2 of three hidden, slides 1 and 3 become pages 1 and 2.
  page.number = ++emitted_pages_;
  return sink_.emit_page(std::move(page));
}

// Relationships, summary and theme are all read before the first slide, which relies on them.
// Pages go to the sink one at a time, so those emitted before an error have already been handed
// over.
ConvertResult PresentationConverter::run() {
  // Asked first so that a package of another kind gets a message of its own rather than a failed
  // read.
  LQ_ASSIGN_OR_RETURN(const bool has_presentation, package_entry_present(package_, kPresentationPart));
  if (!has_presentation) {
    return ConvertError::invalid("PPTX is missing ppt/presentation.xml");
  }
  LQ_ASSIGN_OR_RETURN(const auto presentation_xml, read_part(kPresentationPart));
  LQ_ASSIGN_OR_RETURN(presentation_rels_, read_rels(kPresentationPart));
  LQ_ASSIGN_OR_RETURN(summary_, read_presentation_part(as_text(presentation_xml), options_.max_xml_events));
  // Counts declared slides, hidden ones included, and refuses the deck before any page is emitted.
  if (summary_.slide_ids.size() > options_.max_pages) {
    return ConvertError::limit("PPTX contains " + std::to_string(summary_.slide_ids.size()) + " slides; maximum is " +
                               std::to_string(options_.max_pages));
  }
  std::string theme_name(kDefaultThemePart);
  if (const auto found = find_relationship_by_type(presentation_rels_, kPresentationPart, "/theme")) {
    theme_name = *found;
  }
  // A deck without a theme part falls back to the built-in theme; this result in turn is the
  // fallback for the masters' themes.
  LQ_ASSIGN_OR_RETURN(theme_, theme_part(theme_name, dml::default_theme()));
  for (std::size_t i = 0; i < summary_.slide_ids.size(); ++i) {
    LQ_TRY(convert_slide(summary_.slide_ids[i], i + 1));
  }
  // One notice for the deck, however many slides were hidden.
  if (hidden_slides_ > 0) warnings_.emplace_back(kHiddenSlidesNotice);
  if (emitted_pages_ == 0) {
    // A deck with no slide to print (a template, or every slide hidden) is one blank page of
    // the deck's slide size, as a presentation program prints it.
    if (summary_.slide_ids.empty()) warnings_.emplace_back(kNoSlidesNotice);
    Page page = new_page(1, "pptx", summary_.width, summary_.height);
    page.warnings = warnings_;
    // Goes straight to the sink rather than through emit_slide_page, which would append the page's
    // warnings to the list they were copied from.
    LQ_TRY(sink_.emit_page(std::move(page)));
  }
  // Slides that share a master or layout repeat its warnings, so duplicates are dropped at the
  // end.
  return dedup_strings(std::move(warnings_));
}

}  // namespace

}  // namespace pptx

ConvertResult convert_pptx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The package stays on this frame until run has returned, as the converter holds it by
  // reference.
  LQ_ASSIGN_OR_RETURN(const OpcPackage package, open_opc_package(input_path, options.max_zip_entry_bytes));
  return pptx::PresentationConverter(package, options, sink).run();
}

ConvertResult convert_pptx_package(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  // The size test must come first, because the comparison reads eight bytes. A compound file is
  // not a ZIP package, so it is turned away with its own message before the package is opened.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCompoundFileSignature, 8) == 0) {
    return ConvertError::unsupported(std::string(kCompoundFileMessage));
  }
  LQ_ASSIGN_OR_RETURN(const OpcPackage package, open_opc_package_bytes(std::move(bytes), options.max_zip_entry_bytes));
  return pptx::PresentationConverter(package, options, sink).run();
}

}  // namespace lq
