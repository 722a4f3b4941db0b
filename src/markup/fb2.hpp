// The FictionBook reader's services, for its converter entry and its fuzz target: the one
// document of a ".fb2.zip" archive, the embedded PNG and JPEG resources, and the blocks of
// a whole document text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "markup/markup_text.hpp"
#include "xml/xml_attributes.hpp"

namespace lq {

struct Fb2EmbeddedImage {
  std::string data_uri;
  // The size it shows at (a JPEG's turned by its orientation) and its Exif orientation.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t orientation = 1;
};

// Binary id (as written) to its embedded image.
using Fb2ImageMap = std::unordered_map<std::string, Fb2EmbeddedImage>;

struct Fb2Binaries {
  Fb2ImageMap images;
  std::vector<std::string> warnings;  // each text once
};

// The value, as written with invalid UTF-8 replaced, of the first attribute whose local
// name or whole key is `name`; malformed attributes are passed over.
std::optional<std::string> fb2_attribute(const xml::XmlTag& tag, std::string_view name);
// The one ".fb2" document of an archive, under the archive cap and the entry-name rules.
Result<std::string> read_fb2_zip_document(const Path& input_path, const ConvertOptions& options);
// Every binary resource that is a valid PNG or JPEG image within the budgets.
Result<Fb2Binaries> collect_fb2_binaries(std::string_view text, const ConvertOptions& options);
// The three passes over a document text: resources, header and main body.
Result<MarkdownBlocks> fb2_text_blocks(std::string_view text, const ConvertOptions& options);

}  // namespace lq
