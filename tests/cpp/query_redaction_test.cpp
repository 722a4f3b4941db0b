// Query masking of shown URLs: which keys name secrets, what a masked piece looks like and
// how pieces without "=" or with empty keys pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api_config/internal.hpp"
#include "base/query_redaction.hpp"

namespace lq {
namespace {

// Checks the masking of secrets in URLs at three levels: a single query piece, a whole URL, and
// the password before the host. A PieceCase pairs a piece with its shown text and the count that
// redact_query_parameter reports through its second argument.
struct PieceCase {
  const char* piece;
  const char* shown;
  std::uint64_t masked;
};

TEST(QueryRedaction, PiecesByKey) {
  // Keys match regardless of case, but by whole words: keyword, author and design contain key,
  // auth and sig and still pass.
  const PieceCase cases[] = {
      {"access_token=abc", "access_token=***", 1},
      {"X-Amz-Signature=f00", "X-Amz-Signature=***", 1},
      {"X-Amz-Credential=AKIA", "X-Amz-Credential=***", 1},
      {"sig=abc", "sig=***", 1},
      {"key=k", "key=***", 1},
      {"Auth=a", "Auth=***", 1},
      {"private-key=p", "private-key=***", 1},
      {"PWD=x", "PWD=***", 1},
      {"keyword=w", "keyword=w", 0},
      {"author=a", "author=a", 0},
      {"design=d", "design=d", 0},
      {"token", "token", 0},
      {"=v", "=v", 0},
      {"", "", 0},
  };
  for (const PieceCase& c : cases) {
    std::uint64_t masked = 0;
    EXPECT_EQ(redact_query_parameter(c.piece, masked), c.shown) << c.piece;
    EXPECT_EQ(masked, c.masked) << c.piece;
  }
}

TEST(QueryRedaction, WholeUrls) {
  std::uint64_t masked = 0;
  // Empty pieces from && and the trailing & are kept, so only the secret value changes.
  EXPECT_EQ(redact_url_query("https://h/p?a=1&&api_key=2&", masked), "https://h/p?a=1&&api_key=***&");
  EXPECT_EQ(masked, 1U);
  EXPECT_EQ(redact_url_query("https://h/p", masked), "https://h/p");
  EXPECT_EQ(redact_url_query("https://h/p?", masked), "https://h/p?");
}

TEST(QueryRedaction, UserinfoPasswordIsLeftOut) {
  EXPECT_EQ(api_config::url_without_password("amqp://u:p@h:5672/v"), "amqp://u@h:5672/v");
  // The password runs from the first colon to the last @ before the path, so p:q@x goes while the
  // @ in /a@b stays.
  EXPECT_EQ(api_config::url_without_password("https://u:p:q@x@h/a@b"), "https://u@h/a@b");
  EXPECT_EQ(api_config::url_without_password("https://u@h/"), "https://u@h/");
  EXPECT_EQ(api_config::url_without_password("https://h/p?x=a:b@c"), "https://h/p?x=a:b@c");
  EXPECT_EQ(api_config::url_without_password("/relative:a@b"), "/relative:a@b");
}

}  // namespace
}  // namespace lq
