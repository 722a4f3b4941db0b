// Content-stream syntax: comment removal, inline-image recovery and the segment parser.
// Placeholder until the tokenizer lands: the whole stream goes to the library's parser.
#include "pdf/internal.hpp"

namespace lq::pdf {

Result<std::vector<PdfOperation>> parse_content_segment(std::span<const std::uint8_t> bytes) {
  LQ_ASSIGN_OR_RETURN(auto parsed, parse_content_bytes(bytes));
  std::vector<PdfOperation> operations;
  operations.reserve(parsed.size());
  for (auto& p : parsed) operations.push_back(PdfOperation{std::move(p.op), std::move(p.operands)});
  return operations;
}

Result<std::vector<PdfOperation>> recover_inline_images(std::span<const std::uint8_t> content,
                                                        std::uint64_t /*content_limit*/, Page& /*page*/) {
  return parse_content_segment(content);
}

std::optional<std::size_t> find_content_keyword(std::span<const std::uint8_t> /*bytes*/, std::size_t /*start*/,
                                                std::string_view /*keyword*/) {
  return std::nullopt;
}

std::optional<std::size_t> find_inline_image_end(std::span<const std::uint8_t> /*bytes*/, std::size_t /*start*/) {
  return std::nullopt;
}

std::optional<PdfObject> decode_inline_image(const InlineImageParams& /*params*/,
                                             std::span<const std::uint8_t> /*data*/, std::uint64_t /*limit*/) {
  return std::nullopt;
}

std::optional<std::int64_t> parse_token_i64(std::string_view /*token*/) { return std::nullopt; }

}  // namespace lq::pdf
