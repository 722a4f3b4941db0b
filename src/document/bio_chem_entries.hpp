// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// The definitions leave the path, options and sink unread, so a path that does not exist gets the
// same answer as one that does.
ConvertResult convert_dif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// `variant` picks the format id in the answer: true reports "fastq", false "fasta".
ConvertResult convert_fastx(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
// `variant` true reports "gtf", false "gff3". Swapping the two compiles silently, as the flag is a
// plain bool.
ConvertResult convert_gff(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_sylk(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mol2(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_vcf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wig(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rxn(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The tag stands before the sink here, while the bool of the variant entries comes after it. The
// id in the answer is looked up with format_id, so pass a real tag such as the mol or sdf one;
// kNotMolfile, the negative answer of sniff_mol, lies one past the last tag and must be filtered
// out first.
ConvertResult convert_molfile(const Path& input_path, const ConvertOptions& options, FormatTag tag, PageSink& sink);
ConvertResult convert_arff(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// `variant` true reports "bedgraph", false "bed".
ConvertResult convert_bed(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_sam(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_maf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_marc21(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_newick(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_stockholm(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_clustal(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_nexus(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_genbank(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_embl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_uniprot(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rinex(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
