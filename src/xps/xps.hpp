// The XPS converter (format "xps"): XML Paper Specification and OpenXPS packages, one page
// per fixed page. Nothing outside the package is read.
#pragma once

#include "core/converter.hpp"
#include "zip/opc_package.hpp"

namespace lq {

ConvertResult convert_xps(const Path& input_path, const ConvertOptions& options, PageSink& sink);

namespace xps {
// The same over an opened package (the fuzz target's road in).
Result<Warnings> convert_xps_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink);
}  // namespace xps

}  // namespace lq
