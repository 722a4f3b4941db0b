#include "document/bio_chem_entries.hpp"

namespace lq {

ConvertResult convert_dif(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("dif"); }

ConvertResult convert_fastx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, bool variant) { return no_converter(variant ? "fastq" : "fasta"); }

ConvertResult convert_gff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, bool variant) { return no_converter(variant ? "gtf" : "gff3"); }

ConvertResult convert_sylk(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sylk"); }

ConvertResult convert_mol2(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mol2"); }

ConvertResult convert_vcf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("vcf"); }

ConvertResult convert_wig(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("wig"); }

ConvertResult convert_rxn(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("rxn"); }

ConvertResult convert_molfile(const Path& /*input_path*/, const ConvertOptions& /*options*/, FormatTag tag, PageSink& /*sink*/) { return no_converter(format_id(tag)); }

ConvertResult convert_arff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("arff"); }

ConvertResult convert_bed(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, bool variant) { return no_converter(variant ? "bedgraph" : "bed"); }

ConvertResult convert_sam(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sam"); }

ConvertResult convert_maf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("maf"); }

ConvertResult convert_marc21(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("marc21"); }

ConvertResult convert_newick(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("newick"); }

ConvertResult convert_stockholm(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("stockholm"); }

ConvertResult convert_clustal(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("clustal"); }

ConvertResult convert_nexus(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("nexus"); }

ConvertResult convert_genbank(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("genbank"); }

ConvertResult convert_embl(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("embl"); }

ConvertResult convert_uniprot(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("uniprot"); }

ConvertResult convert_rinex(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("rinex"); }

}  // namespace lq
