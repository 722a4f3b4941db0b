// The ZIP reader: end records and the entry-count cap, directory parsing, bounded entry
// reads with size and CRC-32 checks, and the name probes of content sniffing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../zip_fixture.hpp"
#include "zip/opc_package.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace {

using test::bytes_of;
using test::ZipFixture;
using test::ZipFixtureOptions;

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// A failed ASSERT returns from this helper alone, so the calling test carries on with its next
// check. The assertion comes first so that error() is not asked of a successful result.
template <class T>
void expect_error(const Result<T>& r, ErrorKind kind, const std::string& message) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, kind) << r.error().message;
  EXPECT_EQ(r.error().message, message);
}

// For failures whose message the test leaves open, such as the corrupt DEFLATE entry below;
// expect_error pins the text as well.
template <class T>
void expect_kind(const Result<T>& r, ErrorKind kind) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, kind) << r.error().message;
}

// Entries are named e0 to e(n-1), so the last name tells a caller how far the reader got.
// Reserving first avoids repeated moves of the entry vector at six-figure counts.
ZipFixture many_entries(std::size_t n) {
  ZipFixture z;
  z.reserve(n);
  for (std::size_t i = 0; i < n; ++i) z.add("e" + std::to_string(i), "");
  return z;
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesByExactName) {
  ZipFixture z;
  z.add("word/document.xml", "<w:document/>");
  z.add("media/big.txt", std::string(100000, 'x') + "end", true);
  z.add("empty", "");
  z.add("dir/", "");
  // The same four entries are read through the classic end record and through the ZIP64 records,
  // which must give the same answers.
  for (bool zip64 : {false, true}) {
    ZipFixtureOptions opt;
    opt.zip64 = zip64;
    auto archive = open_zip_archive_bytes(z.build(opt), 10);
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    ASSERT_EQ(archive->entry_count(), 4u);
    EXPECT_EQ(archive->entry(1).name, "media/big.txt");
    EXPECT_EQ(archive->entry(1).method, kZipMethodDeflated);

    auto doc = archive->read_entry(*archive->find("word/document.xml"), 1000);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(text_of(*doc), "<w:document/>");
    auto big = archive->read_entry(*archive->find("media/big.txt"), 1 << 20);
    ASSERT_TRUE(big.ok()) << big.error().message;
    EXPECT_EQ(big->size(), 100003u);
    // The content is 100000 x's plus "end", so index 99998 is the second-to-last x. The tail check
    // catches a reader that returns the right length but loses the end of the stream.
    EXPECT_EQ(text_of(*big).substr(99998), "xxend");
    // A cap of 0 still admits an entry of 0 bytes, because the cap is inclusive.
    auto empty = archive->read_entry(*archive->find("empty"), 0);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());

    // Lookup is byte for byte: a change of case, a trailing space or a leading slash each make a
    // different name, with no normalisation.
    EXPECT_FALSE(archive->find("Word/document.xml"));
    EXPECT_FALSE(archive->find("word/document.xml "));
    EXPECT_FALSE(archive->find("/word/document.xml"));
  }
}

TEST(ZipArchive, RepeatedNamesFindTheFirstEntry) {
  ZipFixture z;
  z.add("a.xml", "first");
  z.add("a.xml", "second");
  auto archive = open_zip_archive_bytes(z.build(), 10);
  ASSERT_TRUE(archive.ok());
  // Both entries stay in the directory, but lookup by name answers with index 0, so the second is
  // not what a caller gets by name.
  EXPECT_EQ(*archive->find("a.xml"), 0u);
}

TEST(ZipArchive, EntryCountCapAtItsEdge) {
  // 100000 is above what a 16-bit count can hold, so the fixture writes ZIP64 end records here.
  // Finding e99999 shows that the last entry was parsed and not merely counted.
  auto at_cap = open_opc_package_bytes(many_entries(100000).build(), 1024);
  ASSERT_TRUE(at_cap.ok()) << at_cap.error().message;
  EXPECT_EQ(at_cap->archive().entry_count(), 100000u);
  EXPECT_TRUE(package_has_entry(*at_cap, "e99999"));

  expect_error(open_opc_package_bytes(many_entries(100001).build(), 1024), ErrorKind::LimitExceeded,
               "ZIP package contains 100001 entries; maximum is 100000");
}

TEST(ZipArchive, EntryCountIsCheckedFromTheEndRecordBeforeTheDirectory) {
  // The end records claim far more entries than exist and the directory is too small for
  // them: the count cap answers first, so the directory is never looked at.
  for (std::uint64_t claimed : {std::uint64_t{100001}, std::uint64_t{1} << 40, ~std::uint64_t{0}}) {
    ZipFixture z;
    z.add("only", "x");
    ZipFixtureOptions opt;
    // Each claimed count is above 0xFFFE, so build() puts it into the 64-bit count of the ZIP64
    // record. The largest, 2^64-1, would also expose a reader that multiplies count by record size
    // before it compares with the cap.
    opt.declared_count = claimed;
    expect_error(open_zip_archive_bytes(z.build(opt), 100000), ErrorKind::LimitExceeded,
                 "ZIP package contains " + std::to_string(claimed) + " entries; maximum is 100000");
  }
  // Under the cap, the same lie is a structural error.
  ZipFixture z;
  z.add("only", "x");
  ZipFixtureOptions opt;
  // The directory holds one record of 46 + 4 = 50 bytes, while 500 records need at least 500 * 46
  // = 23000. The count passes the cap of 100000, so the size comparison answers instead.
  opt.declared_count = 500;
  expect_error(open_zip_archive_bytes(z.build(opt), 100000), ErrorKind::Zip,
               "central directory is too small for 500 entries");
}

TEST(ZipArchive, EntrySizeCaps) {
  const std::string content(1000, 'q');
  // One read of a 1000-byte entry. An empty declared leaves the true size in the headers, and an
  // empty kind means that the read must succeed and return the content unchanged.
  struct Case {
    const char* what;
    bool deflate;
    std::optional<std::uint64_t> declared;
    std::uint64_t cap;
    std::optional<ErrorKind> kind;
    std::string message;
  };
  // The declared size is compared with the cap first, then the data with the declared size. With
  // declared and cap both 999, the first check passes and the 1000th byte fails the second. In the
  // last row the declared size is 2^64-2, so that one byte past it, 2^64-1, still fits in 64 bits;
  // the data ends after 1000 bytes and the result is a size mismatch.
  const std::vector<Case> cases = {
      {"declared equals cap, stored", false, {}, 1000, {}, ""},
      {"declared equals cap, deflated", true, {}, 1000, {}, ""},
      {"declared one above cap", true, {}, 999, ErrorKind::LimitExceeded,
       "ZIP entry data.bin is 1000 bytes; maximum is 999 bytes"},
      // Data longer than its header says stops one byte past the declared size.
      {"header understates, deflated", true, 10, 100, ErrorKind::LimitExceeded,
       "ZIP entry data.bin expanded beyond 10 bytes"},
      {"header understates, stored", false, 10, 100, ErrorKind::LimitExceeded,
       "ZIP entry data.bin expanded beyond 10 bytes"},
      {"header understates by one, at cap", true, 999, 999, ErrorKind::LimitExceeded,
       "ZIP entry data.bin expanded beyond 999 bytes"},
      {"header understates, inside cap", true, 10, 5000, ErrorKind::LimitExceeded,
       "ZIP entry data.bin expanded beyond 10 bytes"},
      {"header overstates, inside cap", true, 2000, 5000, ErrorKind::Io,
       "ZIP entry data.bin: size does not match the size in its header"},
      {"declared size near 2^64", true, ~std::uint64_t{0} - 1, ~std::uint64_t{0}, ErrorKind::Io,
       "ZIP entry data.bin: size does not match the size in its header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipFixture z;
    auto& e = z.add("data.bin", content, c.deflate);
    e.declared_size = c.declared;
    auto archive = open_zip_archive_bytes(z.build(), 10);
    // Opening succeeds in every row, even where the declared size is false, since sizes are judged
    // when the entry is read.
    ASSERT_TRUE(archive.ok()) << archive.error().message;
    auto r = archive->read_entry(0, c.cap);
    if (!c.kind) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(text_of(*r), content);
    } else {
      expect_error(r, *c.kind, c.message);
    }
  }
}

TEST(ZipArchive, ChecksumAndStreamFaultsAreIoErrors) {
  ZipFixture z;
  // The override is set through the reference that add() returns, within the same statement, so
  // the next add() cannot invalidate it first.
  z.add("stored", "hello").declared_crc = 0x12345678;
  z.add("deflated", std::string(5000, 'z'), true).declared_crc = 1;
  auto archive = open_zip_archive_bytes(z.build(), 10);
  ASSERT_TRUE(archive.ok());
  // The caps of 100 and 10000 lie above the contents of 5 and 5000 bytes, so the checksum is what
  // fails and not the size limit.
  expect_error(archive->read_entry(0, 100), ErrorKind::Io, "ZIP entry stored: CRC-32 checksum mismatch");
  expect_error(archive->read_entry(1, 10000), ErrorKind::Io, "ZIP entry deflated: CRC-32 checksum mismatch");

  // Data that is not DEFLATE, and a stream cut short inside the archive.
  ZipFixture bad;
  // The bytes are stored as given and then labelled DEFLATE. The low bits of 0xFF announce a final
  // block of the reserved type 3, which no decoder accepts. The reference must be used up before
  // the next add_bytes(), which may move the entries.
  auto& garbage = bad.add_bytes("garbage", {0xFF, 0xFF, 0xFF, 0xFF});
  garbage.method = kZipMethodDeflated;
  garbage.declared_size = 100;
  auto full = test::raw_deflate(bytes_of(std::string(4000, 'k') + "tail"));
  // Half of the stream is dropped before the entry is added, so the compressed size in the headers
  // matches the shortened data. The reader therefore runs out of input inside valid bounds, with
  // 4004 bytes still declared.
  full.resize(full.size() / 2);
  auto& cut = bad.add_bytes("cut", full);
  cut.method = kZipMethodDeflated;
  cut.declared_size = 4004;
  auto damaged = open_zip_archive_bytes(bad.build(), 10);
  ASSERT_TRUE(damaged.ok());
  expect_kind(damaged->read_entry(0, 1000), ErrorKind::Io);
  expect_error(damaged->read_entry(1, 10000), ErrorKind::Io,
               "ZIP entry cut: compressed data ends before the DEFLATE stream does");
}

TEST(ZipArchive, UnopenableEntriesAreZipErrors) {
  ZipFixture z;
  z.add("good", "ok");
  // Bit 0 of the general purpose flags marks an entry as encrypted; the content itself is plain,
  // so the flag alone must cause the refusal.
  z.add("secret", "xx").flags = 0x0001;
  z.add("bzip2", "xx").method = 12;
  auto bytes = z.build();
  auto archive = open_zip_archive_bytes(bytes, 10);
  // An archive with entries that cannot be read still opens, and its good entry stays usable; each
  // refusal belongs to its own entry.
  ASSERT_TRUE(archive.ok());
  EXPECT_TRUE(archive->open_entry(0).ok());
  expect_error(archive->read_entry(1, 100), ErrorKind::Zip,
               "entry secret is encrypted; encrypted entries are not supported");
  expect_error(archive->read_entry(2, 100), ErrorKind::Zip, "entry bzip2 uses unsupported compression method 12");

  // A local header that is not one: overwrite the first entry's signature.
  bytes[0] = 'X';
  auto broken = open_zip_archive_bytes(bytes, 10);
  ASSERT_TRUE(broken.ok());
  expect_error(broken->read_entry(0, 100), ErrorKind::Zip, "invalid local header for entry good");
}

TEST(ZipArchive, DirectoryOffsetsOutsideTheArchiveAreRefused) {
  ZipFixture z;
  z.add("a", "abc");
  auto bytes = z.build();
  // The directory record's local header offset is its last fixed field (offset 42).
  const std::size_t record = bytes.size() - 22 - (46 + 1);
  // The archive is 103 bytes: 34 for the local header, name and data, 47 for the directory and 22
  // for the end record. The low byte of the offset becomes 0xF0 = 240, past the end.
  bytes[record + 42] = 0xF0;
  auto archive = open_zip_archive_bytes(bytes, 10);
  ASSERT_TRUE(archive.ok());
  expect_error(archive->read_entry(0, 100), ErrorKind::Zip, "local header of entry a lies outside the archive");

  // A compressed size that runs into the directory.
  bytes = z.build();
  // Offset 20 is the compressed size, now 0x40 = 64. The data starts at 31 and would end at 95,
  // which is inside the 103-byte file but beyond the directory start at 34, so the directory is
  // the bound that counts.
  bytes[record + 20] = 0x40;
  archive = open_zip_archive_bytes(bytes, 10);
  ASSERT_TRUE(archive.ok());
  expect_error(archive->read_entry(0, 100), ErrorKind::Zip, "data of entry a lies outside the archive");
}

TEST(ZipArchive, EveryTruncationFailsCleanly) {
  ZipFixture z;
  z.add("a.xml", "<a/>", true);
  z.add("b.xml", "<b/>");
  const auto bytes = z.build();
  // The end record is the last 22 bytes and there is no comment, so each shorter prefix lacks at
  // least part of it. The loop includes the empty input.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    auto r = open_zip_archive_bytes(cut, 10);
    ASSERT_FALSE(r.ok()) << n;
    EXPECT_EQ(r.error().kind, ErrorKind::Zip) << n;
  }
}

TEST(ZipArchive, EndRecordSearch) {
  ZipFixture z;
  z.add("a", "1");
  ZipFixtureOptions commented;
  commented.comment = "archive comment";
  // The ZIP64 locator then lies before the last 64 KiB + 22 bytes that the search reads.
  ZipFixtureOptions zip64_long_comment;
  zip64_long_comment.zip64 = true;
  // 65535 is the longest comment its 16-bit length can state. The end record then starts 65557
  // bytes before the end, one byte inside the 65558-byte window, and the 20-byte locator before it
  // starts 19 bytes outside.
  zip64_long_comment.comment = std::string(65535, 'c');
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool opens;
  };
  // An end record alone, with zero entries and an empty directory, is a complete archive.
  std::vector<std::uint8_t> empty_archive = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"five bytes", {'P', 'K', 3, 4, 0}, false},
      {"no end record", std::vector<std::uint8_t>(1000, 'x'), false},
      {"empty archive", empty_archive, true},
      {"with comment", z.build(commented), true},
      {"ZIP64 with the longest comment", z.build(zip64_long_comment), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = open_zip_archive_bytes(c.bytes, 10);
    EXPECT_EQ(r.ok(), c.opens);
    if (!r.ok()) {
      EXPECT_EQ(r.error().kind, ErrorKind::Zip);
    }
  }
  // Picks the "no end record" row by position, so this index has to follow if the table is
  // reordered.
  expect_error(open_zip_archive_bytes(cases[1].bytes, 10), ErrorKind::Zip,
               "not a ZIP archive: end of central directory record not found");
}

TEST(ZipArchive, LooksLikeZip) {
  // The signature of a first local header or of an empty archive's end record counts. A directory
  // record's signature does not, and fewer than four bytes cannot match.
  const std::vector<std::pair<std::vector<std::uint8_t>, bool>> cases = {
      {{'P', 'K', 3, 4}, true},
      {{'P', 'K', 5, 6, 0, 0}, true},
      {{'P', 'K', 3}, false},
      {{'P', 'K', 1, 2}, false},
      {{'p', 'k', 3, 4}, false},
      {{}, false},
  };
  for (const auto& [head, expected] : cases) EXPECT_EQ(looks_like_zip(head), expected);
}

TEST(ZipArchive, ListsTheFirstNamesWithoutACountCap) {
  test::ScratchDir dir;
  const auto path = dir.write("big.zip", many_entries(150000).build());
  // The second argument limits the names returned, not the entries allowed, unlike the cap of the
  // open functions.
  auto list = list_zip_entry_names(path, 100000);
  ASSERT_TRUE(list.ok()) << list.error().message;
  EXPECT_EQ(list->entry_count, 150000u);
  ASSERT_EQ(list->names.size(), 100000u);
  EXPECT_EQ(list->names.front(), "e0");
  EXPECT_EQ(list->names.back(), "e99999");
  // Stopping at the requested number of names still counts as complete; the flag turns false when
  // a damaged record ends the list early, as in the next test.
  EXPECT_TRUE(list->complete);
  // The same file through the capped reader.
  expect_error(open_zip_archive_file(path, 100000), ErrorKind::LimitExceeded,
               "ZIP package contains 150000 entries; maximum is 100000");
}

TEST(ZipArchive, NameListStopsAtADamagedRecord) {
  ZipFixture z;
  z.add("first", "");
  z.add("second", "");
  z.add("third", "");
  auto bytes = z.build();
  // Damage the signature of the second directory record.
  const std::size_t dir_start = bytes.size() - 22 - 3 * 46 - (5 + 6 + 5);
  // Skips the first record, 46 fixed bytes plus the 5 of "first", to reach the second signature.
  // The 5 + 6 + 5 above are the three name lengths.
  bytes[dir_start + 46 + 5] = 'X';
  test::ScratchDir dir;
  auto list = list_zip_entry_names(dir.write("d.zip", bytes), 10);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->names, std::vector<std::string>{"first"});
  EXPECT_FALSE(list->complete);
  // The same bytes give a partial list above but no archive at all here: opening refuses the whole
  // directory. The entry number in the message counts from 0.
  expect_error(open_zip_archive_bytes(bytes, 10), ErrorKind::Zip, "invalid central directory entry 1: bad signature");
}

}  // namespace
}  // namespace lq
