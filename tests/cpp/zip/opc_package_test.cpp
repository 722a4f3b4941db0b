// Opening packages from files and buffers, the compound-file refusal, and entry reads
// under the package cap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../zip_fixture.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

using test::ZipFixture;

// Builds small ZIP archives in memory, opens them by path and from a buffer, and checks the error
// kind and text of failures and what entry reads return. The byte vector and the archive builder
// feed the opening tests: a prefix puts bytes ahead of the archive, so one buffer can start like a
// compound file and still hold a readable ZIP. Later tests set one cap at opening and another at
// each read, and compare the plain read, the optional read and the existence check.
const std::vector<std::uint8_t> kCompound(std::begin(kCompoundFileSignature), std::end(kCompoundFileSignature));

// The document entry is 300 bytes long, and other tests count on that: the size check on reading,
// and the cap of 299 with its expected messages. Change the length and those must follow.
std::vector<std::uint8_t> sample_package(std::vector<std::uint8_t> prefix = {}) {
  ZipFixture z;
  z.add("[Content_Types].xml", "<Types/>");
  z.add("word/document.xml", std::string(300, 'd'), true);
  test::ZipFixtureOptions opt;
  opt.prefix = std::move(prefix);
  return z.build(opt);
}

TEST(OpcPackage, OpenFailuresByPath) {
  test::ScratchDir dir;
  // A sound archive whose first bytes are the compound-file signature.
  const auto compound_then_zip = sample_package(kCompound);
  struct Case {
    const char* what;
    std::string path;
    ErrorKind kind;
    std::string message;  // empty: only the kind is fixed
  };
  // The files are written while this table is built, so the scratch directory has to exist first
  // and outlive the loop. The NUL path needs its explicit length of 8, because a plain literal
  // would stop at the NUL and leave just "a". Five bytes of the signature expect Zip, not
  // Unsupported: a partial match does not count.
  const std::vector<Case> cases = {
      {"exactly the signature", dir.write("sig.doc", kCompound), ErrorKind::Unsupported, std::string(kCompoundFileMessage)},
      {"signature before a ZIP", dir.write("sig.docx", compound_then_zip), ErrorKind::Unsupported,
       std::string(kCompoundFileMessage)},
      {"five bytes", dir.write("short.docx", std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1}), ErrorKind::Zip, ""},
      {"empty file", dir.write("empty.docx", std::vector<std::uint8_t>{}), ErrorKind::Zip, ""},
      {"NUL in the path", std::string("a\0b.docx", 8), ErrorKind::Io, "file name contained an unexpected NUL byte"},
      {"missing file", dir.file("missing.docx"), ErrorKind::Io, ""},
      {"a directory", dir.path(), ErrorKind::Zip, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = open_opc_package(c.path, 1024);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.kind) << r.error().message;
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message);
    }
  }
  // The missing file carries the system's error number.
  auto missing = open_opc_package(dir.file("missing.docx"), 1024);
  ASSERT_FALSE(missing.ok());
  // The table leaves this case's message open, so the error number is what pins the cause.
  EXPECT_EQ(missing.error().os_errno, ENOENT);

  // In memory there is no signature test: the archive behind the signature opens.
  auto from_bytes = open_opc_package_bytes(compound_then_zip, 1024);
  ASSERT_TRUE(from_bytes.ok()) << from_bytes.error().message;
  EXPECT_TRUE(package_has_entry(*from_bytes, "word/document.xml"));
}

TEST(OpcPackage, AFifoDoesNotBlockTheOpen) {
  test::ScratchDir dir;
  const std::string fifo = dir.file("pipe.docx");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
  // blocking open would hang the test instead of failing it. Mode 0600 lets the owner read, which
  // keeps permissions from being the cause of the failure.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto r = open_opc_package(fifo, 1024);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Zip);
}

TEST(OpcPackage, FileAndBufferBehaveTheSame) {
  test::ScratchDir dir;
  const auto bytes = sample_package();
  auto from_file = open_opc_package(dir.write("p.docx", bytes), 1000);
  auto from_bytes = open_opc_package_bytes(bytes, 1000);
  ASSERT_TRUE(from_file.ok()) << from_file.error().message;
  ASSERT_TRUE(from_bytes.ok());
  for (const OpcPackage* p : {&*from_file, &*from_bytes}) {
    auto doc = read_package_entry(*p, "word/document.xml", 1 << 20);
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ(doc->size(), 300u);

    auto missing = read_package_entry(*p, "word/styles.xml", 1 << 20);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Zip);
    EXPECT_EQ(missing.error().message, "entry not found: word/styles.xml");

    // There are two layers to check: the outer result says whether the read worked, the inner
    // optional whether the entry exists. An absent entry is a success holding nothing, where the
    // plain read above reports an error.
    auto opt_missing = read_package_entry_opt(*p, "word/styles.xml", 1 << 20);
    ASSERT_TRUE(opt_missing.ok());
    EXPECT_FALSE(opt_missing->has_value());
    auto opt_present = read_package_entry_opt(*p, "[Content_Types].xml", 1 << 20);
    ASSERT_TRUE(opt_present.ok());
    ASSERT_TRUE(opt_present->has_value());
    EXPECT_EQ(std::string((*opt_present)->begin(), (*opt_present)->end()), "<Types/>");

    EXPECT_TRUE(package_has_entry(*p, "[Content_Types].xml"));
    // Entry names are matched case-sensitively.
    EXPECT_FALSE(package_has_entry(*p, "[content_types].xml"));
  }
}

TEST(OpcPackage, TheSmallerOfTheTwoCapsApplies) {
  // One byte below the entry's 300, yet opening succeeds, as the cap is applied when the entry is
  // read. Reads then use the smaller value: 299 against 1 << 20, and 100 against 299.
  auto package = open_opc_package_bytes(sample_package(), 299);
  ASSERT_TRUE(package.ok());
  struct Case {
    std::uint64_t cap;
    std::string message;
  };
  const std::vector<Case> cases = {
      {1 << 20, "ZIP entry word/document.xml is 300 bytes; maximum is 299 bytes"},
      {100, "ZIP entry word/document.xml is 300 bytes; maximum is 100 bytes"},
  };
  for (const auto& c : cases) {
    auto r = read_package_entry(*package, "word/document.xml", c.cap);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(r.error().message, c.message);
    // An oversized entry stays an error in the optional read too; it is not reported as absent.
    auto o = read_package_entry_opt(*package, "word/document.xml", c.cap);
    ASSERT_FALSE(o.ok());
    EXPECT_EQ(o.error().message, c.message);
  }
}

TEST(OpcPackage, UnopenableEntriesExistButDoNotOpen) {
  ZipFixture z;
  // In the ZIP format, flag bit 0 marks an encrypted entry and method 14 is LZMA.
  z.add("locked.xml", "x").flags = 0x0001;
  z.add("lzma.xml", "x").method = 14;
  auto package = open_opc_package_bytes(z.build(), 1024);
  ASSERT_TRUE(package.ok());
  for (const char* name : {"locked.xml", "lzma.xml"}) {
    // A false here does not mean the optional read returns nothing: for these entries it returns
    // an error.
    EXPECT_FALSE(package_has_entry(*package, name));
    auto r = read_package_entry_opt(*package, name, 1024);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Zip);
  }
}

}  // namespace
}  // namespace lq
