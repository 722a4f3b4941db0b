// The presentation and drawing walker: one pass over styles.xml, content.xml or a flat
// document that collects styles, page layouts and master pages and, in the content pass,
// builds a page per page element with its shapes, text lines and pictures.
#include <string>

#include "base/text_utf8.hpp"
#include "odf/odp_internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// Drives the XML reader and turns its events into filled style tables and finished pages. run
// sends each start, end and text event to on_start, on_end or on_text, and optional members hold
// whatever is being read until its end tag stores it. Shapes open on a page or on a master: a
// page's shapes become nodes at once, a master's are kept and copied into the pages that name it.
// Starting a page looks up its size, background and master, so those must be in the tables by
// then. A finished page is moved to the sink and not touched again.
constexpr std::string_view kCustomNotice = "ODP custom paths, connectors, and polygons are not reconstructed";

// The shape, byte and line limits are totals for one walk, not for one page or shape. Passing any
// of them is an error that ends the walk.
constexpr std::uint64_t kMaxOdpShapes = 200000;
constexpr std::uint64_t kMaxOdpTextBytes = 33554432;
constexpr std::uint64_t kMaxOdpTextLines = 200000;
constexpr std::uint64_t kMaxOdpSpaces = 1000;

// Filled by position, so the order of the texts must follow the fields of OdfImageTexts.
constexpr OdfImageTexts kOdpInlineTexts{
    "malformed ODP inline office:binary-data image was omitted",
    "ODP inline image exceeded the per-image byte limit",
    "",
    "",
    "unsupported ODP inline image type was omitted; PNG, JPEG, GIF, BMP, TIFF, SVG and metafile pictures are drawn",
    "invalid ODP inline PNG/JPEG image was omitted",
    "ODP inline images exceeded the pixel limit",
    "ODP inline images exceeded the total byte limit",
    "ODP inline images exceeded the total data URI limit",
    "invalid ODP inline GIF/BMP/TIFF image was omitted",
    "ODP inline SVG pictures with scripts or other active content were omitted",
    "invalid ODP inline SVG picture was omitted",
};

constexpr OdfImageTexts kOdpPackageTexts{
    "",
    "ODP image parts exceeding the per-image byte limit were omitted",
    "missing ODP image parts were omitted",
    "ODP image path escaped the package or was invalid and was omitted",
    "unsupported ODP image types were omitted; PNG, JPEG, GIF, BMP, TIFF, SVG and metafile pictures are drawn",
    "invalid ODP PNG/JPEG images were omitted",
    "ODP images exceeding the per-image or total pixel limit were omitted",
    "ODP images exceeding the total decoded image byte limit were omitted",
    "ODP images exceeding the total data URI byte limit were omitted",
    "invalid ODP GIF/BMP/TIFF images were omitted",
    "ODP SVG pictures with scripts or other active content were omitted",
    "invalid ODP SVG pictures were omitted",
};

constexpr std::string_view kImageCountWarning =
    "ODP image count exceeded the supported limit; remaining images were omitted";
constexpr std::string_view kInlineOmittedWarning =
    "ODP inline office:binary-data images are omitted; package-linked PNG/JPEG images are supported";

// Gathers one style while its property children are read. It goes into the tables only at the end
// tag, once the properties are complete.
struct StyleRecord {
  std::optional<std::string> name;
  std::optional<std::string> parent;
  bool paragraph_family = false;
  OdpStyleProps props;
};

class OdpWalker {
 public:
  explicit OdpWalker(const OdpWalkArgs& args) : a_(args) {}
  Status run();

 private:
  Status on_start(const xml::XmlTag& tag, bool empty);
  Status on_end(std::string_view local);
  Status on_text(std::string_view text, bool binary);
  void collect_style(const xml::XmlTag& tag, std::string_view local, bool empty);
  Status start_page(const xml::XmlTag& tag, bool empty);
  Status draw_page_background(const xml::XmlTag& tag, Page& page);
  Status shape_start(const xml::XmlTag& tag, std::string_view local, bool empty);
  Status append_shape_text(std::string_view text);
  Status embed_package_picture(const xml::XmlTag& tag);
  Result<std::optional<EmbeddedImage>> embed_package_href(const std::optional<std::string>& href);
  Status finish_inline_image();
  // The flag belongs to one kind of notice and is not cleared during the walk, so the text is
  // built and handed on once at most.
  void warn_once(bool& flag, std::string_view text) {
    if (flag) return;
    flag = true;
    warn(text);
  }
  // A drawing's notices name its own format: "ODP" in the texts becomes "ODG".
  void warn(std::string_view text) {
    std::string named(text);
    // The letter at at + 2 is the P of the first "ODP " in the text. Later mentions would stay as
    // they are.
    if (const std::size_t at = named.find("ODP "); a_.drawing && at != std::string::npos) named[at + 2] = 'G';
    push_unique_warning(*a_.warnings, named);
  }
  bool in_notes() const { return notes_open_ > 0; }
  // Shapes are read on a page and on a master page, whose shapes its pages show.
  bool drawing() const { return page_ || master_; }
  void finish_shape();
  // Needs an open gradient. A full table still takes a new version of a name it has, but drops a
  // new name without an error, unlike a style, which fails the walk.
  void store_gradient() {
    auto& table = transparency_ ? a_.tables->transparencies : a_.tables->gradients;
    if (table.size() < kMaxOdpStyles || table.contains(gradient_->first)) {
      table[gradient_->first] = std::move(gradient_->second);
    }
    gradient_.reset();
  }
  void collect_declaration(const xml::XmlTag& tag, std::string_view local, bool empty);
  Status draw_master_shapes(const xml::XmlTag& page_tag);

  const OdpWalkArgs& a_;
  // Names of the open elements, outermost first. They are views, not copies, so the text behind
  // them has to last until the matching end tag.
  std::vector<std::string_view> stack_;
  // The counters below rise at the end of on_start and fall at the end of on_end. While an
  // element's own start tag is handled, its counter does not yet include it; while its end tag is
  // handled, it still does.
  std::size_t notes_open_ = 0;
  std::size_t images_open_ = 0;
  std::size_t binary_open_ = 0;
  std::size_t body_open_ = 0;  // presentation (ODP) or drawing (ODG) elements
  std::uint64_t shape_count_ = 0;
  // Counts paragraph text, declared header, footer and date texts, and the text of master shapes
  // again for every page they are copied to.
  std::uint64_t text_bytes_ = 0;
  std::uint64_t text_lines_ = 0;
  std::optional<StyleRecord> style_;
  std::optional<std::string> page_layout_;
  std::optional<Page> page_;
  std::optional<OdpShape> shape_;
  // The class of the shape opened last. finish_shape uses it to decide whether a master's shape is
  // kept and under which kind.
  std::string shape_class_;
  std::optional<std::pair<std::string, OdpMasterPage>> master_;
  std::optional<std::string> display_style_;  // the drawing-page style being read
  std::optional<std::pair<std::string, std::string>> declaration_;
  std::size_t field_open_ = 0;  // fields whose saved text gives way to the page's value
  std::optional<OdpPendingListStyle> list_style_;  // the named list style being read
  OdpListNumbers list_numbers_;                    // the open shape's list items
  std::optional<OdpEnhancedGeometry> geometry_;    // the open custom shape's geometry
  std::optional<std::pair<std::string, OdpGradient>> gradient_;  // the named gradient being read
  bool transparency_ = false;                                    // ... a transparency gradient
  bool generator_open_ = false;                                  // a flat document's meta:generator
  // In a document without a package, the picture's href, held until the image closes. It only
  // helps choose the notice if no inline data turns up.
  std::optional<std::string> pending_reference_;
  // Base64 text of the open picture. Being set, even while empty, is what makes the image's end
  // tag call finish_inline_image.
  std::optional<std::string> capture_;
  bool notes_warned_ = false;
  bool groups_warned_ = false;
  bool custom_warned_ = false;
  bool objects_warned_ = false;
  bool styles_warned_ = false;
};

// Reads until the end of the document or the first error. Pages already finished have gone to the
// sink by then, even when a later event fails.
Status OdpWalker::run() {
  if (a_.max_events == 0) return ConvertError::limit(odf_limit_text("ODP XML exceeds ", 0, " parser events"));
  xml::XmlReader reader(a_.text);
  std::uint64_t number = 0;
  while (true) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    number = saturating_add_u64(number, 1);
    switch (event.kind) {
      case xml::XmlEventKind::Start: LQ_TRY(on_start(event.tag, false)); break;
      case xml::XmlEventKind::Empty: LQ_TRY(on_start(event.tag, true)); break;
      case xml::XmlEventKind::End: LQ_TRY(on_end(event.tag.local_name())); break;
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData: LQ_TRY(on_text(event_text(event), binary_open_ > 0)); break;
      case xml::XmlEventKind::Reference:
        // An entity is resolved only where its text would be kept. Elsewhere it is passed over, so
        // one that cannot be resolved does no harm there.
        if (declaration_ || (shape_ && shape_->paragraph_depth > 0)) {
          LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(event.content, "ODP text"));
          LQ_TRY(on_text(text, false));
        }
        break;
      case xml::XmlEventKind::DocType: return ConvertError::invalid("ODP document type declarations are not supported");
      case xml::XmlEventKind::Eof:
        // A page, shape or master still open means its end tag did not arrive, and a half-read one
        // must not pass for a result.
        if (page_ || shape_ || master_) return ConvertError::invalid("incomplete ODP XML document");
        return ok_status();
      default: break;
    }
    // Looks one event ahead, and the end of the document returns before reaching this. With a
    // limit of 3, a start, an end and the end of the document pass; one more event in between is
    // refused.
    if (saturating_add_u64(number, 1) > a_.max_events) {
      return ConvertError::limit(odf_limit_text("ODP XML exceeds ", a_.max_events, " parser events"));
    }
  }
}

// Called for every start tag, on pages too, and acts only on the names below. An empty element
// brings no end event, so what is opened here and closed in on_end must not be opened for an empty
// one.
void OdpWalker::collect_style(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (local == "style" && !empty) {
    const std::optional<std::string> family = xml::attr_local(tag, "family");
    if (family && *family == "drawing-page") display_style_ = xml::attr_local(tag, "name");
    if (family && (*family == "graphic" || *family == "paragraph" || *family == "presentation")) {
      StyleRecord record;
      record.name = xml::attr_local(tag, "name");
      record.parent = xml::attr_local(tag, "parent-style-name");
      // Graphic and presentation styles share one table; only paragraph styles go to the other.
      record.paragraph_family = *family == "paragraph";
      style_ = std::move(record);
    }
  } else if (local == "master-page") {
    auto name = xml::attr_local(tag, "name");
    auto layout = xml::attr_local(tag, "page-layout-name");
    // From here until the end tag, shapes are collected for this master. The name is copied,
    // because the last line of this branch moves it.
    if (name && !empty && !page_) master_.emplace(*name, OdpMasterPage{});
    if (const auto style = xml::attr_local(tag, "style-name"); name && style) {
      a_.tables->master_page_styles[*name] = *style;
    }
    if (name && layout) a_.tables->master_pages[std::move(*name)] = std::move(*layout);
  } else if (local == "drawing-page-properties" && display_style_) {
    // Creates the entry with its defaults on first use, so an attribute that is absent leaves its
    // default or earlier value alone.
    OdpPageDisplay& display = a_.tables->page_displays[*display_style_];
    const auto flag = [&tag](std::string_view attr, bool& target) {
      // Anything but the exact word "false" counts as true.
      if (const auto value = xml::attr_local(tag, attr)) target = *value != "false";
    };
    flag("background-objects-visible", display.background_objects);
    flag("display-footer", display.footer);
    flag("display-page-number", display.page_number);
    flag("display-date-time", display.date_time);
    flag("display-header", display.header);
    if (const auto fill = xml::attr_local(tag, "fill")) {
      OdpPageFill& background = display.background;
      background.fill = *fill;
      if (const auto colour = xml::attr_local(tag, "fill-color"))
        background.colour = xml::attr_hex_color(*colour, "#ffffff");
      background.gradient_name = xml::attr_local(tag, "fill-gradient-name").value_or(std::string());
      background.image_name = xml::attr_local(tag, "fill-image-name").value_or(std::string());
      background.repeat = xml::attr_local(tag, "repeat").value_or(std::string());
      const auto length = [&tag](std::string_view attr) {
        const auto text = xml::attr_local(tag, attr);
        return text ? parse_odf_length(*text).value_or(0) : 0;
      };
      background.tile_width = length("fill-image-width");
      background.tile_height = length("fill-image-height");
    }
  } else if (local == "gradient" || local == "linearGradient" || local == "radialGradient" || local == "opacity") {
    std::optional<std::string> name = xml::attr_local(tag, "name");
    if (name) gradient_.emplace(std::move(*name), read_odp_gradient(tag, local));
    // An opacity gradient goes into its own table, so it may share a name with a colour gradient.
    // store_gradient reads this flag, which therefore has to be set before the call below.
    transparency_ = local == "opacity";
    if (empty && gradient_) store_gradient();
  } else if ((local == "stop" || local == "gradient-stop") && gradient_) {
    add_odp_gradient_stop(tag, gradient_->second);
  } else if (local == "fill-image") {
    auto name = xml::attr_local(tag, "name");
    auto href = xml::attr_local(tag, "href");
    // Once the table is full, further bitmaps are dropped without an error, and a page that names
    // one keeps its plain sheet.
    if (name && href && a_.tables->fill_images.size() < kMaxOdpStyles) {
      a_.tables->fill_images[std::move(*name)] = std::move(*href);
    }
  } else if (local == "page-layout" && !empty) {
    // Remembered for the properties child, which carries the size but not the name.
    page_layout_ = xml::attr_local(tag, "name");
  } else if (local == "page-layout-properties") {
    const auto width_text = xml::attr_local(tag, "page-width");
    const auto height_text = xml::attr_local(tag, "page-height");
    const double width = width_text ? parse_odf_length(*width_text).value_or(0) : 0;
    const double height = height_text ? parse_odf_length(*height_text).value_or(0) : 0;
    // Drawings made from icons are a few millimetres wide, and the office suite prints them
    // at that size: any page of at least a point a side is taken as it stands.
    const auto usable = [](double side) { return side >= 1 && side <= 100000; };
    if (usable(width) && usable(height)) {
      if (page_layout_) a_.tables->page_layouts[*page_layout_] = {width, height};
      // The first usable size in reading order becomes the default for pages whose master or
      // layout cannot be found. Later ones do not replace it, and it need not have a name.
      if (!a_.tables->default_page_size) a_.tables->default_page_size = std::pair<double, double>{width, height};
    }
  } else if (local == "list-style" && !empty && !list_style_) {
    if (std::optional<std::string> name = xml::attr_local(tag, "name"); name && !name->empty()) {
      // This runs before the tag is pushed, hence the + 1. With three elements open the depth is
      // 4, which is the stack size both when a direct child starts and when the list style itself
      // ends.
      list_style_.emplace(OdpPendingListStyle{std::move(*name), stack_.size() + 1, {}});
    }
  } else if ((local == "list-level-style-number" || local == "list-level-style-bullet" ||
              local == "list-level-style-image") &&
             list_style_ && stack_.size() == list_style_->depth) {
    // Only direct children of the list style count as its levels; the depth test keeps deeper ones
    // out.
    record_list_level(list_style_->style, tag, local);
  } else if (local == "text-properties" && style_) {
    // Merged rather than assigned, since a style may hold both text and graphic properties and the
    // second must not wipe out the first.
    merge_odp_style_props(style_->props, parse_odp_style_props(tag, OdpPropertySet::Text));
  } else if (local == "graphic-properties" && style_) {
    merge_odp_style_props(style_->props, parse_odp_style_props(tag, OdpPropertySet::Graphic));
  }
}

// The header, footer and fixed date texts a presentation declares for its pages to show in
// their master's frames.
void OdpWalker::collect_declaration(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (local != "header-decl" && local != "footer-decl" && local != "date-time-decl") return;
  std::optional<std::string> name = xml::attr_local(tag, "name");
  if (!name) return;
  // A date that is not fixed is the day the slides are shown; pages made from the same file
  // are the same whenever they are made, so such a date frame is left out.
  if (local == "date-time-decl" && xml::attr_local(tag, "source").value_or("fixed") != "fixed") return;
  // An empty declaration stores nothing, and a page that asks for it gets an empty text all the
  // same.
  if (!empty) declaration_.emplace(std::move(*name), std::string());
}

// Styles and declarations are read first, wherever they stand. Empty elements are then dealt with
// completely and return. Other elements open their state and are pushed last, so during the
// handling stack_ holds only the ancestors of the tag.
Status OdpWalker::on_start(const xml::XmlTag& tag, bool empty) {
  const std::string_view local = tag.local_name();
  // The document's format version, on its root element, and (in a flat document) its
  // producer: together they tell the unit of bare gradient angles.
  if (stack_.empty() && !a_.tables->odf_version) a_.tables->odf_version = xml::attr_local(tag, "version");
  if (local == "generator" && !empty && !stack_.empty() && stack_.back() == "meta") generator_open_ = true;
  collect_style(tag, local, empty);
  collect_declaration(tag, local, empty);
  // A master's field takes the value of the page that shows it: "\x01" cannot occur in XML
  // text, so the marks stand only for fields.
  if (master_ && shape_ && shape_->paragraph_depth > 0) {
    const char mark = local == "page-number" ? 'N'
                      : local == "footer"    ? 'F'
                      : local == "date-time" ? 'D'
                      : local == "header"    ? 'H'
                                             : 0;
    if (mark) {
      // Stores a two-byte mark in the master's text, such as "\x01N" for the page number, which
      // draw_master_shapes replaces for each page.
      LQ_TRY(append_shape_text(std::string{'\x01', mark}));
      // While this is above zero, on_text drops the field's saved text, which would otherwise
      // appear next to the page's value. An empty field has no such text and no end tag to lower
      // the count.
      if (!empty) ++field_open_;
    }
  }
  // Without a page context, as in a pass for styles alone, or outside the body, a page element
  // starts nothing.
  const bool page_element = local == "page" && a_.pages && body_open_ > 0;
  if (empty) {
    if (page_element) return start_page(tag, true);
    if (!drawing()) return ok_status();
    if (local == "binary-data" && images_open_ > 0) {
      if (shape_) shape_->image.reset();
      warn(kInlineOmittedWarning);
    } else if (local == "image" && !in_notes()) {
      LQ_TRY(embed_package_picture(tag));
    } else if (local == "enhanced-geometry" && shape_ && shape_->element == "custom-shape") {
      // With no end tag to wait for, the geometry is finished at once and cannot have equations as
      // children.
      finish_odp_enhanced_geometry(read_odp_enhanced_geometry(tag), *shape_);
    } else if (local == "equation" && geometry_) {
      add_odp_equation(tag, *geometry_);
    } else if (local == "custom-shape" && !in_notes()) {
      warn_once(custom_warned_, kCustomNotice);  // nothing says what it looks like
    } else if (!in_notes() && is_odp_shape_element(local)) {
      LQ_TRY(shape_start(tag, local, true));
    } else if (shape_) {
      if (local == "s") {
        // A missing, zero or unreadable count means one space. A large one is cut to 1000, so a
        // few bytes of XML cannot ask for an enormous text.
        std::uint64_t count = 1;
        if (const auto text = xml::attr_local(tag, "c")) {
          const std::optional<std::uint64_t> parsed = parse_odf_u64(*text);
          if (parsed && *parsed > 0) count = std::min(*parsed, kMaxOdpSpaces);
        }
        LQ_TRY(append_shape_text(std::string(count, ' ')));
      } else if (local == "tab") {
        LQ_TRY(append_shape_text("\t"));
      } else if (local == "line-break") {
        LQ_TRY(append_shape_text("\n"));
      }
    }
    return ok_status();
  }
  if (local == "notes" && page_) warn_once(notes_warned_, "ODP speaker notes and slide thumbnails are omitted");
  if (drawing() && !in_notes()) {
    if (local == "g") {
      warn_once(groups_warned_,
                "ODP grouped-shape transforms are approximated; child shapes use their local coordinates");
    } else if (local == "enhanced-geometry" && shape_ && shape_->element == "custom-shape") {
      // Its equations follow as children; the path is drawn when it closes.
      geometry_ = read_odp_enhanced_geometry(tag);
    } else if (local == "equation" && geometry_) {
      add_odp_equation(tag, *geometry_);
    } else if (local == "table" || local == "chart" || local == "object" || local == "object-ole") {
      warn_once(objects_warned_, "ODP embedded charts, tables, and OLE objects are omitted");
    } else if (local == "image") {
      if (a_.package) {
        LQ_TRY(embed_package_picture(tag));
      } else {
        // Without a package the picture should follow as inline base64. Opening the capture now,
        // before any data, lets an image without data be noticed at its end tag.
        pending_reference_ = xml::attr_local(tag, "href");
        capture_.emplace();
      }
    } else if (local == "binary-data" && images_open_ > 0) {
      // In a package document the capture opens only here. The href has been tried by then, and
      // finish_inline_image ignores the data if that picture was accepted.
      if (!capture_) capture_.emplace();
    }
  }
  if (drawing() && shape_) {
    if (local == "list") {
      // Lists and items must be opened before the paragraph below asks for its label, and on_end
      // closes them in the same way.
      list_numbers_.list_start(tag, *a_.tables);
    } else if (local == "list-item" || local == "list-header") {
      list_numbers_.item_start(tag, local == "list-header");
    }
  }
  if (local == "p" && drawing() && shape_) {
    // Paragraphs are joined by one line break. The first gets none, and neither does one that
    // follows text already ending in a break.
    if (!shape_->text.empty() && shape_->text.back() != '\n') LQ_TRY(append_shape_text("\n"));
    // Text, entities and master fields are taken into the shape only while this is above zero,
    // which leaves out the white space between paragraphs.
    ++shape_->paragraph_depth;
    // A numbered list item's first paragraph starts with its number.
    if (const std::string label = list_numbers_.paragraph_label(); !label.empty()) LQ_TRY(append_shape_text(label));
  }
  if (page_element) LQ_TRY(start_page(tag, false));
  // A custom shape is read like a shape: its geometry child draws its outline, and its text
  // is drawn in its box (over an outline that paints nothing when the geometry is unknown).
  if (drawing() && !in_notes() && !shape_ && (is_odp_shape_element(local) || local == "custom-shape")) {
    LQ_TRY(shape_start(tag, local, false));
    // A custom shape without a box draws nothing at all.
    if (local == "custom-shape" && !shape_) warn_once(custom_warned_, kCustomNotice);
  }
  // Tested before the push, so the stack does not grow past the limit.
  if (stack_.size() >= kMaxOdfDepth) {
    return ConvertError::limit(odf_limit_text("ODP XML nesting exceeds ", kMaxOdfDepth, " elements"));
  }
  stack_.push_back(local);
  if (local == "notes") ++notes_open_;
  if (local == "image") ++images_open_;
  if (local == "binary-data") ++binary_open_;
  if (local == (a_.drawing ? "drawing" : "presentation") || (a_.legacy_body && local == "body")) ++body_open_;
  return ok_status();
}

// Closes whatever the element had open, and only then compares the tag with the stack and pops it.
// The list style test needs this order, as its depth counts the element itself.
Status OdpWalker::on_end(std::string_view local) {
  if (local == "page-layout") {
    page_layout_.reset();
  } else if (local == "style" && style_) {
    StyleRecord record = std::move(*style_);
    style_.reset();
    // The record was moved out first, so the walker holds no open style whether or not storing
    // succeeds.
    LQ_TRY(store_odp_style(*a_.tables, record.paragraph_family, record.name, record.parent, record.props));
  }
  if (declaration_ && (local == "header-decl" || local == "footer-decl" || local == "date-time-decl")) {
    a_.tables->declarations[declaration_->first] = std::move(declaration_->second);
    declaration_.reset();
  } else if (local == "style") {
    display_style_.reset();
  }
  if (local == "list-style" && list_style_ && stack_.size() == list_style_->depth) {
    store_odp_list_style(*a_.tables, *list_style_);
    list_style_.reset();
  }
  if (field_open_ > 0 && (local == "page-number" || local == "footer" || local == "date-time" || local == "header")) {
    --field_open_;
  }
  if (master_ && local == "master-page") {
    // Pages started after this point can show the master's shapes. A second master of the same
    // name replaces the first.
    a_.tables->master_shapes[master_->first] = std::move(master_->second);
    master_.reset();
  }
  if (gradient_ &&
      (local == "gradient" || local == "linearGradient" || local == "radialGradient" || local == "opacity")) {
    store_gradient();
  }
  if (local == "generator") generator_open_ = false;
  if (local == "enhanced-geometry" && geometry_) {
    // The geometry closes before its custom shape does, so the outline is in place when
    // finish_shape looks for it.
    if (shape_) finish_odp_enhanced_geometry(*geometry_, *shape_);
    geometry_.reset();
  }
  if (drawing()) {
    if (local == "image" && capture_) {
      LQ_TRY(finish_inline_image());
    } else if (local == "p" && shape_) {
      if (shape_->paragraph_depth > 0) --shape_->paragraph_depth;
    } else if (local == "list" && shape_) {
      list_numbers_.list_end();
    } else if ((local == "list-item" || local == "list-header") && shape_) {
      list_numbers_.item_end();
    } else if (shape_ && local == shape_->element) {
      finish_shape();
    } else if (local == "page" && page_) {
      // Moved out and cleared before the sink sees it, so drawing() is false again and later
      // elements cannot add to a page already handed over.
      Page page = std::move(*page_);
      page_.reset();
      if (a_.pages) LQ_TRY(a_.pages->sink->emit_page(std::move(page)));
    }
  }
  // Catches both an end tag with nothing open and one that does not match the innermost element.
  if (stack_.empty() || stack_.back() != local) {
    return ConvertError::invalid("mismatched ODP XML end tag '" + utf8_lossy(local) + "'");
  }
  if (local == "notes" && notes_open_ > 0) --notes_open_;
  if (local == "image" && images_open_ > 0) --images_open_;
  if (local == "binary-data" && binary_open_ > 0) --binary_open_;
  if ((local == (a_.drawing ? "drawing" : "presentation") || (a_.legacy_body && local == "body")) && body_open_ > 0) {
    --body_open_;
  }
  stack_.pop_back();
  return ok_status();
}

// Text goes to the first place that wants it: the generator name, picture data, a declaration,
// then the open paragraph. Other text is dropped.
Status OdpWalker::on_text(std::string_view text, bool binary) {
  if (generator_open_) {
    constexpr std::size_t kMaxGeneratorBytes = 256;
    std::string& generator = a_.tables->generator;
    // Keeps the first 256 bytes in total, however many pieces they come in. With 250 stored, 6
    // more are taken. The min keeps the subtraction from wrapping.
    generator += text.substr(0, kMaxGeneratorBytes - std::min(generator.size(), kMaxGeneratorBytes));
    return ok_status();
  }
  if (binary) {
    if (!capture_) return ok_status();
    // Checked before the piece is added. Unlike a picture that cannot be used, which only costs a
    // notice, this ends the walk.
    if (capture_->size() + text.size() > kMaxInlineBase64Bytes) {
      return ConvertError::limit("ODP inline image base64 exceeds the per-image limit");
    }
    *capture_ += text;
    return ok_status();
  }
  if (declaration_) {
    text_bytes_ = saturating_add_u64(text_bytes_, text.size());
    if (text_bytes_ > kMaxOdpTextBytes) {
      return ConvertError::limit(odf_limit_text("ODP slide text exceeds ", kMaxOdpTextBytes, " bytes"));
    }
    declaration_->second += text;
    return ok_status();
  }
  // The mark stored when the field opened stands in its place.
  if (field_open_ > 0) return ok_status();
  if (shape_ && shape_->paragraph_depth > 0) return append_shape_text(text);
  return ok_status();
}

// Needs an open shape and, when no master is open, an open page, which its callers ensure through
// drawing(). The shape is moved out first, leaving the walker ready for the next one.
void OdpWalker::finish_shape() {
  OdpShape shape = std::move(*shape_);
  shape_.reset();
  if (shape.element == "custom-shape" && shape.geometry.empty()) warn_once(custom_warned_, kCustomNotice);
  list_numbers_.reset();
  if (!master_) {
    // Nodes are added as shapes finish, so they keep the document's order, above the master's
    // shapes.
    for (Node& node : emit_odp_shape(shape, *a_.tables)) page_->nodes.push_back(std::move(node));
    return;
  }
  // A master's layout placeholders (title, outline and the like) only prompt for text on
  // the pages; its drawings and its header, footer, date and number frames are shown.
  const std::string_view kind = shape_class_;
  if (kind.empty() || kind == "header" || kind == "footer" || kind == "date-time" || kind == "page-number") {
    // Kept as a shape, not as nodes, because its text still holds field marks and its display
    // depends on the page.
    master_->second.shapes.emplace_back(shape_class_, std::move(shape));
  }
}

// The master's shapes under the page's own, with the page's values in their fields; a
// frame whose page hides it, or whose text comes out blank, is left out.
Status OdpWalker::draw_master_shapes(const xml::XmlTag& page_tag) {
  // Runs from start_page, before any of the page's own shapes, which is what puts these
  // underneath. It needs page_ to be set.
  const std::optional<std::string> master_name = xml::attr_local(page_tag, "master-page-name");
  if (!master_name) return ok_status();
  const auto master = a_.tables->master_shapes.find(*master_name);
  if (master == a_.tables->master_shapes.end()) return ok_status();
  OdpPageDisplay display;
  if (const auto style = xml::attr_local(page_tag, "style-name")) {
    const auto found = a_.tables->page_displays.find(*style);
    if (found != a_.tables->page_displays.end()) display = found->second;
  }
  // The page names a declaration and the table holds its text. A missing attribute or an unknown
  // name gives an empty text.
  const auto declared = [&](std::string_view attr) {
    const std::optional<std::string> name = xml::attr_local(page_tag, attr);
    if (!name) return std::string();
    const auto found = a_.tables->declarations.find(*name);
    return found == a_.tables->declarations.end() ? std::string() : found->second;
  };
  const std::string footer = declared("use-footer-name");
  const std::string header = declared("use-header-name");
  const std::string date = declared("use-date-time-name");
  const std::string number = std::to_string(page_->number);
  for (const auto& [kind, master_shape] : master->second.shapes) {
    // finish_shape keeps only five kinds, so the last branch can only be the page number.
    const bool shown = kind.empty()          ? display.background_objects
                       : kind == "footer"    ? display.footer
                       : kind == "header"    ? display.header
                       : kind == "date-time" ? display.date_time
                                             : display.page_number;
    if (!shown) continue;
    // Works on a copy, as the master serves other pages with other values.
    OdpShape shape = master_shape;
    std::string text;
    for (std::size_t i = 0; i < shape.text.size(); ++i) {
      if (shape.text[i] != '\x01') {
        text += shape.text[i];
        continue;
      }
      // Marks are written as two bytes, so a lone first byte at the very end has nothing to stand
      // for and is dropped.
      if (i + 1 >= shape.text.size()) break;
      const char mark = shape.text[++i];
      // On page 3, "Page \x01N" becomes "Page 3". The date takes the remaining mark, D.
      text += mark == 'N' ? number : mark == 'F' ? footer : mark == 'H' ? header : date;
    }
    // Only the special frames are dropped for being blank. A plain drawing of the master usually
    // has no text and must still be shown.
    if (!kind.empty() && trim_unicode_white_space(text).empty()) continue;
    text_bytes_ = saturating_add_u64(text_bytes_, text.size());
    if (text_bytes_ > kMaxOdpTextBytes) {
      return ConvertError::limit(odf_limit_text("ODP slide text exceeds ", kMaxOdpTextBytes, " bytes"));
    }
    shape.text = std::move(text);
    // A master's picture is embedded again on every page that shows it, so each copy counts
    // against the document's image output: a small file of many pages over one large
    // master picture cannot multiply it without bound.
    if (shape.image) {
      const std::uint64_t total = saturating_add_u64(a_.images->data_uri_bytes, shape.image->size());
      if (total > kMaxTotalDataUriBytes) {
        // Over the budget only the picture is dropped. The shape is still drawn and the walk goes
        // on.
        shape.image.reset();
        warn(kOdpPackageTexts.total_uri);
      } else {
        a_.images->data_uri_bytes = total;
      }
    }
    // Copies count like shapes of the page, so a master with many shapes shown on many pages meets
    // the same limit, and each copy gets a number of its own.
    shape_count_ = saturating_add_u64(shape_count_, 1);
    if (shape_count_ > kMaxOdpShapes)
      return ConvertError::limit(odf_limit_text("ODP shape count exceeds ", kMaxOdpShapes));
    shape.number = shape_count_;
    for (Node& node : emit_odp_shape(shape, *a_.tables)) page_->nodes.push_back(std::move(node));
  }
  return ok_status();
}

// Needs an open shape. Both limits are tested before the text grows, and both totals run on from
// shape to shape.
Status OdpWalker::append_shape_text(std::string_view text) {
  text_bytes_ = saturating_add_u64(text_bytes_, text.size());
  if (text_bytes_ > kMaxOdpTextBytes) {
    return ConvertError::limit(odf_limit_text("ODP slide text exceeds ", kMaxOdpTextBytes, " bytes"));
  }
  std::uint64_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  text_lines_ = saturating_add_u64(text_lines_, lines);
  if (text_lines_ > kMaxOdpTextLines) {
    return ConvertError::limit(odf_limit_text("ODP slide text exceeds ", kMaxOdpTextLines, " lines"));
  }
  shape_->text += text;
  return ok_status();
}

// The order matters: the white sheet is added first, the background repaints or covers it, and the
// master's shapes follow. Only then do the page's own children arrive.
Status OdpWalker::start_page(const xml::XmlTag& tag, bool empty) {
  OdpPageContext& pages = *a_.pages;
  // The count lives in the page context, not in the walker, and is tested before it is raised, so
  // a limit of 10 lets the tenth page through and refuses the next.
  if (pages.page_count >= pages.page_limit) {
    return ConvertError::limit(odf_limit_text("ODP slide count exceeds ", pages.page_limit));
  }
  ++pages.page_count;
  const auto [width, height] = odp_page_size(tag, *a_.tables, a_.drawing);
  Page page;
  page.number = pages.page_count;
  page.width = width;
  page.height = height;
  page.source_format = a_.drawing ? "odg" : "odp";
  const std::optional<std::string> name = xml::attr_local(tag, "name");
  // A name of white space alone is treated as none, and the third page is then called "Slide 3" or
  // "Page 3".
  if (name && !trim_unicode_white_space(*name).empty()) {
    page.title = *name;
  } else {
    page.title = (a_.drawing ? "Page " : "Slide ") + std::to_string(page.number);
  }
  page.description = a_.drawing ? "OpenDocument drawing page" : "OpenDocument presentation page";
  page.nodes.push_back(odp_page_background(width, height));
  LQ_TRY(draw_page_background(tag, page));
  // draw_master_shapes reads the page number from page_ and adds its nodes there, so this must
  // come first.
  page_ = std::move(page);
  LQ_TRY(draw_master_shapes(tag));
  if (!empty) return ok_status();
  // An empty page has no end event to send it out, so it goes to the sink here with its background
  // and master shapes.
  Page done = std::move(*page_);
  page_.reset();
  return pages.sink->emit_page(std::move(done));
}

// The page's background fill, from its own drawing-page style when that sets one, else
// from its master's. A solid colour fills the sheet; a bitmap is drawn over it, the picture embedded
// again on every page that shows it, charged to the document's image budgets.
Status OdpWalker::draw_page_background(const xml::XmlTag& tag, Page& page) {
  // Returns a pointer into the tables, or null when the style is unknown or sets no fill. The
  // tables must not be changed while it is in use.
  const auto fill_of = [this](const std::optional<std::string>& style) -> const OdpPageFill* {
    if (!style) return nullptr;
    const auto found = a_.tables->page_displays.find(*style);
    if (found == a_.tables->page_displays.end() || found->second.background.fill.empty()) return nullptr;
    return &found->second.background;
  };
  // A page style that says "none" does set a fill, so the master's background is not consulted for
  // it.
  const OdpPageFill* fill = fill_of(xml::attr_local(tag, "style-name"));
  if (!fill) {
    if (const auto master = xml::attr_local(tag, "master-page-name")) {
      const auto style = a_.tables->master_page_styles.find(*master);
      // The argument is a temporary, but the result points at the table entry, not at the
      // argument, so it stays valid.
      if (style != a_.tables->master_page_styles.end()) fill = fill_of(style->second);
    }
  }
  // A solid or gradient background paints the page's white sheet, the node drawn just
  // before.
  const auto paint_sheet = [&page](Paint paint) {
    // Searched from the back, where the sheet was just added, and recognised by its id.
    for (auto node = page.nodes.rbegin(); node != page.nodes.rend(); ++node) {
      auto* sheet = std::get_if<PathNode>(&node->v);
      if (sheet && sheet->id == "odp-slide-background") {
        sheet->fill = std::move(paint);
        break;
      }
    }
    return ok_status();
  };
  if (fill && fill->fill == "solid" && !fill->colour.empty()) return paint_sheet(PaintSolid{fill->colour, 1});
  if (fill && fill->fill == "gradient") {
    const auto gradient = a_.tables->gradients.find(fill->gradient_name);
    // An unknown gradient leaves the white sheet as it is, without a notice.
    if (gradient == a_.tables->gradients.end()) return ok_status();
    const bool tenths = odf_angles_in_tenths(a_.tables->odf_version, a_.tables->generator);
    return paint_sheet(odp_gradient_paint(gradient->second, tenths, 0, 0, page.width, page.height));
  }
  if (!fill || fill->fill != "bitmap") return ok_status();
  const auto image = a_.tables->fill_images.find(fill->image_name);
  if (image == a_.tables->fill_images.end()) return ok_status();
  LQ_ASSIGN_OR_RETURN(std::optional<EmbeddedImage> picture, embed_package_href(image->second));
  if (!picture) return ok_status();
  add_odp_bitmap_background(page, *picture, *fill);
  return ok_status();
}

// The shape is counted before it is parsed, so one that turns out to have nothing to draw still
// uses up a number.
Status OdpWalker::shape_start(const xml::XmlTag& tag, std::string_view local, bool empty) {
  shape_count_ = saturating_add_u64(shape_count_, 1);
  if (shape_count_ > kMaxOdpShapes)
    return ConvertError::limit(odf_limit_text("ODP shape count exceeds ", kMaxOdpShapes));
  LQ_ASSIGN_OR_RETURN(std::optional<OdpShape> shape, parse_odp_shape(local, tag, shape_count_));
  // No shape is opened, so a drawable element inside this one can still start a shape of its own.
  if (!shape) return ok_status();
  shape_class_ = xml::attr_local(tag, "class").value_or(std::string());
  if (odp_styles_missing(*shape, *a_.tables)) {
    warn_once(styles_warned_,
              "some ODP named graphic or text styles were not found; default visual properties were used");
  }
  shape_ = std::move(shape);
  // Numbering starts afresh for every shape; the items of one text frame do not continue in the
  // next.
  list_numbers_.reset();
  if (empty) finish_shape();
  return ok_status();
}

Status OdpWalker::embed_package_picture(const xml::XmlTag& tag) {
  if (!shape_) {
    warn("ODP image outside a supported frame was omitted");
    return ok_status();
  }
  // A frame lists its picture's forms in order of preference (an SVG, then a PNG for
  // consumers without SVG): the first one accepted is the picture, the rest are not read.
  if (shape_->image) return ok_status();
  LQ_ASSIGN_OR_RETURN(std::optional<EmbeddedImage> picture, embed_package_href(xml::attr_local(tag, "href")));
  if (picture) {
    // Only an accepted picture is stored. After a failure the image stays unset, and the next form
    // in the frame gets its turn.
    shape_->image = std::move(picture->data_uri);
    shape_->image_orientation = picture->orientation;
  }
  return ok_status();
}

// A package picture named by `href`, checked and charged to the document's image budgets;
// nothing, with its warning, when it is left out.
Result<std::optional<EmbeddedImage>> OdpWalker::embed_package_href(const std::optional<std::string>& href) {
  if (!a_.package) {
    warn("flat OpenDocument images are omitted; external resources are not fetched");
    return std::optional<EmbeddedImage>();
  }
  if (!href || trim_unicode_white_space(*href).empty()) {
    warn("ODP image without a package href was omitted");
    return std::optional<EmbeddedImage>();
  }
  // External references are turned away before the count is raised, so they do not use up the
  // number of pictures allowed.
  if (is_external_reference(*href, false)) {
    warn("external ODP image resources are not fetched");
    return std::optional<EmbeddedImage>();
  }
  if (a_.images->count >= kMaxOdfImages) {
    warn(kImageCountWarning);
    return std::optional<EmbeddedImage>();
  }
  // Raised before the picture is read, so a missing or broken part counts as well and a long list
  // of them cannot go on without end.
  ++a_.images->count;
  LQ_ASSIGN_OR_RETURN(OdfImageOutcome outcome, embed_package_image(*a_.package, *href, kOdpPackageTexts, *a_.images));
  if (!outcome.image) warn(outcome.warning);
  // A notice may come with an accepted picture, whereas the warning above explains why there is
  // none.
  if (outcome.notice) warn(*outcome.notice);
  return std::move(outcome.image);
}

Status OdpWalker::finish_inline_image() {
  // The data and the reference are taken out before any return below, so nothing of this picture
  // is left over for the next one.
  std::string buffer = std::move(*capture_);
  capture_.reset();
  const std::optional<std::string> reference = std::move(pending_reference_);
  pending_reference_.reset();
  if (!shape_) {
    warn("ODP inline image outside a supported frame was omitted");
    return ok_status();
  }
  if (shape_->image) return ok_status();  // an earlier form of the frame's picture was accepted
  if (trim_unicode_white_space(buffer).empty()) {
    // With no data to read, the href tells a picture kept outside the document from one whose data
    // is absent.
    if (reference && is_external_reference(*reference, false)) {
      warn("external ODP image resources are not fetched");
    } else {
      warn("ODP inline office:binary-data image was empty or malformed");
    }
    return ok_status();
  }
  if (a_.images->count >= kMaxOdfImages) {
    warn(kImageCountWarning);
    return ok_status();
  }
  ++a_.images->count;
  OdfImageOutcome outcome = embed_inline_image(buffer, kOdpInlineTexts, *a_.images);
  if (!outcome.image) {
    warn(outcome.warning);
  } else {
    shape_->image = std::move(outcome.image->data_uri);
    shape_->image_orientation = outcome.image->orientation;
  }
  if (outcome.notice) warn(*outcome.notice);
  return ok_status();
}

}  // namespace

// The limits counted in the walker start again with each call. The tables, the picture budgets and
// the page count sit behind the arguments and carry over when the caller passes the same ones
// again.
Status walk_odp_xml(const OdpWalkArgs& args) {
  OdpWalker walker(args);
  return walker.run();
}

}  // namespace lq::odf
