// The content sniffers of the image and scientific imaging formats, the DICOM File Meta
// reader they share with the converters, and the HDF5 superblock search.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../sniff_cases.hpp"
#include "imaging/dicom_file_meta.hpp"
#include "imaging/imaging.hpp"
#include "sniff/hdf5_superblock.hpp"

namespace lq {
namespace {

using test::head_bytes;
using test::repeat_text;

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host's byte order: 0x0010 becomes 10 00.
void put_u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// One short-form explicit-VR little-endian element.
Bytes element(std::uint16_t group, std::uint16_t elem, const char* vr, const std::string& value) {
  // The header takes 8 bytes: tag, two VR letters and a 16-bit length. The value goes in unpadded,
  // so kExplicitLE is written with its odd length of 19, and a caller that wants padding adds it
  // to the value.
  Bytes b;
  put_u16(b, group);
  put_u16(b, elem);
  b.push_back(static_cast<std::uint8_t>(vr[0]));
  b.push_back(static_cast<std::uint8_t>(vr[1]));
  put_u16(b, static_cast<std::uint16_t>(value.size()));
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

// One long-form element (OB, OW, SQ, UN, UT and the like): two reserved bytes, a 32-bit
// length.
Bytes long_element(std::uint16_t group, std::uint16_t elem, const char* vr, const std::string& value) {
  // The header takes 12 bytes here instead of 8, so the VR passed in must be one that a reader
  // expects in the long form; otherwise the rest of the group is read out of step.
  Bytes b;
  put_u16(b, group);
  put_u16(b, elem);
  b.push_back(static_cast<std::uint8_t>(vr[0]));
  b.push_back(static_cast<std::uint8_t>(vr[1]));
  put_u16(b, 0);
  const auto n = static_cast<std::uint32_t>(value.size());
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((n >> (8 * i)) & 0xFF));
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

// A DICOM file head: preamble, "DICM", the group length and the given File Meta elements.
// `length_adjust` changes the declared group length.
Bytes dicom_head(const std::vector<Bytes>& elements, std::int64_t length_adjust = 0) {
  // The elements are joined first because the group length, which precedes them in the file, is
  // their total size.
  Bytes group;
  for (const Bytes& e : elements) group.insert(group.end(), e.begin(), e.end());
  Bytes b(128, 0);
  b.insert(b.end(), {'D', 'I', 'C', 'M'});
  Bytes first = element(0x0002, 0x0000, "UL", std::string(4, '\0'));
  // The sum is signed so that a negative adjustment works. One element holding the 25-character
  // kCtImage takes 33 bytes; an adjustment of -1 declares 32, which ends the group inside that
  // element.
  const std::uint32_t declared = static_cast<std::uint32_t>(static_cast<std::int64_t>(group.size()) + length_adjust);
  // Overwrites the four placeholder zeros, which start at index 8 behind the short header. The
  // declared length counts the bytes after this first element, not the element itself.
  for (int i = 0; i < 4; ++i) first[8 + i] = static_cast<std::uint8_t>((declared >> (8 * i)) & 0xFF);
  b.insert(b.end(), first.begin(), first.end());
  b.insert(b.end(), group.begin(), group.end());
  return b;
}

const std::string kExplicitLE = "1.2.840.10008.1.2.1";
// The UID has 29 characters, and the NUL pads it to an even length as DICOM does for UI values.
// The reader test expects it back without the NUL.
const std::string kBasicTextSr = std::string("1.2.840.10008.5.1.4.1.1.88.11") + '\0';
const std::string kDicomdirClass = "1.2.840.10008.1.3.10";
const std::string kCtImage = "1.2.840.10008.5.1.4.1.1.2";

Bytes meta_with(const std::string& sop_class, const std::string& transfer_syntax) {
  // The explicit length 2 matters: built from the bare literal, the string would end at its
  // leading NUL and be empty. This element also puts a long-form header in front of the UIDs, so a
  // reader has to step over it correctly.
  return dicom_head({long_element(0x0002, 0x0001, "OB", std::string("\0\1", 2)),
                     element(0x0002, 0x0002, "UI", sop_class), element(0x0002, 0x0010, "UI", transfer_syntax)});
}

TEST(ImagingSniff, DicomSrAndDicomdir) {
  // Each class is shown to both sniffers, so a sniffer that accepted every readable File Meta
  // would fail. A CT image is accepted by neither.
  EXPECT_TRUE(sniff_dicom_sr(meta_with(kBasicTextSr, kExplicitLE)));
  EXPECT_FALSE(sniff_dicomdir(meta_with(kBasicTextSr, kExplicitLE)));
  EXPECT_TRUE(sniff_dicomdir(meta_with(kDicomdirClass, kExplicitLE)));
  EXPECT_FALSE(sniff_dicom_sr(meta_with(kDicomdirClass, kExplicitLE)));
  EXPECT_FALSE(sniff_dicom_sr(meta_with(kCtImage, kExplicitLE)));
  EXPECT_FALSE(sniff_dicomdir(meta_with(kCtImage, kExplicitLE)));
  // Key Object Selection is not a Structured Report class here.
  EXPECT_FALSE(sniff_dicom_sr(meta_with("1.2.840.10008.5.1.4.1.1.88.59", kExplicitLE)));
  // An unregistered transfer syntax makes the File Meta read fail; a deflated one is read (the
  // converters inflate the data set, and the DICOMDIR converter names its own syntax rule).
  EXPECT_FALSE(sniff_dicom_sr(meta_with(kBasicTextSr, "1.2.3")));
  EXPECT_TRUE(sniff_dicom_sr(meta_with(kBasicTextSr, "1.2.840.10008.1.2.1.99")));
  EXPECT_TRUE(sniff_dicomdir(meta_with(kDicomdirClass, "1.2.840.10008.1.2.1.99")));
  // A File Meta group that extends past the head.
  EXPECT_FALSE(sniff_dicomdir(
      dicom_head({element(0x0002, 0x0002, "UI", kDicomdirClass), element(0x0002, 0x0010, "UI", kExplicitLE)}, 4)));
  // Without the prefix, or 131 bytes only.
  Bytes no_prefix = meta_with(kDicomdirClass, kExplicitLE);
  // Index 128 is the first byte after the preamble, the "D" of the prefix.
  no_prefix[128] = 'X';
  EXPECT_FALSE(sniff_dicomdir(no_prefix));
  Bytes short_head = meta_with(kDicomdirClass, kExplicitLE);
  // 131 bytes hold the preamble and three letters of the prefix, one byte too few to compare it.
  short_head.resize(131);
  EXPECT_FALSE(sniff_dicomdir(short_head));
  EXPECT_FALSE(sniff_dicom_sr(Bytes{}));
}

TEST(ImagingSniff, DicomFileMetaReader) {
  {
    // The spaces around the transfer syntax and the NUL after the class are both trimmed before
    // the UIDs are handed out.
    Result<DicomFileMeta> meta = read_dicom_file_meta(meta_with(kBasicTextSr, " " + kExplicitLE + " "));
    ASSERT_TRUE(meta.ok()) << meta.error().message;
    EXPECT_EQ(meta->media_storage_sop_class_uid, "1.2.840.10008.5.1.4.1.1.88.11");
    EXPECT_EQ(meta->transfer_syntax_uid, kExplicitLE);
    // The input ends with the File Meta group, so the data set would begin exactly at its end. The
    // offset counts from the start of the file, preamble included.
    EXPECT_EQ(meta->data_set_offset, meta_with(kBasicTextSr, " " + kExplicitLE + " ").size());
  }
  {
    // Without (0002,0002) the class is left for the data set to name.
    Result<DicomFileMeta> meta = read_dicom_file_meta(dicom_head({element(0x0002, 0x0010, "UI", kExplicitLE)}));
    ASSERT_TRUE(meta.ok()) << meta.error().message;
    EXPECT_EQ(meta->media_storage_sop_class_uid, "");
    EXPECT_EQ(meta->transfer_syntax_uid, kExplicitLE);
  }
  struct Failure {
    Bytes input;
    ErrorKind kind;
    std::string message;
  };
  // Preamble and prefix are complete, but no byte is left for the first element header.
  Bytes exactly_132(128, 0);
  exactly_132.insert(exactly_132.end(), {'D', 'I', 'C', 'M'});
  Bytes wrong_first(128, 0);
  wrong_first.insert(wrong_first.end(), {'D', 'I', 'C', 'M'});
  // Has the right VR and size but element number 0001, so the tag alone makes it wrong as the
  // group's first element.
  const Bytes first = element(0x0002, 0x0001, "UL", std::string(4, '\0'));
  wrong_first.insert(wrong_first.end(), first.begin(), first.end());
  // Each row breaks one rule. A tab is not trimmed the way spaces are, 65 characters are one over
  // the UID maximum of 64, and a well-formed but unknown syntax is Unsupported rather than
  // InvalidInput. In the last row the declared 1048577 bytes also exceed the file, yet the limit
  // is reported, so that check comes before the one against the file's size.
  const std::vector<Failure> failures = {
      {exactly_132, ErrorKind::InvalidInput, "truncated explicit-VR DICOM element header"},
      {wrong_first, ErrorKind::InvalidInput, "DICOM File Meta Information must start with (0002,0000) UL"},
      {dicom_head({}), ErrorKind::InvalidInput, "DICOM Transfer Syntax UID (0002,0010) is missing"},
      {dicom_head({element(0x0002, 0x0010, "UI", kExplicitLE + "\t")}), ErrorKind::InvalidInput,
       "DICOM Transfer Syntax UID is invalid"},
      {dicom_head({element(0x0002, 0x0010, "UI", std::string(65, '1'))}), ErrorKind::InvalidInput,
       "DICOM Transfer Syntax UID is invalid"},
      {dicom_head({element(0x0002, 0x0010, "UI", "1.2\xFF")}), ErrorKind::InvalidInput,
       "DICOM Transfer Syntax UID is not ASCII"},
      {dicom_head({element(0x0002, 0x0010, "SH", kExplicitLE)}), ErrorKind::InvalidInput,
       "DICOM Transfer Syntax UID must use UI value representation"},
      {dicom_head({element(0x0002, 0x0002, "UI", kCtImage), element(0x0002, 0x0010, "UI", "1.2.3")}),
       ErrorKind::Unsupported, "DICOM Transfer Syntax 1.2.3 is not registered"},
      {dicom_head({element(0x0008, 0x0016, "UI", kCtImage)}), ErrorKind::InvalidInput,
       "DICOM File Meta Information has an invalid group or length"},
      {dicom_head({element(0x0002, 0x0002, "UI", kCtImage)}, -1), ErrorKind::InvalidInput,
       "DICOM File Meta Information has an invalid group or length"},
      {dicom_head({element(0x0002, 0x0002, "UI", kCtImage)}, 1), ErrorKind::InvalidInput,
       "DICOM File Meta Information exceeds the file"},
      {dicom_head({}, 1048577), ErrorKind::LimitExceeded, "DICOM File Meta Information exceeds 1048576 bytes"},
  };
  for (const Failure& f : failures) {
    Result<DicomFileMeta> meta = read_dicom_file_meta(f.input);
    // Stops at the first input that is accepted, because there would be no error to read below.
    ASSERT_FALSE(meta.ok()) << f.message;
    EXPECT_EQ(meta.error().kind, f.kind) << f.message;
    EXPECT_EQ(meta.error().message, f.message);
  }
}

TEST(ImagingSniff, DicomFileMetaElementCount) {
  // The group length element counts too: 255 elements here plus (0002,0000) make exactly the
  // allowed 256, and one more makes 257. The filler repeats a single tag, so repeated elements
  // must be accepted as well.
  std::vector<Bytes> elements = {element(0x0002, 0x0002, "UI", kCtImage), element(0x0002, 0x0010, "UI", kExplicitLE)};
  while (elements.size() < 255) elements.push_back(element(0x0002, 0x0100, "SH", "x"));
  EXPECT_TRUE(read_dicom_file_meta(dicom_head(elements)).ok());
  elements.push_back(element(0x0002, 0x0100, "SH", "x"));
  Result<DicomFileMeta> over = read_dicom_file_meta(dicom_head(elements));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "DICOM File Meta Information contains more than 256 elements");
}

TEST(ImagingSniff, DicomLaterUidReplacesEarlier) {
  // The first syntax, 1.2.3, is unregistered and would fail if it were checked when read. The test
  // passes because the check applies to the value left after the whole group.
  Result<DicomFileMeta> meta =
      read_dicom_file_meta(dicom_head({element(0x0002, 0x0002, "UI", kCtImage), element(0x0002, 0x0010, "UI", "1.2.3"),
                                       element(0x0002, 0x0010, "UI", kExplicitLE)}));
  ASSERT_TRUE(meta.ok()) << meta.error().message;
  EXPECT_EQ(meta->transfer_syntax_uid, kExplicitLE);
}

TEST(ImagingSniff, SrSopClasses) {
  // The UID has to match as a whole. Ending in 88.1 or 88.111 is not enough, which a plain prefix
  // comparison with 88.11 would get wrong in the second case.
  EXPECT_TRUE(is_sr_sop_class("1.2.840.10008.5.1.4.1.1.88.11"));
  EXPECT_TRUE(is_sr_sop_class("1.2.840.10008.5.1.4.1.1.88.77"));
  EXPECT_FALSE(is_sr_sop_class("1.2.840.10008.5.1.4.1.1.88.59"));
  EXPECT_FALSE(is_sr_sop_class("1.2.840.10008.5.1.4.1.1.88.1"));
  EXPECT_FALSE(is_sr_sop_class("1.2.840.10008.5.1.4.1.1.88.111"));
}

TEST(ImagingSniff, Jpeg2000Raster) {
  // Two forms are accepted: a bare codestream, known by its first two bytes, and the 12-byte
  // signature box of the file format.
  EXPECT_TRUE(sniff_jpeg2000(head_bytes(std::string("\xFF\x4F", 2))));
  // The length is passed explicitly because the text starts with NUL bytes, where a plain literal
  // would end.
  EXPECT_TRUE(sniff_jpeg2000(head_bytes(std::string("\x00\x00\x00\x0CjP  \r\n\x87\n", 12))));
  EXPECT_FALSE(sniff_jpeg2000(head_bytes(std::string("\x00\x00\x00\x0CjP  \r\n\x87", 11))));
  // Twelve bytes with a wrong last one, so the whole box is compared and not just its type.
  EXPECT_FALSE(sniff_jpeg2000(head_bytes(std::string("\x00\x00\x00\x0CjP  \r\n\x87\r", 12))));
  EXPECT_FALSE(sniff_jpeg2000(head_bytes(std::string("\xFF\xD8", 2))));
  EXPECT_FALSE(sniff_jpeg2000(head_bytes(std::string("\xFF", 1))));
  // Six bytes are enough, and both the case and the version digits count.
  EXPECT_TRUE(sniff_raster(head_bytes("GIF89a")));
  EXPECT_TRUE(sniff_raster(head_bytes("GIF87a....")));
  EXPECT_FALSE(sniff_raster(head_bytes("GIF88a")));
  EXPECT_FALSE(sniff_raster(head_bytes("gif89a")));
  EXPECT_FALSE(sniff_raster(head_bytes("GIF89")));
}

Bytes nifti_head(std::uint32_t size, const char magic[4]) {
  // The header is exactly 348 bytes: the size word sits at the front and the magic in the last
  // four bytes, 344 to 347. The magic's fourth byte is the literal's own terminator, so callers
  // must pass three-character texts.
  Bytes b(348, 0);
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) b[344 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic[i]);
  return b;
}

TEST(ImagingSniff, Nifti) {
  EXPECT_TRUE(sniff_nifti(nifti_head(348, "n+1")));
  EXPECT_TRUE(sniff_nifti(nifti_head(348, "ni1")));
  // 348 is 0x15C. Stored big-endian it is 00 00 01 5C, which reads as 0x5C010000 in little-endian
  // order, so this is a header in the other byte order.
  EXPECT_TRUE(sniff_nifti(nifti_head(0x5C010000u, "n+1")));
  EXPECT_FALSE(sniff_nifti(nifti_head(349, "n+1")));
  EXPECT_FALSE(sniff_nifti(nifti_head(348, "n+2")));
  EXPECT_FALSE(sniff_nifti(nifti_head(348, "nx1")));
  Bytes no_nul = nifti_head(348, "n+1");
  // The terminator belongs to the magic, so three right letters alone do not pass.
  no_nul[347] = '!';
  EXPECT_FALSE(sniff_nifti(no_nul));
  Bytes short_head = nifti_head(348, "n+1");
  short_head.resize(347);
  EXPECT_FALSE(sniff_nifti(short_head));
}

// A NIfTI-2 header: the 540-byte size word, the magic at byte 4 and the check bytes.
Bytes nifti2_head(std::uint32_t size, const char magic[4], std::size_t length = 540) {
  // The length must be at least 12, as the size, the magic and the check bytes fill indexes 0 to
  // 11 without a bounds test.
  Bytes b(length, 0);
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((size >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic[i]);
  const std::uint8_t check[] = {'\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 4; ++i) b[8 + static_cast<std::size_t>(i)] = check[i];
  return b;
}

TEST(ImagingSniff, Nifti2) {
  EXPECT_TRUE(sniff_nifti(nifti2_head(540, "n+2")));
  EXPECT_TRUE(sniff_nifti(nifti2_head(540, "ni2")));
  // 540 is 0x21C, so its bytes in the other order read as 0x1C020000.
  EXPECT_TRUE(sniff_nifti(nifti2_head(0x1C020000u, "n+2")));
  // Size and magic must belong to the same version: neither 540 with "n+1" nor 348 with "n+2" is
  // accepted.
  EXPECT_FALSE(sniff_nifti(nifti2_head(540, "n+1")));
  EXPECT_FALSE(sniff_nifti(nifti2_head(348, "n+2")));
  EXPECT_FALSE(sniff_nifti(nifti2_head(540, "n+2", 539)));
  Bytes bad_check = nifti2_head(540, "n+2");
  bad_check[9] = '\r';  // a header that went through a line-ending conversion
  EXPECT_FALSE(sniff_nifti(bad_check));
}

Bytes mrc_head(std::uint8_t b0, std::uint8_t b3, std::size_t size = 216) {
  // The two arguments are the outer bytes of the first 32-bit word, so 64 can be written in
  // little-endian order as (64, 0) or in big-endian order as (0, 64). The other bytes stay zero
  // apart from the "MAP " mark.
  Bytes b(size, 0);
  b[0] = b0;
  b[3] = b3;
  // Keeps the mark from being written past the end of a shorter buffer; the size must still be at
  // least 4 for the word itself.
  if (size >= 212) {
    b[208] = 'M';
    b[209] = 'A';
    b[210] = 'P';
    b[211] = ' ';
  }
  return b;
}

TEST(ImagingSniff, Mrc) {
  EXPECT_TRUE(sniff_mrc(mrc_head(64, 0)));
  EXPECT_TRUE(sniff_mrc(mrc_head(0, 64)));
  // Negative in both byte orders.
  EXPECT_FALSE(sniff_mrc(mrc_head(0xFF, 0xFF)));
  // Zero is refused as well, so the first word has to be positive in at least one byte order.
  EXPECT_FALSE(sniff_mrc(mrc_head(0, 0)));
  // One byte below the default 216, with the mark still in place, so the length alone is what
  // refuses it.
  EXPECT_FALSE(sniff_mrc(mrc_head(64, 0, 215)));
  Bytes wrong = mrc_head(64, 0);
  wrong[211] = 'X';
  EXPECT_FALSE(sniff_mrc(wrong));
}

TEST(ImagingSniff, CifAndPdbText) {
  // The tag matches without regard to case and may be indented. A byte that is not valid UTF-8
  // earlier in the text, as in the next check, does not prevent the match.
  EXPECT_TRUE(sniff_cif(head_bytes("data_x\nloop_\n  _ATOM_SITE.id\n")));
  EXPECT_TRUE(sniff_cif(head_bytes("\xFF\n_atom_site.Cartn_x 1\n")));
  // The dot is part of the match; otherwise the longer category name _atom_sites would pass for
  // _atom_site.
  EXPECT_FALSE(sniff_cif(head_bytes("loop_\n_atom_sites.fract\n")));
  EXPECT_FALSE(sniff_cif(head_bytes("# _atom_site.id\n")));
  const std::string far = repeat_text("\n", 64);
  // The tag is correct and stands at the start of its line, so its distance from the start of the
  // text is what rules it out.
  EXPECT_FALSE(sniff_cif(head_bytes(far + "_atom_site.id\n")));

  // An atom record with its three coordinates in their columns makes a PDB file; HEADER and
  // MODEL lines alone, or atom records without coordinates, are as likely other text.
  const std::string atom = "ATOM      1  N   MET A   1      11.104   6.134  -6.504  1.00  0.00\n";
  EXPECT_TRUE(sniff_pdb(head_bytes("REMARK 1\n" + atom)));
  EXPECT_TRUE(sniff_pdb(head_bytes("HETATM    1 FE   HEM A   1       1.000   2.000   3.000\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("HEADER    PROTEIN\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("MODEL        1\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("HETATM    1\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("REMARK 1\nATOM      1  N   MET A   1\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("MODEL = f(X)\nHEADER = 2\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("ATOMS 1\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("atom   1\n")));
  EXPECT_FALSE(sniff_pdb(head_bytes("REMARK ATOM\n")));
  // Byte 6 falls inside a character: the whole trimmed line is the record name.
  EXPECT_FALSE(sniff_pdb(head_bytes("ATOM\xC3\xA9     1  N   MET A   1      11.104   6.134  -6.504\n")));
  // A long REMARK head before the first atom is still read.
  const std::string filler = repeat_text("REMARK\n", 32);
  EXPECT_TRUE(sniff_pdb(head_bytes(filler + atom)));
}

Bytes hdf5_file(std::size_t signature_at, std::uint8_t version, std::uint8_t offset_width, std::uint8_t length_width,
                std::size_t total) {
  // The caller must leave room for the signature, the version and both widths, up to signature_at
  // + 15 for versions 0 and 1 and signature_at + 11 for later ones. Those writes are not
  // bounds-checked.
  Bytes b(total, 0);
  const std::uint8_t sig[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < 8; ++i) b[signature_at + static_cast<std::size_t>(i)] = sig[i];
  b[signature_at + 8] = version;
  if (version <= 1) {
    // The version decides where the fields lie. The flags get 3 in this layout and 5 in the other,
    // so a test can tell which one was read.
    b[signature_at + 13] = offset_width;
    b[signature_at + 14] = length_width;
    // The flags are left out when fewer than 24 bytes follow the start of the signature, which
    // lets a test build a truncated superblock without writing past the buffer.
    if (signature_at + 24 <= total) b[signature_at + 20] = 3;
  } else {
    b[signature_at + 9] = offset_width;
    b[signature_at + 10] = length_width;
    if (signature_at + 12 <= total) b[signature_at + 11] = 5;
  }
  return b;
}

Result<std::optional<Hdf5Superblock>> search(const test::ScratchDir& dir, const Bytes& content) {
  const std::string path = dir.write("f.h5", content);
  Result<InputFile> file = InputFile::open(path);
  // A file that cannot be opened comes back as an ordinary error, so the callers' ok() check
  // covers it. Success still has two forms: a superblock, or an empty optional when no signature
  // was found.
  if (!file.ok()) return std::move(file).error();
  return find_hdf5_superblock(*file, content.size());
}

TEST(ImagingSniff, Hdf5SuperblockSearch) {
  test::ScratchDir dir;
  {
    auto found = search(dir, hdf5_file(0, 0, 8, 8, 96));
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_TRUE(found->has_value());
    EXPECT_TRUE((*found)->supported);
    EXPECT_EQ((*found)->signature_offset, 0u);
    EXPECT_EQ((*found)->consistency_flags, 3u);
    EXPECT_EQ((*found)->offset_width, 8);
  }
  {
    // 2048 is 512 doubled twice, so it is one of the probed offsets, and the fields are then read
    // relative to it.
    auto found = search(dir, hdf5_file(2048, 2, 4, 8, 4096));
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->signature_offset, 2048u);
    EXPECT_EQ((*found)->version, 2);
    EXPECT_EQ((*found)->consistency_flags, 5u);
  }
  {
    // Offsets other than 0 and the powers of two from 512 are not probed.
    auto found = search(dir, hdf5_file(256, 0, 8, 8, 1024));
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->has_value());
  }
  {
    // An unknown version is not an error: the signature still counts as found, with supported set
    // to false. The zero widths pass unchallenged, although a known version with bad widths fails
    // in the last case.
    auto found = search(dir, hdf5_file(0, 9, 0, 0, 64));
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_FALSE((*found)->supported);
    EXPECT_EQ((*found)->offset_width, 0);
  }
  {
    // Once the signature is there, a short superblock is an error rather than an absent one.
    auto found = search(dir, hdf5_file(0, 0, 8, 8, 20));
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().message, "HDF5 v0/v1 superblock is truncated");
  }
  {
    // Eleven bytes hold the version and both widths; the flags byte at index 11 is the first one
    // missing.
    auto found = search(dir, hdf5_file(0, 3, 8, 8, 11));
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().message, "HDF5 v2/v3 superblock is truncated");
  }
  {
    // Built at 24 bytes and then cut, because asking the builder for 8 would make it write the
    // version and widths past the end.
    Bytes just_signature = hdf5_file(0, 0, 8, 8, 24);
    just_signature.resize(8);
    auto found = search(dir, just_signature);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().message, "HDF5 signature is missing a superblock version");
  }
  {
    // The message names the offset width first, so 3 is the refused value and 8 is fine.
    auto found = search(dir, hdf5_file(0, 2, 3, 8, 64));
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().message, "HDF5 superblock has unsupported offset/length widths (3/8)");
  }
}

TEST(ImagingSniff, Hdf5SnifferAnswers) {
  test::ScratchDir dir;
  const Bytes good = hdf5_file(512, 0, 8, 8, 1024);
  // Every byte equals the first byte of the signature, so each probe starts with a match and has
  // to compare further to say no.
  const Bytes none(1024, 0x89);
  {
    Result<InputFile> file = InputFile::open(dir.write("a.h5", good));
    ASSERT_TRUE(file.ok());
    Result<bool> answer = sniff_hdf5(*file, good.size());
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer.value());
  }
  {
    Result<InputFile> file = InputFile::open(dir.write("b.h5", none));
    ASSERT_TRUE(file.ok());
    // A file without a signature gives a successful false, not an error, so ok() has to be checked
    // apart from the answer itself.
    Result<bool> answer = sniff_hdf5(*file, none.size());
    ASSERT_TRUE(answer.ok());
    EXPECT_FALSE(answer.value());
  }
}

}  // namespace
}  // namespace lq
