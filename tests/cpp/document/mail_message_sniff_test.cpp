// The content sniffers of Apple Mail EMLX files, RSS and Atom feeds and Outlook MSG items,
// each against heads that must match and near misses that lack one required part.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../compound_fixture.hpp"
#include "../scratch_dir.hpp"
#include "../sniff_cases.hpp"
#include "mail/mail.hpp"

namespace lq {
namespace {

using test::repeat_text;

TEST(MailSniffEmlx, TableOfHeads) {
  const std::string far = repeat_text("Received: x\n", 32);
  const std::string near = repeat_text("Received: x\n", 31);
  const std::vector<test::HeadAnswer> table = {
      {"120\nFrom: a@b\n", true},
      {"120\r\nReceived: x\r\n\r\nSUBJECT: hi\r\n", true},
      {"5\nmime-version: 1.0", true},
      {"67108864\nTo: x\n", true},
      {"67108865\nTo: x\n", false},
      {"0\nTo: x\n", false},
      {"+12\nTo: x\n", false},
      {"12 \nTo: x\n", false},
      {std::string(21, '0') + "5\nTo: x\n", false},
      {"00000000000000000005\nTo: x\n", true},
      {"120\nX-Mailer: y\n", false},
      {"120", false},
      {"120\n" + near + "Date: now\n", true},
      {"120\n" + far + "Date: now\n", false},
      {"\n", false},
  };
  test::expect_sniff_cases("emlx", sniff_emlx, table);
}

TEST(MailSniffFeed, TableOfHeads) {
  const std::vector<test::HeadAnswer> table = {
      {"<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>", true},
      {"<!-- c --><RSS><ITEM>", true},
      {"<rdf:RDF xmlns:rdf=\"x\"><item rdf:about=\"y\">", true},
      {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><TITLE>t</TITLE>", true},
      {"<feed><entry/>", true},
      {"<feed><author/>", false},
      // Feeds without entries yet, known by their namespaces.
      {"<feed xmlns=\"http://purl.org/atom/ns#\"><author/>", true},
      {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><id>x</id>", true},
      {"<rdf:RDF xmlns:rdf=\"x\" xmlns=\"http://purl.org/rss/1.0/\"></rdf:RDF>", true},
      {"<rss version=\"0.91\"></rss>", true},
      {"<atom:feed xmlns:atom=\"x\"><atom:entry>", false},
      {"<rss><item", false},
      {"<rss><items>", false},
      // RSS 0.91 carries its document type before the root.
      {"<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" \"x.dtd\"><rss><channel>", true},
      {"<!DOCTYPE html><html><channel>", false},
      // RDF in the RDF syntax namespace is a feed only by an RSS namespace.
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><channel>", false},
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
       "xmlns=\"http://my.netscape.com/rdf/simple/0.9/\"><channel>",
       true},
      {"<html><channel>", false},
      {"just text", false},
      {"<rss><channel></item>", true},  // faults after the root element are not read
  };
  test::expect_sniff_cases("feed", sniff_feed, table);
}

TEST(MailSniffMsg, CompoundFiles) {
  test::ScratchDir dir;
  test::CompoundFixture item;
  item.stream("__properties_version1.0", std::string(600, 'p'));
  item.stream("__substg1.0_0037001F", std::string(10, 's'));
  EXPECT_TRUE(sniff_msg(dir.write("a.msg", item.build())));
  test::CompoundFixture other;
  other.stream("__substg1.0_0037001F", std::string(10, 's'));
  EXPECT_FALSE(sniff_msg(dir.write("b.msg", other.build())));
  test::CompoundFixture nested;
  const int storage = nested.storage("__attach_version1.0_#00000000");
  nested.stream("__properties_version1.0", std::string(100, 'p'), storage);
  EXPECT_FALSE(sniff_msg(dir.write("c.msg", nested.build())));
  std::vector<std::uint8_t> tiny = item.build();
  tiny.resize(511);
  EXPECT_FALSE(sniff_msg(dir.write("d.msg", tiny)));
  EXPECT_FALSE(sniff_msg(dir.write("e.msg", std::string(1024, 'x'))));
  EXPECT_FALSE(sniff_msg(dir.file("missing.msg")));
}

}  // namespace
}  // namespace lq
