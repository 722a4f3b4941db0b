// The PNG chunk filter of pages: metadata chunks left out, every other chunk kept byte for
// byte in order, the walk closed after the last whole chunk where the file breaks off.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/png/png_metadata.hpp"

namespace lq::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A chunk with a made-up CRC: the filter copies chunks, it does not check them.
Bytes chunk(std::string_view type, std::string_view data) {
  Bytes out;
  const auto n = static_cast<std::uint32_t>(data.size());
  out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                         static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {1, 2, 3, 4});
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes kIend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

TEST(PngMetadata, LeavesOutEveryMetadataChunkAndKeepsTheRest) {
  const Bytes header = chunk("IHDR", std::string(13, '\0'));
  const Bytes kept_before = join({chunk("sRGB", "\0"), chunk("gAMA", "abcd"), chunk("pHYs", "123456789")});
  const Bytes data = chunk("IDAT", "pixels");
  const Bytes input = join({kSignature, header, chunk("tIME", "1234567"), kept_before, chunk("eXIf", "MM\0*Maker"),
                            chunk("tEXt", "Comment\0hello"), data, chunk("zTXt", "Raw\0\0xx"),
                            chunk("iTXt", "XML:com.adobe.xmp\0\0\0\0\0x"), kIend, Bytes{'t', 'a', 'i', 'l'}});
  const Bytes expected = join({kSignature, header, kept_before, data, kIend});
  EXPECT_EQ(png_without_metadata(input), expected);
  Bytes in_place = input;
  EXPECT_TRUE(drop_png_metadata(in_place));
  EXPECT_EQ(in_place, expected);
  std::string text(input.begin(), input.end());
  EXPECT_TRUE(drop_png_metadata(text));
  EXPECT_EQ(text, std::string(expected.begin(), expected.end()));
}

TEST(PngMetadata, AFileWithoutMetadataIsUnchanged) {
  Bytes input = join({kSignature, chunk("IHDR", std::string(13, '\0')), chunk("IDAT", "x"), kIend});
  const Bytes copy = input;
  EXPECT_EQ(png_without_metadata(input), input);
  EXPECT_FALSE(drop_png_metadata(input));
  EXPECT_EQ(input, copy);
}

TEST(PngMetadata, AChunkThatBreaksOffEndsTheCopyWithAnEnd) {
  const Bytes head = join({kSignature, chunk("IHDR", std::string(13, '\0')), chunk("IDAT", "x")});
  const Bytes exif = chunk("eXIf", "MM\0*Maker");
  Bytes cut = chunk("tEXt", "Author\0me@example.org");
  cut.resize(cut.size() - 6);
  EXPECT_EQ(png_without_metadata(join({head, exif, cut})), join({head, kIend}));
  // A length past the end, and a few bytes that are no chunk at all.
  EXPECT_EQ(png_without_metadata(join({head, exif, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'}})),
            join({head, kIend}));
  EXPECT_EQ(png_without_metadata(join({head, exif, Bytes{1, 2, 3}})), join({head, kIend}));
}

TEST(PngMetadata, AFileOfNoMetadataChunkIsKeptWhateverFollows) {
  // Bytes a viewer passes over, after the end or where the chunks break off, are the
  // file's as it was when no metadata chunk stands before them.
  const Bytes head = join({kSignature, chunk("IHDR", std::string(13, '\0')), chunk("IDAT", "x")});
  const Bytes after_end = join({head, kIend, Bytes{'z', 'i', 'p'}});
  EXPECT_EQ(png_without_metadata(after_end), after_end);
  const Bytes broken = join({head, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'}});
  EXPECT_EQ(png_without_metadata(broken), broken);
}

TEST(PngMetadata, BytesThatAreNoPngAreLeftAlone) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 'E', 'x', 'i', 'f'};
  EXPECT_FALSE(is_png_stream(jpeg));
  EXPECT_EQ(png_without_metadata(jpeg), jpeg);
  std::string out;
  append_picture_base64(out, std::string_view("abc"));
  EXPECT_EQ(out, "YWJj");
  EXPECT_TRUE(is_metadata_chunk("tIME"));
  EXPECT_FALSE(is_metadata_chunk("iCCP"));
  EXPECT_FALSE(is_metadata_chunk("pHYs"));
}

}  // namespace
}  // namespace lq::png
