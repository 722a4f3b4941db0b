// The MIME layer's readers and the URL resolver on their own: cases whose exact result the
// pages rest on (header typing, encoded words, dates, RFC 2231 parameters, the RFC 8621
// body lists, URL resolution and secret masking).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/url_reference.hpp"
#include "mail/internal.hpp"
#include "mail/mime.hpp"

namespace lq {
namespace {

TEST(UrlReference, ResolvesLikeABrowser) {
  struct Case {
    std::string_view base, ref;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"thismessage:/", "images/a.png", "thismessage:/images/a.png"},
      {"http://Example.COM:80/a/b/c.html", "../d.png", "http://example.com/a/d.png"},
      {"https://h/x/y?q=1#f", "?z=2", "https://h/x/y?z=2"},
      {"https://h/x/y", "//other/p q", "https://other/p%20q"},
      {"https://h/x/y", "#top", "https://h/x/y#top"},
      {"https://h/x/", "  c.png ", "https://h/x/c.png"},
      {"http://h/a", "http:b", "http://h/b"},
      {"https://h/a", "mailto:x@y", "mailto:x@y"},
      {"cid:abc", "rel", std::nullopt},
      {"not a url", "a", std::nullopt},
      {"http://h/", "", std::nullopt},
      {"http://h/", std::string_view("http://h/a\\b"), "http://h/a/b"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = resolve_url_reference(c.base, c.ref);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.base << " + " << c.ref;
      EXPECT_EQ(*got, *c.want) << c.base << " + " << c.ref;
    } else {
      EXPECT_FALSE(got.has_value()) << c.base << " + " << c.ref << " gave " << got.value_or("");
    }
  }
  EXPECT_FALSE(resolve_url_reference("http://h/", std::string(8193, 'a')).has_value());
}

TEST(UrlReference, MasksPasswordsQueryAndFragmentSecrets) {
  std::uint64_t masked = 0;
  EXPECT_EQ(mask_url_secrets("http://user:pw@host/p?a=1&access_token=x&sig=s&code=c#k=v&token=t", masked),
            "http://user:***@host/p?a=1&access_token=***&sig=***&code=***#k=v&token=***");
  EXPECT_EQ(masked, 5u);
  EXPECT_EQ(mask_url_secrets("https://user@host/x?keyword=1", masked), "https://user@host/x?keyword=1");
  EXPECT_EQ(mask_url_secrets("plain text", masked), "plain text");
}

TEST(MimeHeaders, EncodedWordsAndAddresses) {
  EXPECT_EQ(mime::decode_rfc2047_text("=?utf-8?q?a_b?= =?ISO-8859-1?B?6Q==?= c"), "a bé c");
  const mime::AddressList list = mime::parse_address_list("\"Doe, J\" <j@x>, team: a@x, B <b@x>;, (c) z@x");
  ASSERT_EQ(list.groups.size(), 3u);
  EXPECT_EQ(*list.groups[0].mailboxes[0].name, "Doe, J");
  EXPECT_EQ(*list.groups[1].name, "team");
  EXPECT_EQ(list.groups[1].mailboxes.size(), 2u);
  EXPECT_EQ(*list.groups[2].mailboxes[0].address, "z@x");
}

// A UTF-8 text cut into two encoded words at every byte reads whole, as B or Q words.
TEST(MimeHeaders, EncodedWordsSplitInsideACharacterAreJoined) {
  const std::string text = "доставлено Joél";
  const auto q = [](std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto u = static_cast<unsigned char>(c);
      out += {'=', kHex[u >> 4], kHex[u & 15]};
    }
    return out;
  };
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    const std::string raw = "=?utf-8?q?" + q(text.substr(0, cut)) + "?=\r\n =?UTF-8?Q?" + q(text.substr(cut)) + "?=";
    EXPECT_EQ(mime::decode_rfc2047_text(raw), text) << cut;
  }
}

TEST(MimeHeaders, DatesKeepTheirZone) {
  const auto d = mime::parse_mail_date("Fri, 21 Nov 97 09:55:06 -0600 (CST)");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->year, 1997);
  EXPECT_EQ(d->zone_hours, 6);
  EXPECT_TRUE(d->zone_before_gmt);
  EXPECT_FALSE(mime::parse_mail_date("yesterday").has_value());
  EXPECT_FALSE(mime::parse_mail_date("32 Jan 2024 10:00 +0000").has_value());
}

TEST(MimeHeaders, ContentTypeContinuations) {
  const mime::ContentType ct =
      mime::parse_content_type("Text/Plain; Format=flowed; name*0=\"a \"; name*1*=%C3%A9; title*=utf-8'en'%41");
  EXPECT_TRUE(ct.is("text", "plain"));
  EXPECT_EQ(*ct.attribute("format"), "flowed");
  EXPECT_EQ(*ct.attribute("name"), "a é");
  EXPECT_EQ(*ct.attribute("title"), "A");
}

TEST(MimeStructure, BodyListsFollowTheClassification) {
  const std::string message =
      "Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/alternative; boundary=a\n\n"
      "--a\nContent-Type: text/plain\n\nplain\n--a\nContent-Type: text/html\n\n<p>h</p>\n--a--\n"
      "--m\nContent-Type: image/png\nContent-Disposition: attachment\n\nx\n--m--\n";
  const auto m = mime::parse_mime_message(message);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->parts.size(), 5u);
  EXPECT_EQ(m->text_body, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(m->html_body, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(m->attachments, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(m->parts[2].text, "plain");
}

TEST(MimeStructure, PartCountStopsOneAboveTheRendererLimit) {
  std::string message = "Content-Type: multipart/mixed; boundary=b\n\n";
  for (int i = 0; i < 20005; ++i) message += "--b\n\nx\n";
  const auto m = mime::parse_mime_message(message);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->parts.size(), mime::kMaxMimeParts);
}

TEST(MailText, FlowedAndPlainParagraphs) {
  std::vector<DocumentBlock> blocks;
  mail::unwrap_flowed_text(blocks, "Hello \nworld\n>> deep\n  \n", true);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(std::get<DocumentBlock::Paragraph>(blocks[0].v).text, "Helloworld");
  EXPECT_EQ(std::get<DocumentBlock::Paragraph>(blocks[1].v).text, ">> deep");
  blocks.clear();
  mail::plain_text_paragraphs(blocks, "a\nb\n\n\nc");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(std::get<DocumentBlock::Paragraph>(blocks[0].v).text, "a b");
}

TEST(MailLimits, LinesAndHeaderFields) {
  EXPECT_TRUE(mail::check_mail_limits(std::string(1048576, 'a')).ok());
  EXPECT_FALSE(mail::check_mail_limits(std::string(1048577, 'a')).ok());
  std::string many;
  for (int i = 0; i < 100001; ++i) many += "X: 1\n";
  const Status status = mail::check_mail_limits(many);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "mail message exceeds 100000 top-level header fields");
}

}  // namespace
}  // namespace lq
