// CCITT fax decoding with damaged-row recovery, CCITT parameters and PNG predictors.
// Placeholder until the image filters land.
#include "pdf/internal.hpp"

namespace lq::pdf {

std::optional<Bytes> decode_ccitt_fax(const InlineImageParams& /*params*/, std::span<const std::uint8_t> /*data*/) {
  return std::nullopt;
}

InlineImageParams read_ccitt_params(const PdfObject& /*image_stream*/, std::uint64_t width, std::uint64_t height) {
  InlineImageParams params;
  params.width = width;
  params.height = height;
  params.columns = width;
  params.rows = height;
  params.filter = "/CCITTFaxDecode";
  return params;
}

Result<Bytes> decode_predicted_stream(PdfDocument& /*document*/, const PdfObject& image_stream,
                                      std::uint64_t content_limit) {
  return decode_stream(image_stream, content_limit).into_result();
}

void copy_bit_range(std::span<const std::uint8_t> /*bytes*/, std::uint64_t /*start_bit*/, std::uint64_t /*end_bit*/,
                    BitWriter& /*writer*/) {}

std::optional<Bytes> try_ccitt_decode(std::span<const std::uint8_t> /*bytes*/, const CcittSettings& /*settings*/,
                                      std::uint64_t /*expected_pixels*/) {
  return std::nullopt;
}

}  // namespace lq::pdf
