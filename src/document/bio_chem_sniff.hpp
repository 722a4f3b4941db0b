// Content sniffers of the bioinformatics and chemistry files, asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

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
bool sniff_newick(std::span<const std::uint8_t> head);
bool sniff_nexus(std::span<const std::uint8_t> head);
bool sniff_rinex(std::span<const std::uint8_t> head);
bool sniff_rxn(std::span<const std::uint8_t> head);
bool sniff_sam(std::span<const std::uint8_t> head);
bool sniff_stockholm(std::span<const std::uint8_t> head);
bool sniff_sylk(std::span<const std::uint8_t> head);
bool sniff_uniprot(std::span<const std::uint8_t> head);
bool sniff_vcf(std::span<const std::uint8_t> head);
bool sniff_wig(std::span<const std::uint8_t> head);

}  // namespace lq
