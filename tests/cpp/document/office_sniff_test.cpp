// The content sniffers of the legacy Office, OpenDocument and other office formats, and the
// bounded compound-file reader behind the binary ones. Compound files and packages are built
// in the test from bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../compound_fixture.hpp"
#include "../scratch_dir.hpp"
#include "../sniff_cases.hpp"
#include "../zip_fixture.hpp"
#include "input/compound_file.hpp"
#include "legacy_office/legacy_office.hpp"
#include "odf/odf.hpp"
#include "postscript/postscript.hpp"
#include "summaries/summaries.hpp"

namespace lq {
namespace {

using test::CompoundFixture;
using test::ScratchDir;
using test::head_bytes;
using test::repeat_text;

// Each sniffer is given a sample that matches and then near misses that differ in one respect, so
// a failure points at one rule. Header and text sniffers take bytes in memory, while the
// compound-file and package sniffers take a path, for which the tests write built files into a
// scratch directory. The compound reader is also tested directly, on a sound file and on damaged
// copies. This helper makes a zero-filled stream that opens with the bytes EC A5, and needs a size
// of at least 2.
std::string word_stream(std::size_t size) {
  std::string s(size, '\0');
  s[0] = static_cast<char>(0xEC);
  s[1] = static_cast<char>(0xA5);
  return s;
}

// Overwrites four bytes in place, lowest byte first, as compound files store numbers: 100000
// becomes A0 86 01 00. The vector must already reach at + 4.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

TEST(OfficeSniff, AccessHeader) {
  // The length 4 is needed because the literal starts with a NUL; without it the string would be
  // empty.
  std::string jet = std::string("\x00\x01\x00\x00", 4) + "Standard Jet DB" + std::string(20, '\0');
  // The marker starts at byte 4 + 96 = 100 here, so it need not follow the magic directly.
  std::string ace = std::string("\x00\x01\x00\x00", 4) + std::string(96, 'x') + "Standard ACE DB";
  std::string msisam = std::string("\x00\x01\x00\x00", 4) + "MSISAM Database";
  EXPECT_TRUE(sniff_access(head_bytes(jet)));
  EXPECT_TRUE(sniff_access(head_bytes(ace)));
  EXPECT_TRUE(sniff_access(head_bytes(msisam)));
  std::string wrong_magic = jet;
  wrong_magic[1] = '\x02';
  EXPECT_FALSE(sniff_access(head_bytes(wrong_magic)));
  EXPECT_FALSE(sniff_access(head_bytes(std::string("\x00\x01\x00\x00", 4) + "Standard Jet")));
  // The padding makes this head 23 bytes long, longer than the accepted MSISAM one of 19, so the
  // lower-case b is what fails it and not the length.
  EXPECT_FALSE(sniff_access(head_bytes(std::string("\x00\x01\x00\x00", 4) + "Standard Jet Db" + "    ")));
  EXPECT_FALSE(sniff_access(head_bytes(std::string("\x00\x01\x00\x00", 4) + "MSISAM Data")));  // 15 bytes, no marker
  EXPECT_FALSE(sniff_access({}));
}

TEST(OfficeSniff, PostScript) {
  const std::string late = repeat_text("% line\n", 32);
  const std::string last = repeat_text("% line\n", 31);
  // Leading blanks before %! are allowed but a byte-order mark is not. The bounding box comment
  // may stand in the middle of a line, and the HiRes form does not contain its spelling.
  const std::vector<test::HeadAnswer> table = {
      {"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n", true},
      {"\xEF\xBB\xBF%!PS\n", false},
      {"  \t%!PS\n", true},
      {"junk\r\nmore %%BoundingBox: 0 0 1 1\r\n", true},
      {"%%HiResBoundingBox: 0 0 1 1\n", false},
      {"% !PS\n", false},
      {late + "%!PS\n", false},
      {last + "%!PS\n", true},
      {"", false},
  };
  test::expect_sniff_cases("eps", sniff_eps, table);
}

TEST(OfficeSniff, CompoundReaderWalksAndReads) {
  CompoundFixture f;
  // The returned number names the storage as parent for later streams; a stream added without one
  // goes under the root.
  const int storage = f.storage("Inner");
  f.stream("Small", "hello", storage);
  // Streams below 4096 bytes live in the mini stream and larger ones in ordinary sectors, so
  // "hello" and these 5000 bytes exercise both ways of reading.
  f.stream("Big", std::string(5000, 'b'));
  const std::vector<std::uint8_t> data = f.build();
  Result<CompoundFile> file = CompoundFile::open_bytes(data);
  ASSERT_TRUE(file.ok()) << file.error().message;
  Result<CompoundWalk> walk = file->walk("/");
  ASSERT_TRUE(walk.ok());
  std::vector<std::string> paths;
  while (true) {
    // A step has three outcomes: an error, an empty optional at the end, or an entry.
    Result<std::optional<CompoundEntry>> e = walk->next();
    ASSERT_TRUE(e.ok()) << e.error().message;
    if (!e->has_value()) break;
    paths.push_back((*e)->path);
  }
  // The walk starts with the root itself and lists a storage's contents before its next sibling.
  EXPECT_EQ(paths, (std::vector<std::string>{"/", "/Inner", "/Inner/Small", "/Big"}));
  // Lookup ignores case, and the search for "Big" below shows that the leading slash is optional.
  Result<std::optional<CompoundEntry>> small = file->find("/inner/SMALL");
  ASSERT_TRUE(small.ok() && small->has_value());
  Result<std::vector<std::uint8_t>> text = file->read_stream(**small, 100);
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(std::string(text->begin(), text->end()), "hello");
  Result<std::optional<CompoundEntry>> big = file->find("Big");
  ASSERT_TRUE(big.ok() && big->has_value());
  Result<std::vector<std::uint8_t>> all = file->read_stream(**big, 10000);
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(all->size(), 5000u);
  EXPECT_EQ(std::string(all->begin(), all->end()), std::string(5000, 'b'));
  EXPECT_TRUE(file->is_stream("/Big"));
  EXPECT_FALSE(file->is_stream("/Inner"));
  EXPECT_FALSE(file->exists("/Missing"));
}

TEST(OfficeSniff, CompoundReaderRefusesDamage) {
  CompoundFixture f;
  const int a = f.stream("A", "x");
  f.stream("B", "y");
  std::vector<std::uint8_t> data = f.build();
  // A sibling that points back at an entry already visited loops the tree.
  std::vector<std::uint8_t> looped = data;
  // Offset 0x48 of a directory entry holds its right sibling. B is the entry after A, so B now
  // points back to A.
  put32(looped, f.entry_offset(a + 1) + 0x48, static_cast<std::uint32_t>(a));
  Result<CompoundFile> file = CompoundFile::open_bytes(looped);
  // Opening succeeds, since the loop only shows when the tree is walked.
  ASSERT_TRUE(file.ok());
  Result<CompoundWalk> walk = file->walk("/");
  ASSERT_TRUE(walk.ok());
  bool failed = false;
  // The step count is bounded so that a walk which fails to notice the loop ends in a failed
  // expectation and not in a hang.
  for (int i = 0; i < 10 && !failed; ++i) {
    Result<std::optional<CompoundEntry>> e = walk->next();
    if (!e.ok()) failed = true;
    else if (!e->has_value()) break;
  }
  EXPECT_TRUE(failed);
  // A directory sector number past the end of the file.
  std::vector<std::uint8_t> far = data;
  put32(far, 0x30, 100000);
  EXPECT_FALSE(CompoundFile::open_bytes(far).ok());
  // A compound file header is 512 bytes, so 300 bytes cannot hold one.
  std::vector<std::uint8_t> truncated(data.begin(), data.begin() + 300);
  EXPECT_FALSE(CompoundFile::open_bytes(truncated).ok());
}

TEST(OfficeSniff, WordDocument) {
  ScratchDir dir;
  CompoundFixture good;
  // At exactly 4096 bytes the stream is just large enough for ordinary sectors, in contrast to the
  // 600 bytes of the next case.
  good.stream("WordDocument", word_stream(4096));
  good.stream("1Table", std::string(600, 't'));
  EXPECT_TRUE(sniff_doc(dir.write("a.doc", good.build())));

  CompoundFixture small;  // the stream lives in the mini stream
  small.stream("WordDocument", word_stream(600));
  EXPECT_TRUE(sniff_doc(dir.write("b.doc", small.build())));

  CompoundFixture wrong_id;
  std::string other = word_stream(4096);
  // Only the second identifying byte changes; name and size stay as in the good file.
  other[1] = '\x00';
  wrong_id.stream("WordDocument", other);
  EXPECT_FALSE(sniff_doc(dir.write("c.doc", wrong_id.build())));

  CompoundFixture no_stream;
  no_stream.stream("Other", word_stream(4096));
  EXPECT_FALSE(sniff_doc(dir.write("d.doc", no_stream.build())));

  CompoundFixture storage;
  // The name is right but it belongs to a storage, which has no bytes to identify.
  storage.storage("WordDocument");
  EXPECT_FALSE(sniff_doc(dir.write("e.doc", storage.build())));

  std::vector<std::uint8_t> tiny = good.build();
  // One byte short of the 512-byte header.
  tiny.resize(511);
  EXPECT_FALSE(sniff_doc(dir.write("f.dot", tiny)));
  EXPECT_FALSE(sniff_doc(dir.file("missing.doc")));
  EXPECT_FALSE(sniff_doc(dir.write("g.doc", std::string(2048, 'x'))));
}

TEST(OfficeSniff, PowerPoint) {
  ScratchDir dir;
  CompoundFixture good;
  good.stream("Current User", std::string(40, 'c'));
  good.stream("PowerPoint Document", std::string(5000, 'p'));
  EXPECT_TRUE(sniff_ppt(dir.write("a.ppt", good.build())));
  CompoundFixture half;
  // Without "Current User" the file is refused, so both streams are required.
  half.stream("PowerPoint Document", std::string(5000, 'p'));
  EXPECT_FALSE(sniff_ppt(dir.write("b.ppt", half.build())));
  std::vector<std::uint8_t> tiny = good.build();
  tiny.resize(511);
  EXPECT_FALSE(sniff_ppt(dir.write("c.ppt", tiny)));
}

TEST(OfficeSniff, Visio) {
  ScratchDir dir;
  CompoundFixture nested;
  const int s = nested.storage("Storage");
  // The stream is found below another storage and in lower case; the cases after it show that it
  // must be a stream and that the whole name must match.
  nested.stream("visiodocument", std::string(100, 'v'), s);
  EXPECT_TRUE(sniff_vsd(dir.write("a.vsd", nested.build())));
  CompoundFixture storage_only;
  storage_only.storage("VisioDocument");
  EXPECT_FALSE(sniff_vsd(dir.write("b.vsd", storage_only.build())));
  CompoundFixture longer;
  longer.stream("VisioDocuments", std::string(100, 'v'));
  EXPECT_FALSE(sniff_vsd(dir.write("c.vsd", longer.build())));
  EXPECT_FALSE(sniff_vsd(dir.write("d.vsd", std::string(600, '\0'))));
}

TEST(OfficeSniff, StarOfficeSpreadsheetPackage) {
  ScratchDir dir;
  struct Case {
    std::string mimetype;
    bool expected;
  };
  // Surrounding white space is ignored, yet the last row is refused although trimming would leave
  // a matching type: at 28 + 300 = 328 bytes the entry is too long.
  const std::vector<Case> table = {
      {"application/vnd.sun.xml.calc", true},
      {"application/vnd.sun.xml.calc.template\n", true},
      {" application/vnd.sun.xml.calc ", true},
      {"application/vnd.sun.xml.writer", false},
      {"application/vnd.oasis.opendocument.spreadsheet", false},
      {"application/vnd.sun.xml.calc" + std::string(300, ' '), false},
  };
  int n = 0;
  for (const Case& c : table) {
    test::ZipFixture z;
    z.add("mimetype", c.mimetype);
    z.add("content.xml", "<x/>");
    // The counter gives each case its own file in the shared directory.
    EXPECT_EQ(sniff_ods(dir.write("f" + std::to_string(n++) + ".stc", z.build())), c.expected) << c.mimetype;
  }
  test::ZipFixture none;
  none.add("content.xml", "<x/>");
  EXPECT_FALSE(sniff_ods(dir.write("none.stc", none.build())));
  EXPECT_FALSE(sniff_ods(dir.write("plain.stc", std::string("G04 gerber*\n"))));
}

}  // namespace
}  // namespace lq
