// Content sniffers of the bioinformatics and chemistry files, asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/converter.hpp"
#include "core/format_tag.hpp"

namespace lq {

// The answer of sniff_mol when the head is no molfile: one past the last format tag.
inline constexpr FormatTag kNotMolfile = static_cast<FormatTag>(kFormatTagCount);

bool sniff_arff(std::span<const std::uint8_t> head);
bool sniff_bed(std::span<const std::uint8_t> head);
bool sniff_bedgraph(std::span<const std::uint8_t> head);
bool sniff_clustal(std::span<const std::uint8_t> head);
bool sniff_dif(std::span<const std::uint8_t> head);
bool sniff_embl(std::span<const std::uint8_t> head);
bool sniff_fasta(std::span<const std::uint8_t> head);
bool sniff_fastq(std::span<const std::uint8_t> head);
bool sniff_genbank(std::span<const std::uint8_t> head);
bool sniff_gff3(std::span<const std::uint8_t> head);
bool sniff_gtf(std::span<const std::uint8_t> head);
bool sniff_maf(std::span<const std::uint8_t> head);
bool sniff_marc21(std::span<const std::uint8_t> head);
// The tag of a single molfile (mol) or of an SD file (sdf), else kNotMolfile.
FormatTag sniff_mol(std::span<const std::uint8_t> head);
bool sniff_mol2(std::span<const std::uint8_t> head);
// The element symbol drawn for a SYBYL atom type: C.ar gives C, CL gives Cl, digits only X.
std::string mol2_element_symbol(std::string_view atom_type);
bool sniff_newick(std::span<const std::uint8_t> head);
bool sniff_nexus(std::span<const std::uint8_t> head);
bool sniff_rinex(std::span<const std::uint8_t> head);
bool sniff_rxn(std::span<const std::uint8_t> head);
bool sniff_sam(std::span<const std::uint8_t> head);
bool sniff_stockholm(std::span<const std::uint8_t> head);
bool sniff_sylk(std::span<const std::uint8_t> head);
bool sniff_uniprot(std::span<const std::uint8_t> head);
bool sniff_vcf(std::span<const std::uint8_t> head);
// Genomic VCF records without a header: the first line has the eight fixed tab-separated
// fields, with a whole-number position and non-empty REF and ALT.
bool sniff_vcf_records(std::span<const std::uint8_t> head);
bool sniff_wig(std::span<const std::uint8_t> head);

ConvertResult convert_dif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_fastx(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_gff(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_sylk(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The SYLK converter over bytes already read (the fuzz target's entry).
ConvertResult convert_sylk_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mol2(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_vcf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wig(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rxn(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_molfile(const Path& input_path, const ConvertOptions& options, FormatTag tag, PageSink& sink);
ConvertResult convert_arff(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_bed(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_sam(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_maf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_marc21(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The MARC21 converter over bytes already read (the fuzz target's entry).
ConvertResult convert_marc21_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
// The display text of a MARC field value: "[URL omitted]" for field 856 and for any value
// holding "://", else the value cut to 512 bytes with "…".
std::string redact_url_value(std::string_view value, std::string_view tag);
ConvertResult convert_newick(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_stockholm(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_clustal(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_nexus(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_genbank(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_embl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_uniprot(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The structure converters over bytes already read under their caps (the path entries read
// the file and call these; the fuzz targets call them directly).
ConvertResult convert_molfile_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, FormatTag tag,
                                    PageSink& sink);
ConvertResult convert_rxn_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mol2_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_rinex(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
