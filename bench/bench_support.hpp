// Pieces shared by the benchmarks: a page sink that counts and drops pages, and one
// private temporary directory for the generated inputs of a run, removed at exit.
#pragma once

#include <cstddef>

#include "core/page_sink.hpp"
#include "core/temp_file.hpp"

namespace lq::bench {

class DiscardSink final : public PageSink {
 public:
  std::size_t pages = 0;
  Status emit_page(Page /*page*/) override {
    ++pages;
    return {};
  }
};

inline const Path& input_dir() {
  struct InputDir {
    Path path = create_temp_dir(system_temp_dir()).value();
    ~InputDir() { remove_tree(path); }
  };
  static const InputDir dir;
  return dir.path;
}

}  // namespace lq::bench
