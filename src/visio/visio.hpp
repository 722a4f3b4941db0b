// The Visio converters (format "visio"): drawing packages (convert_vsdx) and Visio 2003 XML
// drawings (convert_visio, for the "vdx" extension). Only each shape's own ShapeSheet data is
// drawn; masters, themes, group members and foreign objects are reported, not drawn.
#pragma once

#include "core/converter.hpp"
#include "zip/opc_package.hpp"

namespace lq {

ConvertResult convert_vsdx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_visio(const Path& input_path, const ConvertOptions& options, PageSink& sink);

namespace visio {
// The package converter over an opened package, and the VDX converter over the drawing's
// bytes (the fuzz target's roads in).
Result<Warnings> convert_vsdx_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink);
Result<Warnings> convert_vdx_bytes(std::string_view text, const ConvertOptions& options, PageSink& sink);
}  // namespace visio

}  // namespace lq
