// Runs the line-record and sequence readers of the bioinformatics family over arbitrary
// bytes: the first byte picks the reader, the rest is the file, and every page is written.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bio_chem/record_text.hpp"
#include "fuzz_support.hpp"

// Takes the first byte modulo 16 as a selector and passes the remaining bytes to the chosen
// converter, with output capped at four pages. Results are discarded, so a returned error counts
// as a normal end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without this, data[0] would be out of bounds and size - 1 would wrap around.
  if (size == 0) return 0;
  // A one-byte input gives an empty view, so the readers meet empty text too.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  // For example, 35 % 16 is 3, which runs the GFF reader with false.
  switch (data[0] % 16) {
    case 0: (void)lq::convert_bed_text(text, options, sink, false); break;
    case 1: (void)lq::convert_bed_text(text, options, sink, true); break;
    case 2: (void)lq::convert_wig_text(text, options, sink); break;
    case 3: (void)lq::convert_gff_text(text, options, sink, false); break;
    case 4: (void)lq::convert_gff_text(text, options, sink, true); break;
    case 5: (void)lq::convert_vcf_text(text, options, sink); break;
    case 6: (void)lq::convert_sam_text(text, options, sink); break;
    case 7: (void)lq::convert_maf_text(text, options, sink); break;
    case 8: (void)lq::convert_embl_text(text, options, sink); break;
    case 9: (void)lq::convert_dif_text(text, options, sink); break;
    case 10: (void)lq::convert_arff_text(text, options, sink); break;
    case 11: (void)lq::convert_fastx_text(text, options, sink, false); break;
    case 12: (void)lq::convert_fastx_text(text, options, sink, true); break;
    case 13: (void)lq::convert_genbank_text(text, options, sink); break;
    case 14: (void)lq::convert_uniprot_text(text, options, sink); break;
    // Only remainder 15 lands here; both readers run on the same text and sink, even if the first
    // fails.
    default:
      (void)lq::convert_clustal_text(text, options, sink);
      (void)lq::convert_stockholm_text(text, options, sink);
      break;
  }
  return 0;
}
