// Temporary files and directories, and the placing of output files. A file the system
// writes goes to ".tmp" plus six random letters or digits in the target directory, created
// exclusively with mode 0600, and is then moved to its final name without replacing an
// existing file (write_new_file). A TempFile that is dropped before it was persisted
// removes itself. Pages go through OutputDirectory, whose temporary files have no name at
// all until they are complete.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/out_buffer.hpp"

namespace lq {

// A NUL-terminated copy of a path; paths under 384 bytes stay on the stack.
class CPath {
 public:
  static Result<CPath> make(std::string_view path);
  const char* c_str() const { return heap_.empty() ? stack_ : heap_.c_str(); }
  CPath(const CPath& other) { *this = other; }
  CPath& operator=(const CPath& other);

 private:
  CPath() = default;
  char stack_[384] = {};
  std::string heap_;
};

// Joins a directory and a name with one "/" (an empty directory gives the bare name).
Path join_path(const Path& dir, std::string_view name);

class TempFile {
 public:
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  ~TempFile();

  // Creates ".tmpXXXXXX" in `dir` (relative to the current directory when relative).
  static Result<TempFile> create_in(const Path& dir);

  int fd() const { return fd_; }
  const Path& path() const { return path_; }
  // Moves the file to `target` without replacing an existing file, then closes it. On
  // failure the temporary file is removed.
  Status persist_noreplace(const Path& target);

 private:
  TempFile(int fd, Path path) : fd_(fd), path_(std::move(path)) {}
  void discard();
  int fd_ = -1;
  Path path_;
};

// Writes the new file `target` through a temporary file in `dir` (the target's directory):
// `fill(ByteTarget&)` writes the whole content, then the file is moved to `target` without
// replacing an existing file. Fails with the first error of the creation, of `fill` or of
// the move; on failure no file is left behind.
template <class Fill>
Status write_new_file(const Path& dir, const Path& target, Fill&& fill) {
  LQ_ASSIGN_OR_RETURN(TempFile temp, TempFile::create_in(dir));
  {
    FdTarget file(temp.fd());
    LQ_TRY(fill(static_cast<ByteTarget&>(file)));
  }
  return temp.persist_noreplace(target);
}

// An output directory held open for writing many new files into it. Each file is written
// as an anonymous file of the directory (mode 0600) and linked under its final name only
// once complete, never replacing an existing file: no name is ever visible half written, and
// a failure or a crash leaves nothing behind. Where the file system or the process cannot
// link anonymous files, it falls back to the temporary name and no-replace move of
// write_new_file, relative to the open directory. One thread at a time may write through it,
// but for write_unnamed, which other threads may call meanwhile.
class OutputDirectory {
 public:
  enum class NewFiles { Anonymous, Named };
  // Opens `dir` (the current directory when empty). `Named` writes every file through a
  // temporary name from the start, as where anonymous files cannot be linked.
  static Result<OutputDirectory> open(const Path& dir, NewFiles files = NewFiles::Anonymous);
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;
  OutputDirectory(OutputDirectory&& other) noexcept;
  OutputDirectory& operator=(OutputDirectory&& other) noexcept;
  ~OutputDirectory();

  // An anonymous file of the directory, written and not yet named; dropping it discards it.
  class Unnamed {
   public:
    Unnamed() = default;
    Unnamed(Unnamed&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Unnamed& operator=(Unnamed&& other) noexcept {
      std::swap(fd_, other.fd_);
      return *this;
    }
    ~Unnamed() {
      if (fd_ >= 0) close_fd(fd_);
    }
    bool empty() const { return fd_ < 0; }

   private:
    friend class OutputDirectory;
    explicit Unnamed(int fd) : fd_(fd) {}
    int fd_ = -1;
  };

  // The first half of write_new, which may run on another thread than the second: writes an
  // anonymous file with `fill`. Empty where the directory has no anonymous files or the file
  // could not be made or written; the second half then writes the file whole and reports why.
  template <class Fill>
  Unnamed write_unnamed(Fill&& fill) {
    if (mode_ == Mode::Named) return {};
    Result<int> fd = create_anonymous();
    if (!fd.ok() || fd.value() < 0) return {};
    Unnamed file(fd.value());
    FdTarget target(fd.value());
    if (!fill(static_cast<ByteTarget&>(target)).ok()) return {};
    return file;
  }

  // The second half: links `file` as `name`, or writes the file whole with `fill` where it is
  // empty or cannot be linked here.
  template <class Fill>
  Status name_written(Unnamed&& file, std::string_view name, Fill&& fill) {
    if (file.fd_ < 0 || mode_ == Mode::Named) return write_new(name, fill);
    LQ_ASSIGN_OR_RETURN(const CPath target, CPath::make(name));
    LQ_ASSIGN_OR_RETURN(const bool linked, link_anonymous(std::exchange(file.fd_, -1), target));
    if (linked) return ok_status();
    return write_new(name, fill);  // through a temporary name from now on
  }

  // As name_written, but a file linked as `name` is handed back still open in `file`, so that
  // the caller closes it where that costs least; `file` is left empty where the file was
  // written whole instead.
  template <class Fill>
  Status name_keeping_open(Unnamed& file, std::string_view name, Fill&& fill) {
    if (file.fd_ < 0 || mode_ == Mode::Named) {
      file = Unnamed();
      return write_new(name, fill);
    }
    LQ_ASSIGN_OR_RETURN(const CPath target, CPath::make(name));
    const int fd = std::exchange(file.fd_, -1);
    LQ_ASSIGN_OR_RETURN(const bool linked, link_anonymous(fd, target, Linked::KeepOpen));
    if (linked) {
      file.fd_ = fd;
      return ok_status();
    }
    return write_new(name, fill);  // through a temporary name from now on
  }

  // Writes the new file `name` (a plain file name) with `fill(ByteTarget&)`, as
  // write_new_file does; `fill` may be called a second time, on a fresh file, when the
  // anonymous file cannot be linked.
  template <class Fill>
  Status write_new(std::string_view name, Fill&& fill) {
    LQ_ASSIGN_OR_RETURN(const CPath target, CPath::make(name));
    if (mode_ != Mode::Named) {
      LQ_ASSIGN_OR_RETURN(const int fd, create_anonymous());
      if (fd >= 0) {
        Status filled = ok_status();
        {
          FdTarget file(fd);
          filled = fill(static_cast<ByteTarget&>(file));
        }
        if (!filled.ok()) {
          close_fd(fd);
          return filled;
        }
        LQ_ASSIGN_OR_RETURN(const bool linked, link_anonymous(fd, target));
        if (linked) return ok_status();
      }
    }
    LQ_ASSIGN_OR_RETURN(const NamedTemp temp, create_named());
    Status filled = ok_status();
    {
      FdTarget file(temp.fd);
      filled = fill(static_cast<ByteTarget&>(file));
    }
    if (!filled.ok()) {
      discard_named(temp);
      return filled;
    }
    return persist_named(temp, target);
  }

  const Path& path() const { return path_; }

 private:
  enum class Mode { Anonymous, ProcLink, Named };
  struct NamedTemp {
    int fd = -1;
    std::string name;
  };
  OutputDirectory(int dir_fd, Path path) : dir_fd_(dir_fd), path_(std::move(path)) {}
  // An anonymous file, -1 when the file system has none (the mode becomes Named).
  Result<int> create_anonymous();
  enum class Linked { Close, KeepOpen };
  // Links `fd` and closes it (but for KeepOpen, once linked); false (fd closed) when anonymous
  // files cannot be linked here.
  Result<bool> link_anonymous(int fd, const CPath& target, Linked linked = Linked::Close);
  Result<NamedTemp> create_named();
  Status persist_named(const NamedTemp& temp, const CPath& target);
  void discard_named(const NamedTemp& temp);
  static void close_fd(int fd);

  int dir_fd_ = -1;
  Path path_;
  // Read and changed by the two halves of a write, which may run on two threads.
  std::atomic<Mode> mode_ = Mode::Anonymous;
};

// mkdir -p: creates the directory and any missing parents, mode 0777 less the umask. An
// existing directory, and the empty path, are fine. Io errors: a NUL byte in the path, an
// existing file of the name (EEXIST), and the system's error for a component that cannot
// be created (a file standing in the middle of the path gives ENOTDIR).
Status create_directories(const Path& dir);

// Creates a private directory ".tmpXXXXXX" (mode 0700) inside `parent`.
Result<Path> create_temp_dir(const Path& parent);
// Removes a directory tree; errors are ignored (used for cleanup only). Does not follow
// symbolic links inside the tree.
void remove_tree(const Path& dir);

// Removes the directory tree it holds when it goes out of scope.
class DirectoryRemover {
 public:
  explicit DirectoryRemover(Path dir) : dir_(std::move(dir)) {}
  DirectoryRemover(const DirectoryRemover&) = delete;
  DirectoryRemover& operator=(const DirectoryRemover&) = delete;
  ~DirectoryRemover() { remove_tree(dir_); }
  const Path& path() const { return dir_; }

 private:
  Path dir_;
};
// A private directory of the temporary folder that does not outlive the process. The
// process removes it when the holder is dropped; for an end the process never sees (killed
// by a signal, the out-of-memory killer or a timeout) a guardian removes it: a small shell,
// started in a session of its own so that a signal to the process group spares it, waits on
// a pipe whose other end only this process holds, and removes the directory when the pipe
// closes without the word that the process removed it itself. Where no guardian can be
// started the directory is still removed by the holder.
class PrivateTempDir {
 public:
  // Creates ".tmpXXXXXX" (mode 0700) inside `parent` and starts its guardian.
  static Result<PrivateTempDir> create(const Path& parent);
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;
  PrivateTempDir(PrivateTempDir&& other) noexcept;
  PrivateTempDir& operator=(PrivateTempDir&& other) noexcept;
  // Removes the tree, then tells the guardian and waits for it to end.
  ~PrivateTempDir();
  const Path& path() const { return dir_; }

 private:
  explicit PrivateTempDir(Path dir) : dir_(std::move(dir)) {}
  void release();
  Path dir_;
  int guard_pipe_ = -1;
  int guard_pid_ = -1;
};

// The system temporary directory: TMPDIR when set and not empty, else "/tmp".
Path system_temp_dir();

// Six characters from A-Z, a-z, 0-9; the generator is reseeded from the system's random
// source on request (after repeated collisions).
class TempNameGenerator {
 public:
  TempNameGenerator();
  void reseed();
  std::string next_name();  // ".tmp" + 6 characters

 private:
  unsigned long long state_;
};

}  // namespace lq
