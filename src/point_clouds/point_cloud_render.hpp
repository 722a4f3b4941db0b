// The point-cloud renderer: a PLY model drawn into one isometric page. Without faces every
// vertex becomes a small circle, grouped into one path per colour; with a face element the
// faces are drawn flat-shaded, back to front. Every point-cloud reader writes PLY text and
// hands it here with a page sink of its own that relabels the page (the page finishers).
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "point_clouds/point_byte_reader.hpp"

namespace lq {

inline constexpr std::uint64_t kPointPageLimit = 200000;

// Reads the model and emits exactly one page to `emit` on success; nothing on failure.
// The renderer's own warnings travel on the page; the returned list is empty.
ConvertResult render_point_cloud(PointByteReader& reader, PageSink& emit);
ConvertResult render_point_cloud(std::string_view ply_text, PageSink& emit);

// PLY files from the CAD front door; the file is closed when the call ends.
ConvertResult render_ply_model(InputFile file, PageSink& sink);

}  // namespace lq
