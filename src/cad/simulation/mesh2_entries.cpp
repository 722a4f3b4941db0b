#include "cad/simulation/mesh2_entries.hpp"

namespace lq {

ConvertResult convert_unv(InputFile& /*input*/, std::uint64_t /*max_input_bytes*/, DirectoryPageSink& /*sink*/) { return no_converter("unv"); }

ConvertResult convert_abaqus(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("abaqus"); }

ConvertResult convert_nastran(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("nastran"); }

ConvertResult convert_lsdyna(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("lsdyna"); }

ConvertResult convert_medit(InputFile& /*input*/, std::uint64_t /*max_input_bytes*/, DirectoryPageSink& /*sink*/) { return no_converter("medit"); }

ConvertResult convert_su2(InputFile& /*input*/, std::uint64_t /*max_input_bytes*/, DirectoryPageSink& /*sink*/) { return no_converter("su2"); }

ConvertResult convert_tecplot(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("tecplot"); }

ConvertResult convert_ensight(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ensight"); }

ConvertResult convert_ensight_geometry(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("ensight"); }

ConvertResult convert_plot3d(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("plot3d"); }

ConvertResult convert_cdb(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("cdb"); }

}  // namespace lq
