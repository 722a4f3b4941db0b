// The image decoders' glue: arbitrary bytes as the data of one image XObject (and of the
// same image inline), with the first bytes choosing its dictionary: size, bits per
// component, colour space (device, Indexed, ICC-based, Lab, Separation), filter (none,
// DCT, JPX, CCITT G3/G4, RunLength, ASCIIHex), stencil mask, Decode and a soft mask. The
// page is drawn and its SVG written and checked; every input must end in a page or an
// error, without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/cpp/pdf_fixture.hpp"
#include "core/options.hpp"
#include "fuzz_support.hpp"
#include "pdf/pdf_entries.hpp"

// Turns the input into a complete one-page PDF held in memory and hands it to the document
// renderer. Six leading bytes settle the image dictionary, and the remaining bytes become the
// image data unchanged, so dictionary and data vary independently. The same data is drawn twice,
// once as object 7 and once inside the content stream. The renderer's result is discarded, since
// an error is as acceptable as a page.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  using lq::pdf_test::build_pdf;
  using lq::pdf_test::stream_object;
  lq::fuzz::FuzzCursor head({data, 6});
  const unsigned width = 1 + head.below(48);
  const unsigned height = 1 + head.below(48);
  const std::uint8_t kind = head.byte();
  const std::uint8_t filter_choice = head.byte();
  const std::uint8_t extras = head.byte();
  const std::uint8_t k_choice = head.byte();
  // The size check above keeps this subtraction from wrapping; an input of exactly six bytes gives
  // an empty image.
  const std::string samples(reinterpret_cast<const char*>(data + 6), size - 6);

  // Eight entries, so a three-bit index always lands inside; 8 is repeated and comes up for half
  // of the values.
  static constexpr unsigned kBits[] = {8, 1, 2, 4, 16, 8, 8, 8};
  static constexpr const char* kSpaces[] = {
      "/DeviceGray",
      "/DeviceRGB",
      "/DeviceCMYK",
      "[/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>]",
      "[/ICCBased 6 0 R]",
      "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]",
      "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]",
      "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>]",
  };
  static constexpr const char* kFilters[] = {"",
                                             "/Filter /DCTDecode",
                                             "/Filter /JPXDecode",
                                             "/Filter /CCITTFaxDecode",
                                             "/Filter /RunLengthDecode",
                                             "/Filter /ASCIIHexDecode",
                                             "",
                                             ""};
  // The low three bits of kind pick the depth and the next three the colour space: kind 28 gives
  // index 4 (16 bits) and index 3 (Indexed).
  const unsigned bits = kBits[kind & 7];
  const bool mask = (extras & 1) != 0;
  std::string dict =
      "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height);
  const std::size_t filter = filter_choice & 7;
  if (mask) {
    dict += " /ImageMask true /BitsPerComponent 1";
  } else {
    // CCITT data is bilevel, so filter 3 overrides the chosen depth with 1.
    dict += " /BitsPerComponent " + std::to_string(filter == 3 ? 1 : bits);
    dict += std::string(" /ColorSpace ") + kSpaces[(kind >> 3) & 7];
  }
  dict += std::string(" ") + kFilters[filter];
  if (filter == 3) {
    const int k = static_cast<int>(k_choice % 3) - 1;  // -1 G4, 0 G3 1-D, 1 G3 2-D
    dict += " /DecodeParms << /K " + std::to_string(k) + " /Columns " + std::to_string(width) + " /Rows " +
            std::to_string(height) + ((k_choice & 8) ? " /BlackIs1 true" : "") +
            ((k_choice & 16) ? " /EncodedByteAlign true" : "") + " >>";
  }
  // A stencil has one component and takes one pair; the other form carries four pairs, enough for
  // CMYK and more than gray or RGB need.
  if (extras & 2) dict += mask ? " /Decode [1 0]" : " /Decode [1 0 1 0 1 0 1 0]";
  if (extras & 4) dict += " /SMask 5 0 R";
  if (extras & 8) dict += " /Interpolate true";

  // The inline copy is unfiltered and capped at 512 bytes, while 48 by 48 gray needs 2304, so its
  // data can run short.
  const std::string content = "q 100 0 0 80 10 10 cm /Im1 Do Q q 30 0 0 30 120 10 cm BI /W " + std::to_string(width) +
                              " /H " + std::to_string(height) + (mask ? " /IM true" : " /CS /G /BPC 8") + " ID " +
                              samples.substr(0, 512) + " EI Q";
  // Order matters: position gives the object number that the references use, so the soft mask must
  // stay fifth, the ICC profile sixth and the image seventh.
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
      "/Resources << /XObject << /Im1 7 0 R >> >> >>",
      stream_object(content),
      stream_object(std::string("\x00\x40\x80\xff\x00\x40\x80\xff\x00\x40\x80\xff\x00\x40\x80\xff", 16),
                    "/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray"),
      stream_object("", "/N " + std::to_string(1 + (k_choice >> 5) % 4)),
      stream_object(samples, dict),
  };
  const std::string pdf = build_pdf(bodies);
  lq::ConvertOptions options;
  options.max_pages = 2;
  lq::fuzz::WritingSink sink;
  (void)lq::render_pdf_document(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), options, sink);
  return 0;
}
