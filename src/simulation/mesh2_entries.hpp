// Converter entries of the simulation mesh formats read as one text (or, for MEDIT, one
// byte buffer), called by the dispatch table: each reads its file under its byte limit,
// checks the text, runs its reader and draws the mesh as one page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_unv(InputFile& input, std::uint64_t max_input_bytes, DirectoryPageSink& sink);
ConvertResult convert_abaqus(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_nastran(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_lsdyna(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_medit(InputFile& input, std::uint64_t max_input_bytes, DirectoryPageSink& sink);
ConvertResult convert_su2(InputFile& input, std::uint64_t max_input_bytes, DirectoryPageSink& sink);
ConvertResult convert_tecplot(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_ensight(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ensight_geometry(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_plot3d(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);
ConvertResult convert_cdb(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink);

// The CAD front door's road to the universal-file and MEDIT readers: the same frame, into
// the front door's sink.
ConvertResult render_unv_file(InputFile& input, std::uint64_t max_input_bytes, PageSink& sink);
ConvertResult render_medit_file(InputFile& input, std::uint64_t max_input_bytes, PageSink& sink);

}  // namespace lq
