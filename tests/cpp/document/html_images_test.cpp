// Local image embedding: references inside and outside the document folder, per-image and
// per-document budgets, image header probes, and a file swapped for a link between its check
// and its opening.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "../image_fixtures.hpp"
#include "blocks_html/document_blocks.hpp"

namespace {

// Armed by a test: after the real status call on `g_swap_path` succeeds, that file is
// replaced by a symbolic link to `g_swap_link_target`, once. This puts a swap exactly
// between the check of an image file and its opening.
std::string g_swap_path;
// Both strings are plain objects, so they have to be set before the atomic flag is raised; the
// stat wrapper reads them once it sees the flag.
std::string g_swap_link_target;
std::atomic<bool> g_swap_armed{false};

}  // namespace

// Takes the place of the C library's stat for calls that go through the symbol, and hands each one
// on to the real function found with RTLD_NEXT.
extern "C" int stat(const char* __restrict path, struct stat* __restrict buf) noexcept {
  using StatFn = int (*)(const char*, struct stat*);
  static const StatFn real = reinterpret_cast<StatFn>(dlsym(RTLD_NEXT, "stat"));
  // The real call comes first, so the caller gets the status of the original file and not of the
  // link that replaces it a moment later.
  const int rc = real(path, buf);
  // The path is compared as text. A different spelling of the same file would leave the swap armed
  // and undone.
  if (rc == 0 && g_swap_armed.load() && g_swap_path == path) {
    // Disarmed before the swap is made, so a later stat of the same path finds the link in place
    // and does not start a second swap.
    g_swap_armed = false;
    const std::string temp = g_swap_path + ".swap";
    // symlink fails when its name already exists, so the link is made under a temporary name and
    // renamed over the file. The rename replaces it in one step, with no moment at which the path
    // is missing.
    if (::symlink(g_swap_link_target.c_str(), temp.c_str()) == 0) ::rename(temp.c_str(), g_swap_path.c_str());
  }
  return rc;
}

namespace lq {
namespace {

using testing::Bytes;
using testing::make_jpeg;
using testing::make_png;
using testing::ScratchDir;

// Resolves links in the scratch folder's own path, and falls back to the given text if that fails.
// With a null second argument realpath allocates the buffer, which has to be freed here; freeing
// null does nothing.
std::string canonical(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  std::string out = real ? real : dir;
  std::free(real);
  return out;
}

// A failure is recorded without ending the test, and an empty value is returned so that the caller
// never unwraps a failed result.
LocalImages embed(const ScratchDir& dir, const std::vector<std::string>& refs, bool truncated = false) {
  Result<LocalImages> r = embed_local_image(canonical(dir.path()), refs, truncated);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : LocalImages{};
}

using Notices = std::vector<std::string>;

TEST(HtmlImages, ReferencesThatAreNotFollowed) {
  ScratchDir dir;
  ScratchDir outside;
  outside.write("secret.png", make_png(2, 2));
  // A directory with an image's name gets past a check of the extension and has to be refused for
  // not being a regular file.
  std::filesystem::create_directory(dir.file("pics.png"));
  // The target is a well-formed PNG, so the place it lies in is the reason for refusing it, not
  // its content.
  std::filesystem::create_symlink(outside.file("secret.png"), dir.file("link.png"));
  LocalImages r = embed(dir, {"https://example.com/a.png", "//cdn.example.com/b.png", "data:image/png;base64,AAAA",
                              "../secret.png", "/etc/hosts", "link.png", "missing.png", "pics.png"});
  EXPECT_TRUE(r.images.empty());
  // A missing file is refused by the resolution itself, like a path outside the folder.
  EXPECT_EQ(r.warnings, (Notices{"external image resources are not fetched",
                                 "image paths outside the input directory or with unsupported URI schemes were omitted",
                                 "non-file image resources were omitted"}));
}

TEST(HtmlImages, EmbedsPngAndJpeg) {
  ScratchDir dir;
  const Bytes png = make_png(1, 1);
  // The data URI length below rests on this size: 67 bytes encode to 23 groups of 4, or 92
  // characters, and the 22 characters of the prefix make 114. One byte is left over after 22 full
  // groups, hence the closing padding.
  ASSERT_EQ(png.size(), 67u);
  dir.write("a.png", png);
  std::filesystem::create_directory(dir.file("img"));
  dir.write("img/b c.jpg", make_jpeg(16, 8));
  // The third reference repeats the first and adds no entry. The map is keyed by the reference as
  // written, though the file is found with the escape decoded and the query dropped.
  LocalImages r = embed(dir, {"a.png", "img/b%20c.jpg?v=2", "a.png"});
  EXPECT_TRUE(r.warnings.empty());
  ASSERT_EQ(r.images.size(), 2u);
  const EmbeddedImage& a = r.images.at("a.png");
  EXPECT_EQ(a.width, 1u);
  EXPECT_EQ(a.height, 1u);
  EXPECT_EQ(a.data_uri.size(), 114u);
  EXPECT_EQ(a.data_uri.str().rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(a.data_uri.str().back(), '=');
  const EmbeddedImage& b = r.images.at("img/b%20c.jpg?v=2");
  EXPECT_EQ(b.width, 16u);
  EXPECT_EQ(b.height, 8u);
  EXPECT_EQ(b.data_uri.str().rfind("data:image/jpeg;base64,/9j/", 0), 0u);
}

TEST(HtmlImages, TypesAndHeaders) {
  ScratchDir dir;
  // The length is given because the literal contains zero bytes; without it the string would end
  // at the first of them.
  dir.write("anim.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13));
  Bytes cut = make_png(1, 1);
  // Eight bytes are just the PNG signature, so no width or height can be read.
  cut.resize(8);
  dir.write("cut.png", cut);
  dir.write("text.png", std::string("not an image"));
  LocalImages r = embed(dir, {"anim.gif", "cut.png", "text.png"});
  EXPECT_TRUE(r.images.empty());
  EXPECT_EQ(r.warnings, (Notices{"unsupported local image types were omitted; only PNG and JPEG are embedded",
                                 "invalid local PNG/JPEG images were omitted"}));
}

TEST(HtmlImages, PerImageLimits) {
  ScratchDir dir;
  Bytes exact = make_png(4, 4);
  // Padding with zeros after the image brings the file to exactly 8 MiB, which is still accepted;
  // one more byte is not. The header stays readable, so size alone decides.
  exact.resize(8388608, 0);
  dir.write("exact.png", exact);
  Bytes over = exact;
  over.push_back(0);
  dir.write("over.png", over);
  // 5000 x 8000 is 40,000,000 pixels and passes, while 6000 x 6667 is 40,002,000 and does not.
  dir.write("max.png", make_png(5000, 8000));
  dir.write("toomany.png", make_png(6000, 6667));
  dir.write("zero.png", make_png(0, 5));
  LocalImages r = embed(dir, {"exact.png", "over.png", "max.png", "toomany.png", "zero.png"});
  EXPECT_EQ(r.images.count("exact.png"), 1u);
  EXPECT_EQ(r.images.count("max.png"), 1u);
  EXPECT_EQ(r.images.size(), 2u);
  // A zero width is already refused by the PNG header read.
  EXPECT_EQ(r.warnings, (Notices{"local image resources exceeding the per-image byte limit were omitted",
                                 "HTML images exceeding the per-image pixel limit were omitted",
                                 "invalid local PNG/JPEG images were omitted"}));
}

TEST(HtmlImages, DocumentTotals) {
  ScratchDir dir;
  dir.write("a.png", make_png(5000, 8000));
  dir.write("b.png", make_png(8000, 5000));
  dir.write("c.png", make_png(4000, 10000));
  // Each image has 40,000,000 pixels. Two make 80,000,000 and fit; the third would make
  // 120,000,000 and is left out.
  LocalImages three = embed(dir, {"a.png", "b.png", "c.png"});
  EXPECT_EQ(three.images.size(), 2u);
  EXPECT_EQ(three.images.count("c.png"), 0u);
  EXPECT_EQ(three.warnings, (Notices{"HTML images exceeding the total decoded pixel limit were omitted"}));

  // Repeats are charged each time although they share one map entry, so three references to one
  // file hit the same limit.
  LocalImages repeated = embed(dir, {"a.png", "a.png", "a.png"});
  EXPECT_EQ(repeated.images.size(), 1u);
  EXPECT_EQ(repeated.warnings, (Notices{"HTML images exceeding the total decoded pixel limit were omitted"}));

  // Four files of 8 MiB pass the per-image limit but not the 32 MiB of loaded bytes.
  ScratchDir big;
  // The images are tiny, so the pixel total plays no part. Four files add up to exactly 32 MiB and
  // fit, and the fifth goes over.
  for (int i = 0; i < 5; ++i) {
    Bytes b = make_png(10, 10 + i);
    b.resize(8388608, 0);
    big.write("f" + std::to_string(i) + ".png", b);
  }
  LocalImages loaded = embed(big, {"f0.png", "f1.png", "f2.png", "f3.png", "f4.png"});
  EXPECT_EQ(loaded.images.size(), 4u);
  EXPECT_EQ(loaded.warnings, (Notices{"HTML images exceeding the total loaded image byte limit were omitted"}));
}

TEST(HtmlImages, TruncatedListNoticeComesFirst) {
  ScratchDir dir;
  EXPECT_EQ(embed(dir, {}, true).warnings,
            (Notices{"image references exceeded the supported limit; remaining images were omitted"}));
}

TEST(HtmlImages, ChargeBudget) {
  ConversionBudget budget;
  Notices warnings;
  EXPECT_TRUE(charge_image_budget(10000, 10000, 10, budget, warnings));
  // The first charge used up all 100,000,000 pixels. A refused charge changes neither total, so
  // the bytes stay at 10 and do not become 20.
  EXPECT_FALSE(charge_image_budget(1, 1, 10, budget, warnings));
  EXPECT_EQ(budget.image_pixels, 100000000u);
  EXPECT_EQ(budget.image_bytes, 10u);
  // A fresh budget leaves room for pixels, so the second call fails on bytes alone, with 48 MiB
  // already used. Its pixel is not charged either.
  ConversionBudget bytes;
  EXPECT_TRUE(charge_image_budget(1, 1, 50331648, bytes, warnings));
  EXPECT_FALSE(charge_image_budget(1, 1, 1, bytes, warnings));
  EXPECT_EQ(bytes.image_pixels, 1u);
  EXPECT_EQ(warnings, (Notices{"HTML images exceeding the total decoded pixel limit were omitted",
                               "HTML images exceeding the total data URI byte limit were omitted"}));
}

TEST(HtmlImages, ProbeDimensions) {
  // The view points into the vector's storage, so the image has to outlive it; that is why both
  // are named constants here.
  auto view = [](const Bytes& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
  const Bytes png = make_png(300, 200, true);
  const Bytes jpeg = make_jpeg(33, 17);
  EXPECT_EQ(probe_image_dimensions(view(png), "image/png"), (std::pair<std::uint32_t, std::uint32_t>{300, 200}));
  EXPECT_EQ(probe_image_dimensions(view(jpeg), "image/jpeg"), (std::pair<std::uint32_t, std::uint32_t>{33, 17}));
  // The given type picks the parser and the content is not used to correct it: PNG bytes announced
  // as JPEG yield nothing.
  EXPECT_EQ(probe_image_dimensions(view(png), "image/jpeg"), std::nullopt);
  EXPECT_EQ(probe_image_dimensions(view(jpeg), "image/gif"), std::nullopt);
  EXPECT_EQ(probe_image_dimensions(view(jpeg).substr(0, 20), "image/jpeg"), std::nullopt);
  EXPECT_EQ(probe_image_dimensions("", "image/png"), std::nullopt);
}

TEST(HtmlImages, FileSwappedForALinkAfterItsCheckIsNotFollowed) {
  ScratchDir dir;
  ScratchDir outside;
  outside.write("secret.png", make_png(7, 7));
  dir.write("a.png", make_png(3, 3));
  // The folder is made canonical in the same way as in the embed helper, so this text can match
  // the path that is checked.
  g_swap_path = canonical(dir.path()) + "/a.png";
  g_swap_link_target = outside.file("secret.png");
  g_swap_armed = true;
  LocalImages r = embed(dir, {"a.png"});
  // The wrapper lowers the flag when it swaps. If it is still up, no swap took place and the
  // checks below would prove nothing.
  EXPECT_FALSE(g_swap_armed.load()) << "the check did not run on the resolved path";
  // Lowered in any case, so a failure here cannot make a later test swap a file.
  g_swap_armed = false;
  // The reference resolved to a file inside the folder, but what is there by the time it is
  // opened is a link out of it: nothing is embedded, least of all the outside file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("a.png")));
  EXPECT_TRUE(r.images.empty());
  EXPECT_EQ(r.warnings,
            (Notices{"image paths outside the input directory or with unsupported URI schemes were omitted"}));
}

}  // namespace
}  // namespace lq
