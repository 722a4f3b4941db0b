// What a page body (core/writer/page_body.hpp) is written with, as a sink hands it to the
// producer: the precision the page file is written at, and the page's byte budget.
#pragma once

#include <cstdint>

namespace lq {

struct PageBodyFormat {
  std::uint64_t precision = 5;
  std::uint64_t max_page_bytes = std::uint64_t{256} << 20;
};

}  // namespace lq
