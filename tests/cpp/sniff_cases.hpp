// Tables of heads for the content sniffer tests: a case names the sniffer it asks, the head
// it hands over and the answer it must get back; the helpers build heads and check a table,
// naming the label and the place of a failing case in the table.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lq::test {

// A sniffer that answers from the first bytes of an input.
using HeadSniffer = bool (*)(std::span<const std::uint8_t>);

struct SniffCase {
  const char* label;  // the sniffer or rule asked, for failure messages
  HeadSniffer fn;
  std::string head;
  bool expected;
};

// A head and its answer, for a table that asks one sniffer only.
struct HeadAnswer {
  std::string head;
  bool expected;
};

inline const std::string kUtf8Bom = "\xEF\xBB\xBF";

inline std::span<const std::uint8_t> head_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// `text` written `n` times in a row (nothing for n <= 0).
inline std::string repeat_text(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

inline void expect_sniff_cases(const std::vector<SniffCase>& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SniffCase& c = cases[i];
    EXPECT_EQ(c.fn(head_bytes(c.head)), c.expected)
        << c.label << " (case " << i << ") on " << ::testing::PrintToString(c.head);
  }
}

inline void expect_sniff_cases(const char* label, HeadSniffer fn, const std::vector<HeadAnswer>& answers) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const HeadAnswer& a = answers[i];
    EXPECT_EQ(fn(head_bytes(a.head)), a.expected)
        << label << " (case " << i << ") on " << ::testing::PrintToString(a.head);
  }
}

// Every sniffer of the table must turn `head` down (an empty or broken head, say).
inline void expect_no_sniffer_claims(const std::vector<SniffCase>& cases, const std::string& head) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_FALSE(cases[i].fn(head_bytes(head)))
        << cases[i].label << " (case " << i << ") on " << ::testing::PrintToString(head);
  }
}

}  // namespace lq::test
