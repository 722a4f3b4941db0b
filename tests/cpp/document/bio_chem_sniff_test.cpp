// The content sniffers of the bioinformatics and chemistry files, each against heads that
// must match and near misses that must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "bio_chem/bio_chem.hpp"
#include "core/format_tag.hpp"

namespace lq {
namespace {

using test::head_bytes;
using test::repeat_text;

// A head cut inside a two-byte character (the first byte of "é").
const std::string kCut = "\xC3";

const std::vector<test::SniffCase>& bio_chem_cases() {
  static const std::vector<test::SniffCase> table = {
      // ARFF: @relation and @attribute in any order, comments cut outside quotes.
      {"arff", sniff_arff, "@RELATION iris\n@ATTRIBUTE a NUMERIC\n@DATA\n", true},
      {"arff", sniff_arff, "% comment\n@attribute a real\n@relation r\n", true},
      {"arff", sniff_arff, "  @relation r % trailing\n\t@attribute a real\n", true},
      {"arff", sniff_arff, "@relation r\n@data\n", false},
      {"arff", sniff_arff, "@attribute a real\n", false},
      {"arff", sniff_arff, "% @relation r\n@attribute a real\n", false},
      {"arff", sniff_arff, "@relation r\n@attribute a real\n" + kCut, false},
      {"arff", sniff_arff, "@relationship r\n@attribute a real\n", false},

      // bedGraph: a track line with type=bedGraph, or a four-field first data line.
      {"bedgraph", sniff_bedgraph, "chr1\t5\t10\t2.5\n", true},
      {"bedgraph", sniff_bedgraph, "  TRACK Type=BedGraph name=x\n", true},
      {"bedgraph", sniff_bedgraph, "# c\nbrowser position chr1\nchr1 5 10 -1e3\n", true},
      {"bedgraph", sniff_bedgraph, "chr1\t5\t10\tgene\n", false},
      {"bedgraph", sniff_bedgraph, "chr1\t5\t10\n", false},
      {"bedgraph", sniff_bedgraph, "chr1\t5\t10\t2.5\t+\n", false},
      {"bedgraph", sniff_bedgraph, "name type=bedgraph\n", false},
      {"bedgraph", sniff_bedgraph, "chr1\t5\t10\t2.5\n" + kCut, false},
      {"bedgraph", sniff_bedgraph, "seq1\t5\t10\t2.5\n", false},
      {"bedgraph", sniff_bedgraph, "chr1\t5\t10\tNaN\n", true},
      // Feature lines and track lines held in program source: indented, or after a statement.
      {"bedgraph", sniff_bedgraph, "\"\"\"Writes.\n\n    chr1\t100\t200\t0.5\n\"\"\"\n", false},
      {"bedgraph", sniff_bedgraph, "\"\"\"\ntrack type=bedGraph\n\"\"\"\nimport os\n", false},

      // BED: 3 to 12 fields, chromosome-like first field, integer start and end.
      {"bed", sniff_bed, "chr1\t5\t10\tgene\n", true},
      {"bed", sniff_bed, "track name=x\n#c\n\nscaffold_7 0 100\n", true},
      {"bed", sniff_bed, "contig9\t+1\t2\n", true},
      {"bed", sniff_bed, "NC_000001.11\t10\t20\tn\t0\t+\n", true},
      {"bed", sniff_bed, "chr1\t-5\t10\n", false},
      {"bed", sniff_bed, "chr1\t5\n", false},
      {"bed", sniff_bed, "Chr1\t5\t10\n", false},
      {"bed", sniff_bed, "chr1 1 2 a b c d e f g h i j\n", false},
      {"bed", sniff_bed, "chr1 1 2 a b c d e f g h i\n", true},
      {"bed", sniff_bed, "x y\nchr1\t5\t10\n", true},
      {"bed", sniff_bed, "import pybedtools\nA = \"\"\"\nchr1\t0\t1000\n\"\"\"\n", false},
      {"bed", sniff_bed, "x = \"\"\"\n    chr1\t5\t10\n\"\"\"\n", false},
      {"bed", sniff_bed, "chr1\t5\t10\n" + kCut, false},

      // CLUSTAL: the first non-blank line starts with CLUSTAL in any case.
      {"clustal", sniff_clustal, "\n  clustal W (1.83) multiple sequence alignment\n", true},
      {"clustal", sniff_clustal, "CLUSTAL\n", true},
      {"clustal", sniff_clustal, "# CLUSTAL\n", false},
      {"clustal", sniff_clustal, "", false},
      {"clustal", sniff_clustal, "CLUSTAL O\n" + kCut, false},

      // DIF: TABLE first, then DATA within the next 16 non-empty lines.
      {"dif", sniff_dif, "TABLE\n0,1\n\"x\"\nVECTORS\n0,2\n\"\"\nDATA\n0,0\n\"\"\n", true},
      {"dif", sniff_dif, "table\n0,1\n\"\"\nDATA\n", false},
      {"dif", sniff_dif, "TABLE\n0,1\n\"\"\ndata\n", false},
      {"dif", sniff_dif, "TABLE\n" + repeat_text("x\n", 15) + "DATA\n", true},
      {"dif", sniff_dif, "TABLE\n" + repeat_text("x\n", 16) + "DATA\n", false},
      {"dif", sniff_dif, "TABLE\n" + repeat_text("x\n\n", 15) + "DATA\n", true},
      {"dif", sniff_dif, "VECTORS\nTABLE\nDATA\n", false},

      // EMBL: the first non-blank line begins with ID and three spaces in any case.
      {"embl", sniff_embl, "ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.\n", true},
      {"embl", sniff_embl, "\n  id   x;\n", true},
      {"embl", sniff_embl, "ID  X56734;\n", false},
      {"embl", sniff_embl, "XX\nID   X56734;\n", false},

      // FASTA and FASTQ.
      {"fasta", sniff_fasta, "\n  >seq1 description\nACGT\n", true},
      {"fasta", sniff_fasta, "ACGT\n>seq1\n", false},
      {"fasta", sniff_fasta, ">seq1\nACGT" + kCut, false},
      {"fastq", sniff_fastq, "@r1\nACGT\n+\nIIII\n", true},
      {"fastq", sniff_fastq, "@r1\n\nACGT\n+r1\n\nIIIII\n", true},
      {"fastq", sniff_fastq, "@r1\nACGT\n+\nIII\n", false},
      {"fastq", sniff_fastq, "@r1\nACGT\n-\nIIII\n", false},
      {"fastq", sniff_fastq, "@r1\nACGT\n+\n", false},
      {"fastq", sniff_fastq, ">r1\nACGT\n+\nIIII\n", false},

      // GenBank: LOCUS alone or followed by a space.
      {"genbank", sniff_genbank, "LOCUS       SCU49845     5028 bp    DNA             PLN       21-JUN-1999\n", true},
      {"genbank", sniff_genbank, "\n locus\n", true},
      {"genbank", sniff_genbank, "LOCUSX 1\n", false},
      {"genbank", sniff_genbank, "DEFINITION x\nLOCUS a\n", false},

      // GFF3 and GTF.
      {"gff3", sniff_gff3, "\n##GFF-Version 3\n", true},
      {"gff3", sniff_gff3, "##gff-version\n", true},
      {"gff3", sniff_gff3, "# comment\n##gff-version 3\n", false},
      {"gff3", sniff_gff3, "##gff-versio\n", false},
      {"gtf", sniff_gtf, "#c\nchr1\tsrc\texon\t1\t10\t.\t+\t.\tgene_id \"g\"; transcript_id \"t\";\n", true},
      {"gtf", sniff_gtf, "chr1\tsrc\texon\t1\t10\t.\t+\t.\ttranscript_id \"t\";\n", true},
      {"gtf", sniff_gtf, "chr1\tsrc\texon\t1\t10\t.\t+\t.\tID=x\nchr1\tsrc\texon\t1\t10\t.\t+\t.\tgene_id \"g\";\n",
       false},
      {"gtf", sniff_gtf, "chr1 src exon 1 10 . + . gene_id \"g\";\n", false},
      {"gtf", sniff_gtf, "chr1\tsrc\texon\tone\t10\t.\t+\t.\tgene_id \"g\";\n", false},
      {"gtf", sniff_gtf,
       "chr1\t\texon\t1\t10\t.\t+\t.\tgene_id \"g\";\nchr1\ts\texon\t1\t10\t.\t+\t.\tgene_id \"g\";\n", true},
      {"gtf", sniff_gtf, "chr1\tsrc\texon\t1\t10\t.\t+\t.\tgene_id \"g\";\textra\n", false},
      {"gtf", sniff_gtf, "chr1\tsrc\t\t1\t10\t.\t+\t.\tID=x\nchr1\tsrc\texon\t1\t10\t.\t+\t.\tgene_id \"g\";\n", true},

      // MAF: any line starting with ##maf.
      {"maf", sniff_maf, "# first\n  ##MAF version=1\n", true},
      {"maf", sniff_maf, "#maf version=1\n", false},
      {"maf", sniff_maf, "##maf version=1\n" + kCut, false},

      // MOL2: a @<TRIPOS>MOLECULE line among the first 32.
      {"mol2", sniff_mol2, "# comment\n  @<tripos>molecule \nname\n", true},
      {"mol2", sniff_mol2, repeat_text("#\n", 31) + "@<TRIPOS>MOLECULE\n", true},
      {"mol2", sniff_mol2, repeat_text("#\n", 32) + "@<TRIPOS>MOLECULE\n", false},
      {"mol2", sniff_mol2, "@<TRIPOS>ATOM\n", false},
      {"mol2", sniff_mol2, "@<TRIPOS>MOLECULE2\n", false},

      // Newick: starts with '(' after white space and holds a ';'.
      {"newick", sniff_newick, "  \n((A,B),C);\n", true},
      {"newick", sniff_newick, "(A,B)", false},
      {"newick", sniff_newick, "A;(B)", false},
      {"newick", sniff_newick, "(A,B);" + kCut, false},
      {"newick", sniff_newick, "\xEF\xBB\xBF(A,B);", true},

      // NEXUS.
      {"nexus", sniff_nexus, "\n#nexus\nbegin trees;\n", true},
      {"nexus", sniff_nexus, "#NEXU\n", false},
      {"nexus", sniff_nexus, "[c]\n#NEXUS\n", true},  // comments before the header are skipped
      {"nexus", sniff_nexus, "[a [nested] c] [d]#NEXUS\n", true},
      {"nexus", sniff_nexus, "[unclosed\n#NEXUS\n", false},
      {"nexus", sniff_nexus, "[c] BEGIN DATA;\n", false},
      {"nexus", sniff_nexus, "\xEF\xBB\xBF#NEXUS\n", true},

      // RINEX: the header label among the first 64 lines.
      {"rinex", sniff_rinex, "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n",
       true},
      {"rinex", sniff_rinex, "x rinex version / type\n", true},
      {"rinex", sniff_rinex, repeat_text("x\n", 64) + "RINEX VERSION / TYPE\n", false},
      {"rinex", sniff_rinex, "RINEX VERSION/TYPE\n", false},
      {"rinex", sniff_rinex, "\xFF RINEX VERSION / TYPE\n", true},

      // RXN: only the first line counts.
      {"rxn", sniff_rxn, "$RXN\n\n  prog\n\n  1  1\n", true},
      {"rxn", sniff_rxn, "  $RXN V3000\n", true},
      {"rxn", sniff_rxn, "$RXNX\n", false},
      {"rxn", sniff_rxn, "\n$RXN\n", false},
      {"rxn", sniff_rxn, "", false},

      // SAM: @HD or @SQ header lines, or an alignment line with numeric FLAG and POS.
      {"sam", sniff_sam, "@HD\tVN:1.6\n", true},
      {"sam", sniff_sam, "@CO\tx\n@SQ\tSN:chr1\tLN:10\n", true},
      {"sam", sniff_sam, "r1\t0\tchr1\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n", true},
      {"sam", sniff_sam, "junk\nr1\t65535\tchr1\t+1\t60\t4M\t*\t0\t0\tACGT\tIIII\n", true},
      {"sam", sniff_sam, "r1\t65536\tchr1\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n", false},
      {"sam", sniff_sam, "r1\t0\tchr1\tx\t60\t4M\t*\t0\t0\tACGT\tIIII\n", false},
      {"sam", sniff_sam, "r1\t0\tchr1\t1\t60\t4M\t*\t0\t0\tACGT\n", false},
      {"sam", sniff_sam, "@hd\tVN:1.6\n", false},
      {"sam", sniff_sam, "@HD VN:1.6\n", false},
      {"sam", sniff_sam, "@HD\tVN:1.6\n" + kCut, false},

      // Stockholm.
      {"stockholm", sniff_stockholm, "\n# stockholm 1.0\n", true},
      {"stockholm", sniff_stockholm, "# STOCKHOLM 1.0 extra\n", false},
      {"stockholm", sniff_stockholm, "#STOCKHOLM 1.0\n", false},

      // SYLK: ID; first, then a C; record.
      {"sylk", sniff_sylk, "\xEF\xBB\xBFID;PWXL;N;E\nP;PGeneral\nC;Y1;X1;K1\nE\n", true},
      {"sylk", sniff_sylk, "\n ID;P\n  C;Y1;X1;K\"a\"\n", true},
      {"sylk", sniff_sylk, "ID;P\nE\n", false},
      {"sylk", sniff_sylk, "C;Y1;X1;K1\nID;P\n", false},
      {"sylk", sniff_sylk, "ID;P\nC;Y1\n" + kCut, false},

      // UniProt: an ID line with a review status.
      {"uniprot", sniff_uniprot, "ID   001R_FRG3G              Reviewed;         256 AA.\n", true},
      {"uniprot", sniff_uniprot, "ID   001R_FRG3G              REVIEWED;         256 AA.\n", true},
      {"uniprot", sniff_uniprot, "\nid   X_HUMAN  UNREVIEWED;  10 AA.\n", true},
      {"uniprot", sniff_uniprot, "ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.\n", false},
      {"uniprot", sniff_uniprot, "AC   P1;\nID   X REVIEWED;\n", false},

      // VCF: the fileformat line or a tab-separated #CHROM header.
      {"vcf", sniff_vcf, "##fileformat=VCFv4.2\n", true},
      {"vcf", sniff_vcf, "  #CHROM\tPOS\tID\n", true},
      {"vcf", sniff_vcf, "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n", false},
      {"vcf", sniff_vcf, "#CHROM POS ID\n", false},
      {"vcf", sniff_vcf, "#chrom\tPOS\n", false},
      // The directive decides whatever bytes follow it; a later one needs a UTF-8 head.
      {"vcf", sniff_vcf, "##fileformat=VCFv4.2\n" + kCut, true},
      {"vcf", sniff_vcf, "\xEF\xBB\xBF ##fileformat=VCFv4.2\nX=caf\xE9\n", true},
      {"vcf", sniff_vcf, "#comment\n##fileformat=VCFv4.2\n" + kCut, false},

      // WIG: a declaration keyword with a space, or a wiggle_0 track.
      {"wig", sniff_wig, "track type=wiggle_0 name=x\n", true},
      {"wig", sniff_wig, "  FIXEDSTEP chrom=chr1 start=1 step=1\n", true},
      {"wig", sniff_wig, "variableStep chrom=chr1\n1 2\n", true},
      {"wig", sniff_wig, "fixedStep\tchrom=chr1 start=1 step=1\n", false},
      {"wig", sniff_wig, "variableStepchrom=chr1\n", false},
      {"wig", sniff_wig, "track type=wiggle_0\n" + kCut, false},
  };
  return table;
}

TEST(BioChemSniff, TableOfHeads) {
  test::expect_sniff_cases(bio_chem_cases());
}

TEST(BioChemSniff, EmptyHeadMatchesNothing) {
  const std::string empty;
  test::expect_no_sniffer_claims(bio_chem_cases(), empty);
  EXPECT_EQ(sniff_mol(head_bytes(empty)), kNotMolfile);
  EXPECT_FALSE(sniff_marc21(head_bytes(empty)));
}

// The bedGraph sniffer is asked first, so a four-field line with a number is bedGraph and
// the same line with a name is BED.
TEST(BioChemSniff, BedGraphBeforeBedOrder) {
  const std::string graph = "chr1\t5\t10\t2.5\n";
  const std::string bed = "chr1\t5\t10\tgeneA\n";
  EXPECT_TRUE(sniff_bedgraph(head_bytes(graph)));
  EXPECT_TRUE(sniff_bed(head_bytes(graph)));
  EXPECT_FALSE(sniff_bedgraph(head_bytes(bed)));
  EXPECT_TRUE(sniff_bed(head_bytes(bed)));
}

std::string marc_head(std::string_view length, std::string_view base, std::size_t directory_bytes) {
  std::string leader = std::string(length) + "nam  22" + std::string(base) + " a 4500";
  leader.resize(24, ' ');
  std::string out = leader + std::string(directory_bytes, '0') + "\x1E" + "field\x1E\x1D";
  return out;
}

TEST(BioChemSniff, Marc21Leader) {
  EXPECT_TRUE(sniff_marc21(head_bytes(marc_head("00100", "00049", 24))));
  EXPECT_TRUE(sniff_marc21(head_bytes(marc_head("00100", "00037", 12))));
  // The directory is empty: the terminator sits right at offset 24.
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00100", "00025", 0))));
  // Not a multiple of 12.
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00100", "00038", 13))));
  // Record length not numeric, or below 25.
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("0010x", "00049", 24))));
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00024", "00049", 24))));
  // Base address not below the record length, or below 24.
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00049", "00049", 24))));
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00100", "00023", 24))));
  // The terminator lies at or beyond the base address.
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00100", "00036", 12))));
  // A head of 23 bytes is too short.
  EXPECT_FALSE(sniff_marc21(head_bytes(marc_head("00100", "00049", 24).substr(0, 23))));
}

TEST(BioChemSniff, MolfileAndSdFile) {
  const std::string header = "benzene\n  prog\n\n";
  const std::string v2000 = header + "  6  6  0  0  0  0  0  0  0  0999 V2000\n";
  EXPECT_EQ(sniff_mol(head_bytes(v2000)), kTagMol);
  EXPECT_EQ(sniff_mol(head_bytes(v2000 + "M  END\n$$$$\n")), kTagSdf);
  const std::string v3000 = header + "  0  0  0     0  0            999 V3000\n";
  EXPECT_EQ(sniff_mol(head_bytes(v3000 + "$$$$\n")), kTagMol);
  // V3000 named on the name line still counts.
  EXPECT_EQ(sniff_mol(head_bytes("x V3000\n\n\n  0  0\n")), kTagMol);
  // No version mark at all.
  EXPECT_EQ(sniff_mol(head_bytes(header + "  6  6\n")), kNotMolfile);
  // Counts fields that are not unsigned integers, or a counts line too short.
  EXPECT_EQ(sniff_mol(head_bytes(header + " -6  6  0 V2000\n")), kNotMolfile);
  EXPECT_EQ(sniff_mol(head_bytes(header + "  6  x  0 V2000\n")), kNotMolfile);
  EXPECT_EQ(sniff_mol(head_bytes(header + "  6 \n")), kNotMolfile);
  EXPECT_EQ(sniff_mol(head_bytes(header + "     6  0 V2000\n")), kNotMolfile);
  // A column boundary inside a multi-byte character.
  EXPECT_EQ(sniff_mol(head_bytes(header + "  6  \xC3\xA9 V2000\n")), kNotMolfile);
  // Fewer than four lines, or a head that is not UTF-8.
  EXPECT_EQ(sniff_mol(head_bytes("a\nb\nc")), kNotMolfile);
  EXPECT_EQ(sniff_mol(head_bytes(v2000 + kCut)), kNotMolfile);
  // Carriage returns before line feeds are dropped.
  EXPECT_EQ(sniff_mol(head_bytes("n\r\np\r\n\r\n  1  0  0  0  0  0  0  0  0  0999 V2000\r\n")), kTagMol);
}

}  // namespace
}  // namespace lq
