// Pictures of the text body: package entries and inline Base64, placed as centred blocks
// between the text before and after them; inside tables their alternative text in brackets.
#include <cmath>
#include <string>

#include "base/text_utf8.hpp"
#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// The entries are matched by position: the same slot in this table and in kOdtPackageTexts words
// the same kind of failure, so a message moved or inserted in one table has to move in the other
// and in OdfImageTexts too.
constexpr OdfImageTexts kOdtInlineTexts{
    "malformed ODT inline office:binary-data image was omitted",
    "ODT inline image exceeded the per-image byte limit",
    "",
    "",
    "unsupported ODT inline image type was omitted; PNG, JPEG, GIF, BMP, TIFF, SVG and metafile pictures are drawn",
    "invalid ODT inline PNG/JPEG image was omitted",
    "ODT inline images exceeded the pixel limit",
    "ODT inline images exceeded the total byte limit",
    "ODT inline images exceeded the total data URI limit",
    "invalid ODT inline GIF/BMP/TIFF image was omitted",
    "ODT inline SVG pictures with scripts or other active content were omitted",
    "invalid ODT inline SVG picture was omitted",
};

constexpr OdfImageTexts kOdtPackageTexts{
    "",
    "ODT image parts exceeding the per-image byte limit were omitted",
    "missing ODT image parts were omitted",
    "ODT image path escaped the package or was invalid and was omitted",
    "unsupported ODT image types were omitted; PNG, JPEG, GIF, BMP, TIFF, SVG and metafile pictures are drawn",
    "invalid ODT PNG/JPEG images were omitted",
    "ODT images exceeding the per-image or total pixel limit were omitted",
    "ODT images exceeding the total decoded image byte limit were omitted",
    "ODT images exceeding the total data URI byte limit were omitted",
    "invalid ODT GIF/BMP/TIFF images were omitted",
    "ODT SVG pictures with scripts or other active content were omitted",
    "invalid ODT SVG pictures were omitted",
};

// A name made only of white space is dropped before the lookup, so it counts as absent and cannot
// hide the names of the open frames; the fixed text is used only when neither yields anything.
std::string image_alt_text(const xml::XmlTag& tag, const std::vector<std::string>& frame_names) {
  std::optional<std::string> own = xml::attr_local(tag, "name");
  if (own && trim_unicode_white_space(*own).empty()) own.reset();
  return alt_text_or_frame_name(own, frame_names).value_or("Embedded image");
}

// The float of a frame anchored in the text (to its paragraph or a character) whose style
// wraps text round it: the side the wrap names, or the wider one.
std::optional<ImageFloat> frame_float(const OdtOpenFrame& frame, const OdtFrameStyle& style) {
  // A frame without an anchor type passes this test; only an explicit other value, such as "page"
  // or "as-char", rules the float out.
  if (frame.anchor && *frame.anchor != "paragraph" && *frame.anchor != "char") return std::nullopt;
  if (!style.wrap || *style.wrap == "none") return std::nullopt;
  ImageFloat at;
  const std::string& wrap = *style.wrap;
  if (wrap == "run-through") {
    at.flow = ImageFloat::Flow::through;
  } else if (wrap == "left") {
    at.flow = ImageFloat::Flow::left;
  } else if (wrap == "right") {
    // The three keywords named next keep the flow ImageFloat starts with; an unknown keyword gives
    // no float at all, so the picture stays a centred block.
    at.flow = ImageFloat::Flow::right;
  } else if (wrap != "parallel" && wrap != "dynamic" && wrap != "biggest") {
    return std::nullopt;
  }
  // The renderer keeps the picture in the text area, so a far right place stands for "at
  // the right edge"; a centred picture is placed by its width from the middle.
  constexpr double kFarRight = 1e6;
  const std::string pos = style.horizontal_pos.value_or("center");
  // The frame's own x counts only for these two keywords, and a missing x is then 0. With "right"
  // an x of 40 is ignored, and with "left" or "inside" the place stays as ImageFloat sets it up.
  if (pos == "from-left" || pos == "from-inside") {
    at.x = frame.x.value_or(0);
  } else if (pos == "right" || pos == "outside") {
    at.x = kFarRight;
  } else if (pos == "center") {
    at.place = ImageFloat::Place::centre;
  }
  if (style.vertical_pos.value_or("top") == "from-top") at.y = frame.y.value_or(0);
  return at;
}

}  // namespace

// Pushes onto frame_names_ and frames_ together, with an empty string for a frame without a name,
// so both stacks gain one entry per frame. image_placement and emit_odt_image read the innermost
// frame from the back.
void OdtBodyWalker::frame_start(const xml::XmlTag& tag) {
  frame_names_.push_back(xml::attr_local(tag, "name").value_or(std::string()));
  OdtOpenFrame frame;
  // Lengths beyond the largest page a side are no place on a page.
  const auto length = [&tag](std::string_view name) -> std::optional<double> {
    const std::optional<std::string> text = xml::attr_local(tag, name);
    const std::optional<double> value = text ? parse_odf_length(*text) : std::nullopt;
    // The comparison is negated so that NaN is refused as well: a plain "greater than" test would
    // be false for it and let it through. Negative lengths within the bound pass, which x and y
    // may need; image_placement checks the signs of width and height.
    if (!value || !(std::abs(*value) <= kMaxPageSide)) return std::nullopt;
    return value;
  };
  constexpr std::size_t kMaxKeywordBytes = 32;
  frame.style = xml::attr_local(tag, "style-name");
  frame.anchor = xml::attr_local(tag, "anchor-type");
  if (frame.style && frame.style->size() > kMaxOdtIdentifierBytes) frame.style.reset();
  if (frame.anchor && frame.anchor->size() > kMaxKeywordBytes) frame.anchor.reset();
  frame.x = length("x");
  frame.y = length("y");
  frame.width = length("width");
  frame.height = length("height");
  frames_.push_back(std::move(frame));
}

OdtImagePlacement OdtBodyWalker::image_placement() const {
  OdtImagePlacement placement;
  if (frames_.empty()) return placement;
  const OdtOpenFrame& frame = frames_.back();
  // The size is taken only as a pair: a frame 200 wide with no height, or a height of 0, sets
  // neither. The float below does not depend on it.
  if (frame.width && frame.height && *frame.width > 0 && *frame.height > 0) {
    placement.width = *frame.width;
    placement.height = *frame.height;
  }
  placement.float_at = frame_float(frame, resolve_frame_style(sheet_, frame.style));
  return placement;
}

Status OdtBodyWalker::image_start(const xml::XmlTag& tag, bool empty) {
  // Only a tag with content sets image_, and image_end clears it, so a self-closing image never
  // counts as open here.
  if (image_) return ConvertError::invalid("nested OpenDocument images are invalid");
  // A frame lists its content's forms in order of preference (a formula, an SVG, then a
  // picture for readers without them): once one is shown, the rest are passed over whole.
  if (!frames_.empty() && frames_.back().picture_shown) {
    // At a start tag the element is not yet on stack_, hence the + 1: with 7 elements open the
    // depth is 8, the size image_end sees at the matching end tag. Zero means nothing is being
    // skipped, and the test keeps an inner image from overwriting the outer depth.
    if (!empty && skipped_image_depth_ == 0) skipped_image_depth_ = stack_.size() + 1;
    return ok_status();
  }
  // The paragraph that holds the picture goes on after it; a picture between paragraphs
  // (anchored to the page) opens none.
  std::optional<OdtParagraphBuilder> saved;
  // The kind, level and properties are copied before flush_paragraph closes the text so far; the
  // text after the picture then continues in the same style as a paragraph marked reopened.
  if (paragraph_) {
    saved.emplace();
    saved->kind = paragraph_->kind;
    saved->level = paragraph_->level;
    saved->base_props = paragraph_->base_props;
    saved->current_props = paragraph_->current_props;
    saved->reopened = true;
  }
  flush_paragraph();
  const auto take_count = [&]() {
    // The count is taken before any decoding, so a picture that later proves unreadable still uses
    // up one place.
    if (image_totals_.count < kMaxOdfImages) {
      ++image_totals_.count;
      return true;
    }
    record_once(image_count_warned_, "ODT image count exceeded the supported limit; remaining images were omitted");
    return false;
  };
  OdtOpenImage image;
  // Must be set before reopen runs, since reopen reads float_at to decide whether the
  // approximation warning is due.
  image.placement = image_placement();
  const auto reopen = [&]() {
    if (cell_) return;
    if (!image.placement.float_at && !page_shape_) {
      record_once(anchors_warned_,
                  "ODT inline image anchors, wrapping, and frame placement are approximated as centered flow blocks");
    }
    if (saved) paragraph_ = std::move(saved);
  };
  image.href = xml::attr_local(tag, "href");
  image.alt_text = image_alt_text(tag, frame_names_);
  image.depth = stack_.size() + 1;
  image.in_table = table_.has_value();
  if (empty) {
    reopen();
    // The paragraph is reopened before this test, so the text after an omitted picture still keeps
    // its style.
    if (!take_count()) return ok_status();
    return emit_odt_image(image.href, std::nullopt, image.alt_text, image.in_table, image.placement);
  }
  // An image over the limit is still opened, so that its end tag finds a matching image_;
  // image_end then drops it without emitting.
  image.over_limit = !take_count();
  reopen();
  image_ = std::move(image);
  return ok_status();
}

Status OdtBodyWalker::image_end() {
  if (skipped_image_depth_ != 0 && stack_.size() == skipped_image_depth_) {
    skipped_image_depth_ = 0;
    return ok_status();
  }
  if (!image_) return ConvertError::invalid("OpenDocument image ended without opening");
  if (stack_.size() != image_->depth) return ConvertError::invalid("mismatched OpenDocument image nesting");
  // Taken out and cleared before anything can return, so neither an omitted image nor an error
  // leaves one open.
  OdtOpenImage image = std::move(*image_);
  image_.reset();
  if (image.over_limit) return ok_status();
  return emit_odt_image(image.href, image.has_binary_data ? image.binary_data : std::nullopt, image.alt_text,
                        image.in_table, image.placement);
}

Status OdtBodyWalker::binary_data_text(std::string_view text) {
  if (!image_ || !image_->binary_data) return ok_status();
  // Tested before appending, so the buffer never grows past the limit; data of exactly the limit
  // is accepted.
  if (image_->binary_data->size() + text.size() > kMaxInlineBase64Bytes) {
    return ConvertError::limit(
        odf_limit_text("ODT inline image base64 exceeds the ", kMaxInlineBase64Bytes, "-byte limit"));
  }
  *image_->binary_data += text;
  return ok_status();
}

Status OdtBodyWalker::emit_odt_image(const std::optional<std::string>& href, const std::optional<std::string>& base64,
                                     const std::string& alt_text, bool in_table, const OdtImagePlacement& placement) {
  if (!frames_.empty() && frames_.back().picture_shown) return ok_status();
  OdfImageOutcome outcome;
  // Inline data wins over an href and needs no package, so it also works in flat documents. An
  // href is tested for blank, then external, and only then looked up in the package.
  if (base64) {
    outcome = embed_inline_image(*base64, kOdtInlineTexts, image_totals_);
  } else if (!package_) {
    outcome.warning =
        "flat OpenDocument images and external resources are omitted; package-linked PNG/JPEG images are supported";
  } else if (!href || trim_unicode_white_space(*href).empty()) {
    outcome.warning = "ODT image without a package href was omitted";
  } else if (is_external_reference(*href, true)) {
    outcome.warning = "external ODT image resources are not fetched";
  } else {
    LQ_ASSIGN_OR_RETURN(outcome, embed_package_image(*package_, *href, kOdtPackageTexts, image_totals_));
  }
  // picture_shown stays false here, so when an SVG is omitted the next form in the same frame, say
  // a PNG, still gets its turn.
  if (!outcome.image) {
    push_unique_warning(out_.warnings, outcome.warning);
    return ok_status();
  }
  if (outcome.notice) push_unique_warning(out_.warnings, *outcome.notice);
  DocumentBlock::Image block = image_block(*outcome.image, alt_text);
  if (in_table) {
    // Set before placing, so a picture dropped by the table's limit also ends the search through
    // this frame's other forms. Only the size of the placement goes on to a cell picture; its
    // float is not used.
    if (!frames_.empty()) frames_.back().picture_shown = true;
    place_cell_picture(std::move(block), placement);
    return ok_status();
  }
  block.shown_width = placement.width;
  block.shown_height = placement.height;
  block.float_at = placement.float_at;
  if (!frames_.empty()) frames_.back().picture_shown = true;
  emit_block(DocumentBlock{std::move(block)});
  return ok_status();
}

// A picture of the open cell, drawn at the top of its cell (its frame's name is no text of it).
void OdtBodyWalker::place_cell_picture(DocumentBlock::Image block, const OdtImagePlacement& placement) {
  // image_start derives in_table from table_ alone, so a picture between cells can arrive here; it
  // is dropped without a warning.
  if (!table_ || !row_ || !cell_) return;
  // The count belongs to the table, so all its cells share one allowance.
  if (table_->picture_count >= kMaxOdtCellPictures) {
    record_once(table_images_warned_, "ODT table cells hold more pictures than are drawn; the rest were omitted");
    return;
  }
  ++table_->picture_count;
  CellPicture picture;
  // The number of cells already in the row serves as a zero-based index: with two there, the
  // picture gets column 2.
  picture.column = row_->cells.size();
  picture.href = std::move(block.href);
  picture.alt = std::move(block.alt);
  picture.width = block.width;
  picture.height = block.height;
  picture.shown_width = placement.width;
  picture.shown_height = placement.height;
  picture.orientation = block.orientation;
  row_->pictures.push_back(std::move(picture));
}

}  // namespace lq::odf
