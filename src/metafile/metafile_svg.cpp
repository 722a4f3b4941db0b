// The metafile converter entry: inflates EMZ and WMZ data under the byte bound, walks and
// checks the records, runs the converter library and checks what it wrote.
#include "metafile/metafile_svg.hpp"

#include "base/image_mime.hpp"
#include "base/path_names.hpp"
#include "metafile/metafile_internal.hpp"
#include "svg/svgz.hpp"

namespace lq {

namespace {

// The root tag must start within the first 4096 bytes, which leaves room for a prolog, while the
// end tag may stand anywhere. Output cut off before its end tag is refused, and so is a
// self-closing root.
bool looks_like_svg(std::string_view text) {
  const auto open = text.find("<svg");
  return open != std::string_view::npos && open < 4096 && text.find("</svg>") != std::string_view::npos;
}

}  // namespace

std::optional<MetafileKind> metafile_kind_of(std::span<const std::uint8_t> bytes, std::string_view name) {
  const std::optional<std::string_view> sniffed = sniff_image_mime(bytes);
  if (sniffed == "image/x-emf") return MetafileKind::Emf;
  if (sniffed == "image/x-wmf") return MetafileKind::Wmf;
  // Any other recognised signature settles the matter before the name is looked at: PNG bytes
  // named "a.emf" give no kind.
  if (sniffed) return std::nullopt;
  const std::string ext = lower_path_extension(name);
  if (ext == "emf" || ext == "emz") return MetafileKind::Emf;
  if (ext == "wmf" || ext == "wmz") return MetafileKind::Wmf;
  return std::nullopt;
}

std::string_view metafile_label(MetafileKind kind) { return kind == MetafileKind::Emf ? "EMF" : "WMF"; }

Result<std::string> metafile_to_svg(std::span<const std::uint8_t> bytes, MetafileKind kind,
                                    const MetafileLimits& limits) {
  const std::string label(metafile_label(kind));
  if (bytes.size() > limits.max_bytes) {
    return ConvertError::limit(label + " data exceeds " + std::to_string(limits.max_bytes) + " bytes");
  }
  // Declared outside the branch because `bytes` is pointed at it after inflating; the walkers
  // below read through that view, so the buffer has to outlive the block.
  std::vector<std::uint8_t> inflated;
  if (is_gzip_data(bytes)) {
    // The same bound applies twice, to the compressed input above and to the inflated bytes here,
    // so a small input cannot expand past it. Only the limit error keeps its kind; other failures
    // become one "damaged" message.
    auto plain = inflate_svgz(bytes, limits.max_bytes);
    if (!plain.ok()) {
      if (plain.error().kind == ErrorKind::LimitExceeded) {
        return ConvertError::limit("compressed " + label + " data inflates past " + std::to_string(limits.max_bytes) +
                                   " bytes");
      }
      return ConvertError::invalid("compressed " + label + " data is damaged");
    }
    inflated = std::move(*plain);
    bytes = inflated;
  }
  std::string svg;
  if (kind == MetafileKind::Emf) {
    LQ_ASSIGN_OR_RETURN(const auto records, metafile::walk_emf(bytes, limits));
    LQ_ASSIGN_OR_RETURN(svg, metafile::emf_library_svg(records));
  } else {
    // Unlike the EMF records, the WMF walk returns an owned, corrected copy, which is moved on
    // because the library step takes it by value and extends it.
    LQ_ASSIGN_OR_RETURN(auto records, metafile::walk_wmf(bytes, limits));
    LQ_ASSIGN_OR_RETURN(svg, metafile::wmf_library_svg(std::move(records)));
  }
  // Tested before the text is searched and copied. The bound covers what the library wrote, not
  // the few attributes and the style that are added afterwards.
  if (svg.size() > limits.max_svg_bytes) {
    return ConvertError::limit(label + " drawing exceeds " + std::to_string(limits.max_svg_bytes) + " bytes of SVG");
  }
  if (!looks_like_svg(svg)) return ConvertError::invalid("the " + label + " converter wrote no SVG document");
  // The WMF library writes polylines without a fill, which SVG would fill black; a metafile
  // polyline is only ever stroked.
  auto standalone =
      metafile::standalone_svg(svg, kind == MetafileKind::Wmf ? "<style>polyline{fill:none}</style>" : "");
  if (!standalone.ok()) return ConvertError::invalid("the " + label + " converter wrote no SVG document");
  return standalone;
}

}  // namespace lq
