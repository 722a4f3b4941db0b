// Temporary files: exclusive creation, 0600, no-replace persist, removal when dropped; the
// directory maker and the placing of new files built on them.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "core/temp_file.hpp"

namespace lq {
namespace {

// Runs the temporary-file, directory-making and file-placing calls against a real directory under
// /tmp. Most tests open a TempDir, act inside it and compare entries() with an exact set of names,
// so a leftover temporary file fails a test just as a missing output does. Contents are then read
// back through the final path to show which writer won. Inner blocks end the life of a temporary
// file before the directory is listed, because removal happens in its destructor. Error texts are
// matched whole, including the Linux error number.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/lq-temp-XXXXXX";
    path = mkdtemp(tmpl);
  }
  // The tree is removed recursively because tests leave files in it. Single quotes are enough
  // here, since the path is the fixed prefix plus mkdtemp's own characters.
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  // Gives bare names in a sorted set, so the order in which readdir delivers them does not matter.
  // Only "." and ".." are left out; other dot files stay in, which is what makes a forgotten
  // ".tmp" file visible.
  std::set<std::string> entries() const {
    std::set<std::string> out;
    DIR* d = opendir(path.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    closedir(d);
    return out;
  }
};

TEST(TempFile, NameShapeModeAndCleanupWhenDropped) {
  TempDir dir;
  {
    auto t = TempFile::create_in(dir.path);
    ASSERT_TRUE(t.ok());
    // The extra 1 skips the slash between directory and name.
    std::string name = t->path().substr(dir.path.size() + 1);
    // Ten characters are the four of ".tmp" and six generated ones, which the loop below checks
    // one by one.
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    // isalnum is undefined for negative values, and a plain char may be signed, hence the cast.
    for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    struct stat st;
    ASSERT_EQ(fstat(t->fd(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.entries().size(), 1u);
  }
  EXPECT_TRUE(dir.entries().empty());
}

TEST(TempFile, PersistNeverReplaces) {
  TempDir dir;
  std::string target = dir.path + "/page-0001.svg";
  {
    auto t = TempFile::create_in(dir.path);
    ASSERT_TRUE(t.ok());
    // Written through the descriptor with no flush needed, so the bytes are in the file before it
    // gets its final name.
    ASSERT_EQ(write(t->fd(), "first", 5), 5);
    ASSERT_TRUE(t->persist_noreplace(target).ok());
  }
  {
    auto t = TempFile::create_in(dir.path);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(write(t->fd(), "second", 6), 6);
    auto s = t->persist_noreplace(target);
    ASSERT_FALSE(s.ok());
    // The name being taken is reported as an ordinary Io error, with the system's text for error
    // 17 and no path after it, unlike the creation error tested below.
    EXPECT_EQ(s.error().kind, ErrorKind::Io);
    EXPECT_EQ(s.error().message, "File exists (os error 17)");
  }
  // One name proves two things: the successful persist left no temporary name beside the target,
  // and the refused one had its temporary file removed at the end of its block.
  EXPECT_EQ(dir.entries(), std::set<std::string>{"page-0001.svg"});
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "first");
}

TEST(TempFile, CreationErrorsNameTheDirectory) {
  auto t = TempFile::create_in("/tmp/lq-no-such-dir-here/x");
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message, "No such file or directory (os error 2) at path /tmp/lq-no-such-dir-here/x");
}

TEST(TempDir, PrivateDirectoryAndTreeRemoval) {
  TempDir parent;
  // The result holds the new directory's path as a string, which the rest of the test extends with
  // child names.
  auto d = create_temp_dir(parent.path);
  ASSERT_TRUE(d.ok());
  struct stat st;
  ASSERT_EQ(stat(d->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string sub = *d + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::ofstream(sub + "/f") << "x";
  ASSERT_EQ(symlink("/etc", (*d + "/link").c_str()), 0);  // must be unlinked, not followed
  // The tree holds a file inside a subdirectory and a symbolic link, so the removal has to empty
  // directories before deleting them and treat the link as a plain entry.
  remove_tree(*d);
  EXPECT_TRUE(parent.entries().empty());
  // Had the link been followed, the removal would have gone into /etc; this file still being there
  // shows that it did not.
  EXPECT_EQ(access("/etc/passwd", F_OK), 0);
}

TEST(TempNames, GeneratorGivesDistinctNames) {
  TempNameGenerator gen;
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(gen.next_name());
  // Names are random, so a few repeats are tolerated: the set must hold at least 991 of 1000,
  // which allows nine collisions.
  EXPECT_GT(seen.size(), 990u);
}

TEST(CreateDirectories, MakesMissingParentsAndNamesWhatStandsInTheWay) {
  TempDir dir;
  std::ofstream(dir.path + "/file") << "x";
  struct Case {
    std::string path;
    const char* error;  // nullptr: succeeds and leaves a directory
  } cases[] = {
      {dir.path + "/a/b/c", nullptr},
      {dir.path + "/a/b/c", nullptr},  // already there
      {dir.path + "/d//e/", nullptr},
      {dir.path, nullptr},
      {dir.path + "/file", "File exists (os error 17)"},
      {dir.path + "/file/sub", "Not a directory (os error 20)"},
      {dir.path + "/n" + std::string(1, '\0') + "ul", "file name contained an unexpected NUL byte"},
  };
  // The rows share one directory and run in order: the second "/a/b/c" row tests an existing
  // directory only because the first one made it.
  for (const Case& c : cases) {
    const Status s = create_directories(c.path);
    if (c.error == nullptr) {
      ASSERT_TRUE(s.ok()) << c.path << ": " << s.error().message;
      struct stat st;
      ASSERT_EQ(stat(c.path.c_str(), &st), 0) << c.path;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.path;
    } else {
      ASSERT_FALSE(s.ok()) << c.path;
      EXPECT_EQ(s.error().kind, ErrorKind::Io);
      EXPECT_EQ(s.error().message, c.error);
    }
  }
  // An empty path succeeds and makes nothing, as the listing on the next line confirms.
  EXPECT_TRUE(create_directories("").ok());
  // No "n" appears: the path with the NUL byte was refused outright and not cut at the NUL, which
  // would have made "/n".
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"a", "d", "file"}));
}

TEST(WriteNewFile, PlacesTheFilledFileAndLeavesNothingOnFailure) {
  TempDir dir;
  const std::string target = dir.path + "/out.txt";
  // Builds a callback that writes the given text. It captures a view and not a copy, which holds
  // because the callers pass string literals.
  const auto fill = [](std::string_view text) {
    return [text](ByteTarget& file) { return file.write_all(text.data(), text.size()); };
  };
  ASSERT_TRUE(write_new_file(dir.path, target, fill("first")).ok());
  // The fill's error comes back and its temporary file is gone.
  const Status failed = write_new_file(dir.path, dir.path + "/other.txt",
                                       [](ByteTarget&) -> Status { return ConvertError::json("bad"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, ErrorKind::Json);
  // An existing file is never replaced.
  const Status again = write_new_file(dir.path, target, fill("second"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "File exists (os error 17)");
  // Neither "other.txt" nor a temporary name is left, although two of the three calls failed after
  // a target had been chosen.
  EXPECT_EQ(dir.entries(), std::set<std::string>{"out.txt"});
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "first");
}

// Both ways of writing through an open directory place complete files only, never replace
// one, leave nothing behind when the fill fails, and give the file mode 0600.
TEST(OutputDirectory, PlacesNewFilesOnlyWholeAndNeverReplaces) {
  // The same expectations run for both kinds of new file, so callers need not know which kind is
  // in use.
  for (const auto files : {OutputDirectory::NewFiles::Anonymous, OutputDirectory::NewFiles::Named}) {
    TempDir dir;
    auto opened = OutputDirectory::open(dir.path, files);
    ASSERT_TRUE(opened.ok());
    // A reference into the result, so `opened` has to stay alive for as long as `out` is used.
    OutputDirectory& out = *opened;
    const auto fill = [](std::string_view text) {
      return [text](ByteTarget& file) { return file.write_all(text.data(), text.size()); };
    };
    ASSERT_TRUE(out.write_new("a.svg", fill("first")).ok());
    // A fill that writes zero bytes is still a success and must leave an empty file, which the
    // listing below expects.
    ASSERT_TRUE(out.write_new("b.svg", fill("")).ok());
    const Status failed = out.write_new("c.svg", [](ByteTarget&) -> Status { return ConvertError::json("bad"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Json);
    const Status again = out.write_new("a.svg", fill("second"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "File exists (os error 17)");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.svg", "b.svg"}));
    std::ifstream in(dir.path + "/a.svg");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "first");
    struct stat st {};
    ASSERT_EQ(::stat((dir.path + "/a.svg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  const auto missing = OutputDirectory::open("/nonexistent-lq-dir");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2) at path /nonexistent-lq-dir");
}

// Written on one thread and named on another: a file written ahead appears only when named,
// under that name and whole; one dropped unnamed leaves nothing; one that could not be written
// ahead is written whole when named, which reports why it fails.
TEST(OutputDirectory, FilesWrittenAheadAppearOnlyWhenNamed) {
  for (const auto files : {OutputDirectory::NewFiles::Anonymous, OutputDirectory::NewFiles::Named}) {
    TempDir dir;
    auto opened = OutputDirectory::open(dir.path, files);
    ASSERT_TRUE(opened.ok());
    OutputDirectory& out = *opened;
    const auto fill = [](std::string_view text) {
      return [text](ByteTarget& file) { return file.write_all(text.data(), text.size()); };
    };
    const auto failing = [](ByteTarget&) -> Status { return ConvertError::json("bad"); };
    // write_unnamed returns no status, only a handle. A fill that fails shows up later, when the
    // handle is named.
    OutputDirectory::Unnamed a = out.write_unnamed(fill("first"));
    (void)out.write_unnamed(fill("dropped"));
    OutputDirectory::Unnamed bad = out.write_unnamed(failing);
    OutputDirectory::Unnamed twin = out.write_unnamed(fill("twin"));
    // Holds for both kinds: after four writes no name is visible in the directory yet.
    EXPECT_TRUE(dir.entries().empty());
    ASSERT_TRUE(out.name_written(std::move(a), "a.svg", fill("again")).ok());
    // The fill runs again at naming time, and that is where its Json error is finally reported.
    const Status failed = out.name_written(std::move(bad), "c.svg", failing);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Json);
    const Status again = out.name_written(std::move(twin), "a.svg", fill("twin"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message, "File exists (os error 17)");
    // A default-made handle stands for "nothing written ahead", so the fill given here produces
    // the whole file.
    ASSERT_TRUE(out.name_written(OutputDirectory::Unnamed{}, "b.svg", fill("whole")).ok());
    // Named and kept open: whole under its name at once, and still there once closed; a name
    // taken already leaves nothing open.
    OutputDirectory::Unnamed kept = out.write_unnamed(fill("kept"));
    // The handle is passed without a move because it stays with the caller, who may go on holding
    // the open file.
    ASSERT_TRUE(out.name_keeping_open(kept, "k.svg", fill("kept again")).ok());
    EXPECT_EQ(kept.empty(), files == OutputDirectory::NewFiles::Named);
    OutputDirectory::Unnamed taken = out.write_unnamed(fill("taken"));
    EXPECT_FALSE(out.name_keeping_open(taken, "k.svg", fill("taken")).ok());
    // After a refused name the handle is empty for both kinds, even where a file had been written
    // ahead.
    EXPECT_TRUE(taken.empty());
    // Assigning an empty handle lets go of the open file, so the listing that follows shows that
    // "k.svg" does not depend on it.
    kept = OutputDirectory::Unnamed();
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.svg", "b.svg", "k.svg"}));
    // Where there are no anonymous files, nothing is written ahead and naming writes the file.
    const bool anonymous = files == OutputDirectory::NewFiles::Anonymous;
    // The two texts differ on purpose: "first" can come only from the write ahead, "again" only
    // from the fill passed at naming.
    const char* ahead = anonymous ? "first" : "again";
    for (const auto& [name, text] : {std::pair{"a.svg", ahead}, std::pair{"b.svg", "whole"},
                                     std::pair{"k.svg", anonymous ? "kept" : "kept again"}}) {
      std::ifstream in(dir.path + "/" + name);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text);
    }
  }
}

}  // namespace
}  // namespace lq
