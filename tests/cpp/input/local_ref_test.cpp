// Local references: the text rules, containment of the resolved path, and opening the
// result without following links put in place after the check or blocking on a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../scratch_dir.hpp"
#include "core/read_input.hpp"
#include "input/local_ref.hpp"

namespace lq {
namespace {

namespace fs = std::filesystem;

// root/doc is the document's folder; root/secret.txt and root/docs/x.png lie outside it.
class LocalRefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(scratch_.path()).string();
    doc_ = root_ + "/doc";
    scratch_.write("doc/a.png", "A");
    scratch_.write("doc/img/a b.png", "B");
    scratch_.write("doc/images/a.png", "C");
    scratch_.write("doc/\xE4\xB8\xAD.png", "D");
    scratch_.write("doc/sub/x.png", "E");
    scratch_.write("secret.txt", "S");
    scratch_.write("docs/x.png", "X");
    fs::create_symlink("../secret.txt", doc_ + "/out");
    fs::create_symlink(root_ + "/secret.txt", doc_ + "/abs_out");
    fs::create_symlink("a.png", doc_ + "/in");
    fs::create_symlink("..", doc_ + "/up");
    fs::create_symlink("../docs/x.png", doc_ + "/prefix_trap");
    fs::create_symlink("missing.png", doc_ + "/broken");
    ASSERT_EQ(::mkfifo((doc_ + "/pipe").c_str(), 0600), 0);
  }

  std::string in_doc(std::string_view rel) const { return doc_ + "/" + std::string(rel); }

  test::ScratchDir scratch_;
  std::string root_;
  std::string doc_;
};

TEST_F(LocalRefTest, ResolvesOrRefuses) {
  struct Case {
    std::string reference;
    std::optional<std::string> expected;  // relative to doc ("" is doc itself)
  };
  const Case cases[] = {
      // Text rules.
      {"", {}},
      {"   ", {}},
      {"\xE3\x80\x80", {}},
      {"/etc/hosts", {}},
      {"\\\\share\\x", {}},
      {"//host/x", {}},
      {"https://example.com/a.png", {}},
      {"data:image/png;base64,AAAA", {}},
      {"file:a.png", {}},
      {"C:\\x.png", {}},
      {"a.png?t=12:00", {}},
      {"a.png#x:y", {}},
      {"a%2", {}},
      {"a%", {}},
      {"a%zz.png", {}},
      {"%00a.png", {}},
      {"a\x01.png", {}},
      {"%7F.png", {}},
      {"%C2%85.png", {}},
      {"%C3.png", {}},
      {"%3Aa.png", {}},
      {"img%2F..%2F..%2Fsecret.txt", {}},
      {"%2Fetc%2Fhosts", {}},
      {"..", {}},
      {"./sub/../a.png", {}},
      {"sub\\..\\a.png", {}},
      {"a/../../secret.txt", {}},
      // Accepted forms.
      {"a.png", "a.png"},
      {"img/a%20b.png", "img/a b.png"},
      {"images\\a.png", "images/a.png"},
      {"a.png#frag", "a.png"},
      {"a.png?v=2", "a.png"},
      {"./a.png", "a.png"},
      {"images//a.png", "images/a.png"},
      {"%E4%B8%AD.png", "\xE4\xB8\xAD.png"},
      {"\xE4\xB8\xAD.png", "\xE4\xB8\xAD.png"},
      {"#top", ""},
      {"?v=1", ""},
      {".", ""},
      {"images/", "images"},
      {"pipe", "pipe"},
      // The file system.
      {"missing.png", {}},
      {"a.png/", {}},
      {"broken", {}},
      {"in", "a.png"},
      {"out", {}},
      {"abs_out", {}},
      {"up/secret.txt", {}},
      {"up", {}},
      {"prefix_trap", {}},  // root/docs is not inside root/doc
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.reference));
    const auto r = resolve_local_reference(doc_, c.reference);
    if (!c.expected) {
      EXPECT_EQ(r, std::nullopt);
    } else {
      EXPECT_EQ(r, c.expected->empty() ? doc_ : in_doc(*c.expected));
    }
  }
}

TEST_F(LocalRefTest, BaseDirectoryForms) {
  EXPECT_EQ(resolve_local_reference(doc_ + "/", "a.png"), in_doc("a.png"));
  EXPECT_EQ(resolve_local_reference(doc_ + "/images/..", "a.png"), in_doc("a.png"));
  EXPECT_EQ(resolve_local_reference(root_ + "/missing", "a.png"), std::nullopt);
  EXPECT_EQ(resolve_local_reference(std::string("do\0c", 4), "a.png"), std::nullopt);
  // A base reached through a link is canonicalised first; containment holds for the target.
  fs::create_symlink(doc_, root_ + "/doc_link");
  EXPECT_EQ(resolve_local_reference(root_ + "/doc_link", "a.png"), in_doc("a.png"));
  EXPECT_EQ(resolve_local_reference(root_ + "/doc_link", "out"), std::nullopt);
}

TEST_F(LocalRefTest, OpensOnlyRegularFilesInside) {
  auto file = open_local_reference(doc_, "img/a%20b.png");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->path(), in_doc("img/a b.png"));
  auto bytes = read_fd_bounded(file->fd(), 16, "image");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "B");

  auto via_link = open_local_reference(doc_, "in");
  ASSERT_TRUE(via_link.has_value());
  EXPECT_EQ(via_link->path(), in_doc("a.png"));

  // A FIFO is refused without blocking; so are directories and everything refused above.
  for (const char* ref : {"pipe", "images", "#top", ".", "out", "missing.png", "../secret.txt"}) {
    EXPECT_FALSE(open_local_reference(doc_, ref).has_value()) << ref;
  }
}

TEST_F(LocalRefTest, AComponentSwappedForALinkAfterTheCheckIsRefused) {
  const auto resolved = resolve_local_reference(doc_, "sub/x.png");
  ASSERT_EQ(resolved, in_doc("sub/x.png"));
  const std::string base = doc_;
  EXPECT_TRUE(open_resolved_local_file(base, *resolved).has_value());

  // Replace the folder by a link to one outside that holds a file of the same name.
  fs::rename(in_doc("sub"), in_doc("sub_moved"));
  fs::create_symlink("../docs", in_doc("sub"));
  EXPECT_FALSE(open_resolved_local_file(base, *resolved).has_value());

  // And the file itself by a link.
  fs::remove(in_doc("sub"));
  fs::rename(in_doc("sub_moved"), in_doc("sub"));
  fs::remove(in_doc("sub/x.png"));
  fs::create_symlink("../../secret.txt", in_doc("sub/x.png"));
  EXPECT_FALSE(open_resolved_local_file(base, *resolved).has_value());

  // A path that is not below the base is never opened.
  EXPECT_FALSE(open_resolved_local_file(base, root_ + "/secret.txt").has_value());
  EXPECT_FALSE(open_resolved_local_file(base, base).has_value());
}

}  // namespace
}  // namespace lq
