// The reverse target table, row by row: every extension a row lists chooses that row's
// target (in any letter case), no extension belongs to two rows (the choice would then
// depend on the table's order), and the rows follow the enumeration with distinct JSON
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "reverse/reverse.hpp"
#include "reverse/target_table.hpp"

namespace lq {
namespace {

std::vector<std::string> split_extensions(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t space = std::min(list.find(' ', start), list.size());
    out.emplace_back(list.substr(start, space - start));
    start = space + 1;
  }
  return out;
}

TEST(ReverseTargetTable, EveryListedExtensionChoosesItsRow) {
  std::map<std::string, ReverseTarget> owner;
  for (const ReverseTargetRow& row : reverse_target_rows()) {
    const std::vector<std::string> extensions = split_extensions(row.extensions);
    EXPECT_FALSE(extensions.empty()) << row.name;
    for (const std::string& extension : extensions) {
      ASSERT_FALSE(extension.empty()) << "empty extension in the row of " << row.name;
      EXPECT_EQ(extension, ascii_lower(extension)) << row.name;
      const auto [it, fresh] = owner.emplace(extension, row.target);
      EXPECT_TRUE(fresh) << "." << extension << " is listed by " << reverse_target_name(it->second) << " and "
                         << row.name;
      for (const std::string& name : {"out/page." + extension, "out/PAGE." + ascii_upper(extension)}) {
        auto chosen = choose_reverse_target(name);
        ASSERT_TRUE(chosen.ok()) << name;
        EXPECT_EQ(*chosen, row.target) << name;
      }
    }
  }
}

TEST(ReverseTargetTable, RowsFollowTheEnumerationWithDistinctNames) {
  ASSERT_EQ(reverse_target_rows().size(), kReverseTargetCount);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kReverseTargetCount; ++i) {
    const ReverseTargetRow& row = reverse_target_rows()[i];
    EXPECT_EQ(static_cast<std::size_t>(row.target), i);
    EXPECT_EQ(&reverse_target_row(row.target), &row);
    EXPECT_NE(row.write, nullptr) << row.name;
    EXPECT_EQ(reverse_target_name(row.target), row.name);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
  EXPECT_EQ(reverse_target_name(static_cast<ReverseTarget>(kReverseTargetCount)), "");
}

}  // namespace
}  // namespace lq
