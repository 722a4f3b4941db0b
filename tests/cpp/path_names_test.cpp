// File names and extensions of paths, one table for every reader of the extension:
// detection by name, the dispatch table, the image MIME guess, the table converter, the
// Word sniffer and the reverse output name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/path_names.hpp"

namespace lq {
namespace {

using Opt = std::optional<std::string_view>;

TEST(PathNames, FileNameExtension) {
  const std::pair<std::string_view, Opt> cases[] = {
      {"x.tar.gz", "gz"}, {"x.", ""}, {".pdf", std::nullopt}, {"pdf", std::nullopt}, {"", std::nullopt},
      {"a.b.", ""},       {"..", ""}, {"Report.PDF", "PDF"},  {".a.b", "b"},         {"\xFF.\xFE", "\xFE"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(file_name_extension(name), want) << name;
}

TEST(PathNames, LastComponentFollowsPathIteration) {
  const std::pair<std::string_view, Opt> cases[] = {
      {"", std::nullopt},     {"/", std::nullopt}, {".", std::nullopt},   {"./", std::nullopt},  {"..", std::nullopt},
      {"a/..", std::nullopt}, {"a", "a"},          {"/r/a.csv", "a.csv"}, {"a.csv/", "a.csv"},   {"a.csv//", "a.csv"},
      {"a.csv/.", "a.csv"},   {"a//b", "b"},       {"./b.txt", "b.txt"},  {"../b.txt", "b.txt"}, {"a/./b", "b"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(last_path_component(path), want) << path;
}

TEST(PathNames, PathExtension) {
  struct Case {
    std::string_view path;
    Opt extension;
    std::string_view lower;
  };
  const Case cases[] = {
      {"data.csv", "csv", "csv"},
      {"/in/Data.TSV", "TSV", "tsv"},
      {"dir.d/file", std::nullopt, ""},
      {"dir/.csv", std::nullopt, ""},
      {"dir/csv", std::nullopt, ""},
      {"notes.", "", ""},
      {"a.tar.GZ", "GZ", "gz"},
      {"x.dot/", "dot", "dot"},
      {"x.Dot/.", "Dot", "dot"},
      {"x.csv/..", std::nullopt, ""},
      {"/", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"out/Report.PDF", "PDF", "pdf"},
      // Not UTF-8: found, but no lower-cased extension.
      {"x.c\xFFv", "c\xFFv", ""},
      {"\xFF.png", "png", "png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
    EXPECT_EQ(lower_path_extension(c.path), c.lower) << c.path;
  }
}

}  // namespace
}  // namespace lq
