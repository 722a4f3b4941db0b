// Bounded whole-file and head reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/read_input.hpp"

namespace lq {
namespace {

// Runs the bounded, head, large-room and shared-bytes readers against real files, so that limits
// and error texts are checked end to end. Each test makes its own scratch directory under /tmp,
// and the destructor removes it with everything inside, also when an ASSERT leaves the test early.
// Tests put their input there and hand the resulting path, or a descriptor opened on it, to the
// reader. Results are compared as whole byte strings, and failures by their exact message.
struct ReadInputDir {
  std::string path;
  ReadInputDir() {
    char tmpl[] = "/tmp/lq-read-XXXXXX";
    // mkdtemp replaces the X characters in the array itself and returns a pointer to it, so the
    // array must be writable; the string keeps a copy after the array is gone.
    path = mkdtemp(tmpl);
  }
  ~ReadInputDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string write(const std::string& name, const std::string& data) const {
    std::string p = path + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is returned. Opening truncates, so loops can reuse one name for inputs
    // of shrinking size.
    std::ofstream(p, std::ios::binary) << data;
    return p;
  }
};

TEST(ReadInputBounded, CapIsEnforcedOnBytesRead) {
  ReadInputDir dir;
  // The cap is inclusive: 10 bytes pass at cap 10 and 11 do not. The largest cap is there because
  // a reader that asks for cap + 1 bytes would wrap to 0.
  struct Case {
    std::size_t size;
    std::uint64_t cap;
    bool ok;
  } cases[] = {
      {0, 0, true},
      {1, 0, false},
      {10, 10, true},
      {11, 10, false},
      {100000, 99999, false},
      {100000, 100000, true},
      {5, std::numeric_limits<std::uint64_t>::max(), true},
  };
  for (const auto& c : cases) {
    std::string data(c.size, 'a');
    // As 7 is odd, the pattern runs through all 256 byte values, NUL and line ends among them,
    // before it repeats.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string p = dir.write("f", data);
    auto r = read_input_bounded(p, c.cap, "PDF input");
    ASSERT_EQ(r.ok(), c.ok) << c.size << " " << c.cap;
    if (c.ok) {
      EXPECT_EQ(std::string(r->begin(), r->end()), data);
    } else {
      EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
      EXPECT_EQ(r.error().message, "PDF input exceeds maximum bytes (" + std::to_string(c.cap) + ")");
      EXPECT_EQ(convert_error_message(r.error()),
                "safety limit exceeded: PDF input exceeds maximum bytes (" + std::to_string(c.cap) + ")");
    }
  }
}

// The reader into memory of its own reads what the vector reader reads, with the same caps
// and messages: files on both sides of the size from which its room is mapped, and a pipe,
// whose size is not known ahead, so that its room grows as the bytes come.
TEST(ReadInputBounded, LargeBytesHoldWhatTheVectorReaderReads) {
  ReadInputDir dir;
  struct Case {
    std::size_t size;
    std::uint64_t cap;
    bool pipe;
  } cases[] = {
      {0, 10, false},
      {10, 10, false},
      {11, 10, false},
      {kLargeRoomFrom - 1, 1 << 22, false},
      {kLargeRoomFrom, 1 << 22, false},
      {(1 << 20) - 1, 1 << 22, false},
      {1 << 20, 1 << 22, false},
      {(3 << 20) + 5, 1 << 22, false},
      {(3 << 20) + 5, 3 << 20, false},
      {(3 << 20) + 5, 1 << 22, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.pipe ? " through a pipe" : ""));
    std::string data(c.size, 'a');
    // Multiples of 7 alone repeat every 256 bytes, which would make all 4096-byte blocks equal.
    // Adding the block number shifts neighbouring blocks (byte 0 is 0, byte 4096 is 1), so a block
    // that is lost or swapped with its neighbour shows.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    const std::string p = dir.write("f", data);
    // Opens the source anew for each reader, so both start at the first byte. The FILE only owns
    // the descriptor, and a popen stream must be closed with pclose, which also waits for the
    // child.
    const auto read = [&](auto reader) {
      const std::string command = "cat '" + p + "'";
      FILE* source = c.pipe ? popen(command.c_str(), "r") : fopen(p.c_str(), "rb");
      auto r = reader(fileno(source), c.cap, "Simulation file");
      c.pipe ? pclose(source) : fclose(source);
      return r;
    };
    auto plain = read(read_fd_bounded);
    auto large = read(read_fd_bounded_large);
    ASSERT_EQ(large.ok(), plain.ok());
    if (plain.ok()) {
      EXPECT_EQ(std::string(large->bytes().begin(), large->bytes().end()), data);
    } else {
      EXPECT_EQ(large.error().message, plain.error().message);
    }
  }
}

// Bytes shared for a path answer the reads of that path while in scope, with the file's
// caps and messages; other paths, and the path after the scope, read the file system.
TEST(SharedInputBytes, AnswerTheReadsOfTheirPathInScope) {
  ReadInputDir dir;
  const std::string on_disk = dir.write("f", "on disk");
  const std::string shared_text = "shared bytes";
  const std::vector<std::uint8_t> bytes(shared_text.begin(), shared_text.end());
  // Folds success and failure into one string, so a single comparison covers both.
  const auto text = [](const Result<std::vector<std::uint8_t>>& r) {
    return r.ok() ? std::string(r->begin(), r->end()) : "error: " + r.error().message;
  };
  {
    const SharedInputBytes shared(on_disk, bytes);
    EXPECT_EQ(text(read_input_bounded(on_disk, 100, "X input")), "shared bytes");
    EXPECT_EQ(text(read_input_bounded(on_disk, 12, "X input")), "shared bytes");
    EXPECT_EQ(text(read_input_bounded(on_disk, 11, "X input")), "error: X input exceeds maximum bytes (11)");
    EXPECT_EQ(text(read_prefix(on_disk, 6)), "shared");
    EXPECT_EQ(text(read_head(on_disk)), "shared bytes");
    EXPECT_EQ(text(read_input_bounded(dir.path + "/./f", 100, "X input")), "on disk");  // another spelling
    {
      const std::vector<std::uint8_t> inner{'i'};
      // The inner scope hides the outer one for the same path, and its end must bring the outer
      // bytes back, not the file's.
      const SharedInputBytes nested(on_disk, inner);
      EXPECT_EQ(text(read_input_bounded(on_disk, 100, "X input")), "i");
    }
    EXPECT_EQ(text(read_input_bounded(on_disk, 100, "X input")), "shared bytes");
  }
  EXPECT_EQ(text(read_input_bounded(on_disk, 100, "X input")), "on disk");
}

TEST(ReadHead, ReturnsAtMost4096Bytes) {
  ReadInputDir dir;
  for (std::size_t size : {0u, 10u, 4096u, 10000u}) {
    std::string data(size, 'z');
    auto r = read_head(dir.write("h", data));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), std::min<std::size_t>(size, 4096));
  }
}

TEST(ReadInput, PathErrors) {
  ReadInputDir dir;
  // The explicit length keeps the bytes after the NUL; a plain literal would end at "/a".
  std::string nul_short = dir.path + std::string("/a\0b", 4);
  std::string nul_long = std::string(500, 'x') + std::string("\0", 1);
  for (const auto& p : {nul_short, nul_long}) {
    auto r = read_input_bounded(p, 10, "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Io);
    EXPECT_EQ(r.error().message, "file name contained an unexpected NUL byte");
    auto h = read_head(p);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error().message, "file name contained an unexpected NUL byte");
  }
  auto missing = read_head(dir.path + "/missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "No such file or directory: " + dir.path + "/missing");
  EXPECT_EQ(missing.error().os_errno, ENOENT);
  auto directory = read_input_bounded(dir.path, 100, "x");
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind, ErrorKind::Io);
  // Unlike the missing file above, this message carries the system error number and not the path.
  EXPECT_EQ(directory.error().message, "Is a directory (os error 21)");
}

TEST(ReadInput, FifoWithoutWriterDoesNotBlock) {
  ReadInputDir dir;
  std::string fifo = dir.path + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits for a writer, so a regression here hangs the
  // test instead of failing it. With no writer the read meets end of file at once, which counts as
  // an empty success.
  auto r = read_head(fifo);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->empty());
}

}  // namespace
}  // namespace lq
