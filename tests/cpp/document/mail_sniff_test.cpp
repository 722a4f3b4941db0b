// The content sniffers of mbox, vCard and WARC files, each against heads that must be
// claimed and near-misses that must not; the compressed WARC test on real gzip files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../sniff_cases.hpp"
#include "mail/mail.hpp"

namespace lq {
namespace {

// One gzip member holding `data`.
std::vector<std::uint8_t> gzip_member(const std::string& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper. The checks here are EXPECT because a fatal gtest assertion needs a function that
  // returns void.
  EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound needs the initialised stream to count the chosen wrapper in, so the single
  // deflate call below can finish in this buffer.
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case. Without this cut, unused zero bytes would trail the
  // member and stand between the members that concat joins.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "From" is case-sensitive and must open the input; weekday and month take either case. The day
// must lie in 1 to 31: 257 would wrap to 1 if it were cut to a byte before that check. The time
// needs three parts but has no range, so 99:99:99 passes.
TEST(MailSniff, MboxSeparator) {
  // The byte order mark stands in a literal of its own because a hex escape takes in every hex
  // digit after it, and the F of "From" is one.
  test::expect_sniff_cases({
      {"plain separator", sniff_mbox, "From alice@example.com Mon Jan  1 12:00:00 2024\nSubject: x\n", true},
      {"weekday comma, zone, crlf", sniff_mbox, "From a Tue, Feb 03 23:59:59 +0000 1999\r\n", true},
      {"upper case words, day with plus", sniff_mbox, "From - SUN DEC +31 99:99:99 2030", true},
      {"lower-case from", sniff_mbox, "from a Mon Jan 1 12:00:00 2024\n", false},
      {"bom first", sniff_mbox, "\xEF\xBB\xBF" "From a Mon Jan 1 12:00:00 2024\n", false},
      {"blank line first", sniff_mbox, "\nFrom a Mon Jan 1 12:00:00 2024\n", false},
      {"no year", sniff_mbox, "From a Mon Jan 1 12:00:00 +0000\n", false},
      {"five-digit year", sniff_mbox, "From a Mon Jan 1 12:00:00 20245\n", false},
      {"day zero", sniff_mbox, "From a Mon Jan 0 12:00:00 2024\n", false},
      {"day 32", sniff_mbox, "From a Mon Jan 32 12:00:00 2024\n", false},
      {"day overflowing a byte", sniff_mbox, "From a Mon Jan 257 12:00:00 2024\n", false},
      {"time without seconds", sniff_mbox, "From a Mon Jan 1 12:00 2024\n", false},
      {"time with four parts", sniff_mbox, "From a Mon Jan 1 12:00:00:00 2024\n", false},
      {"long weekday", sniff_mbox, "From a Monday Jan 1 12:00:00 2024\n", false},
      {"month with comma", sniff_mbox, "From a Mon Jan, 1 12:00:00 2024\n", false},
      {"separator on second line", sniff_mbox, "Subject: x\nFrom a Mon Jan 1 12:00:00 2024\n", false},
  });
}

TEST(MailSniff, IsMboxFromLine) {
  EXPECT_TRUE(is_mbox_from_line("From a Wed Mar 15 01:02:03 2023"));
  EXPECT_FALSE(is_mbox_from_line("From "));
  EXPECT_FALSE(is_mbox_from_line("From a Wed Mar 15 01:02:03"));
}

// The first line that is not blank decides, after trimming and without regard to case, and it must
// match as a whole.
TEST(MailSniff, Vcard) {
  test::expect_sniff_cases({
      {"card", sniff_vcard, "BEGIN:VCARD\r\nVERSION:4.0\r\nEND:VCARD\r\n", true},
      {"bom, blank lines and case", sniff_vcard, "\xEF\xBB\xBF\xEF\xBB\xBF\n  \n begin:vcard \nVERSION:3.0\n", true},
      {"other first line", sniff_vcard, "VERSION:4.0\nBEGIN:VCARD\n", false},
      {"extra text", sniff_vcard, "BEGIN:VCARDS\n", false},
      {"calendar", sniff_vcard, "BEGIN:VCALENDAR\n", false},
      {"empty", sniff_vcard, "", false},
  });
}

// Any line may carry the version, but only at its start after indentation. "WARC/1." is enough
// without a minor digit, so 1.0 and 1.1 pass and 0.18 does not.
TEST(MailSniff, Warc) {
  test::expect_sniff_cases({
      {"version line first", sniff_warc, "WARC/1.1\r\nWARC-Type: warcinfo\r\n", true},
      {"version line later and indented", sniff_warc, "junk\n  WARC/1.0\r\r\n", true},
      {"last piece without line feed", sniff_warc, "x\nWARC/1.", true},
      {"lower case", sniff_warc, "warc/1.0\n", false},
      {"other version", sniff_warc, "WARC/0.18\n", false},
      {"prefix inside a line", sniff_warc, "x WARC/1.0\n", false},
  });
}

TEST(MailSniff, WarcGz) {
  const test::ScratchDir dir;
  const std::string record = "WARC/1.1\r\nWARC-Type: warcinfo\r\nContent-Length: 0\r\n\r\n\r\n\r\n";
  EXPECT_TRUE(sniff_warc_gz(dir.write("one.warc.gz", gzip_member(record))));
  // The version line sits in the second member: the decoder must go on past the first.
  EXPECT_TRUE(sniff_warc_gz(dir.write("two.warc.gz", concat(gzip_member("junk\n"), gzip_member(record)))));
  EXPECT_FALSE(sniff_warc_gz(dir.write("plain.gz", gzip_member("just text\n"))));
  std::vector<std::uint8_t> cut = gzip_member(record);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(sniff_warc_gz(dir.write("cut.gz", cut)));
  // The first member alone would match, so the sniffer has to read beyond its end and refuse bytes
  // that start no further member.
  EXPECT_FALSE(sniff_warc_gz(dir.write("garbage.gz", concat(gzip_member(record), {'x', 'y', 'z'}))));
  const std::vector<std::uint8_t> raw(record.begin(), record.end());
  EXPECT_FALSE(sniff_warc_gz(dir.write("raw.warc", raw)));
  EXPECT_FALSE(sniff_warc_gz(dir.file("missing.gz")));
  // Only the first 4096 decompressed bytes are looked at.
  EXPECT_FALSE(sniff_warc_gz(dir.write("late.gz", gzip_member(std::string(4096, 'a') + "\n" + record))));
  // The version line starts at byte 4000 and ends inside the first 4096. Stopping there, long
  // before the member's end, must not count as a cut file, unlike cut.gz above.
  EXPECT_TRUE(sniff_warc_gz(dir.write("early.gz", gzip_member(std::string(4000, '\n') + record + std::string(9000, 'z')))));
}

}  // namespace
}  // namespace lq
