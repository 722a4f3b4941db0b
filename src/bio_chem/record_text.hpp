// The record and tree converters over a text already held in memory, for the fuzz targets
// and the tests: each is its converter entry after the file has been read, with the same
// checks (UTF-8 included), limits, messages and pages.
#pragma once

#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_bed_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool bedgraph);
ConvertResult convert_wig_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gff_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool gtf,
                               bool cut = false);
ConvertResult convert_vcf_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
// `cut`: the text is the first part of a longer file.
ConvertResult convert_sam_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool cut = false);
ConvertResult convert_maf_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_embl_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dif_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_arff_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fastx_text(std::string_view text, const ConvertOptions& options, PageSink& sink, bool fastq,
                                 bool cut = false);
ConvertResult convert_genbank_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_uniprot_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_clustal_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_stockholm_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_newick_text(std::string_view text, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_nexus_text(std::string_view text, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
