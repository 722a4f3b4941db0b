// The page sink of the tests: keeps every page it is given, in order, and can be told to
// refuse pages from a given count on with the error a test expects to see come back. It
// needs no test framework, so fixtures shared with the fuzz targets may use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"

namespace lq::testing {

class CapturingSink final : public PageSink {
 public:
  // Pages beyond the `first` ones are refused with `error`.
  explicit CapturingSink(std::size_t first = SIZE_MAX, ConvertError error = ConvertError::io("sink refused the page"))
      : accept(first), refusal(std::move(error)) {}

  Status emit_page(Page page) override {
    if (pages.size() >= accept) return refusal;
    pages.push_back(std::move(page));
    return {};
  }

  std::vector<Page> pages;
  // A test may change these between calls, e.g. to make the next page fail.
  std::size_t accept;
  ConvertError refusal;
};

}  // namespace lq::testing
