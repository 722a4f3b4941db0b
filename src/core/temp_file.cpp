/*
 * Creates files and directories under random names and moves finished files into place without
 * overwriting anything. Every creation is exclusive: the system refuses a name that is taken, and
 * the loop draws another. TempFile works by path, while OutputDirectory works relative to a
 * descriptor it holds open and steps down from anonymous files to named ones as the system refuses
 * them. An owned descriptor is non-negative and -1 means nothing is owned, which is what moves,
 * destructors and clean-up test. PrivateTempDir pairs a directory with a child process, and the
 * order of steps in its release matters.
 */
#include "core/temp_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lq {
namespace {

constexpr int kMaxTempAttempts = 65536;
constexpr int kReseedAfterCollisions = 3;
// 62 characters, matching the modulus in next_name, so the closing NUL is never picked.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

ConvertError temp_error(int err, const Path& dir) {
  ConvertError e = ConvertError::from_errno(err);
  e.message += " at path ";
  e.message += dir;
  return e;
}

ConvertError too_many(const Path& dir) {
  return ConvertError::io("too many temporary files exist at path " + dir, EEXIST);
}

// open("") fails, whereas "." names the current directory. The result also serves error messages,
// which would otherwise end in a blank path.
Path dir_for_open(const Path& dir) { return dir.empty() ? Path(".") : dir; }

}  // namespace

Result<CPath> CPath::make(std::string_view path) {
  // System calls stop at the first NUL, so a path holding one would silently name a different
  // file.
  if (path.find('\0') != std::string_view::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  CPath p;
  // Strictly less leaves room for the terminator: 383 bytes fit the 384-byte buffer, 384 go to the
  // heap. An empty heap_ is what tells c_str() to use the stack copy.
  if (path.size() < sizeof p.stack_) {
    std::memcpy(p.stack_, path.data(), path.size());
    p.stack_[path.size()] = '\0';
  } else {
    p.heap_.assign(path);
  }
  return p;
}

// No pointer into the buffer is stored; c_str() works it out from the object it is called on, so
// copying both members is enough.
CPath& CPath::operator=(const CPath& other) {
  std::memcpy(stack_, other.stack_, sizeof stack_);
  heap_ = other.heap_;
  return *this;
}

Path join_path(const Path& dir, std::string_view name) {
  if (dir.empty()) return Path(name);
  Path out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

TempNameGenerator::TempNameGenerator() { reseed(); }

void TempNameGenerator::reseed() {
  unsigned long long seed = 0;
  // A failed or short read falls back to a seed made from a stack address. A clash of names is
  // still caught, since creation is exclusive.
  if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
    seed = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&seed)) ^ 0x9E3779B97F4A7C15ull;
  }
  // The state must not be zero: shifts and xors keep zero at zero, and every name would then be
  // ".tmpAAAAAA".
  state_ = seed ? seed : 0x2545F4914F6CDD1Dull;
}

std::string TempNameGenerator::next_name() {
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    unsigned long long r = state_ * 0x2545F4914F6CDD1Dull;
    // Takes the high half of the product; a value of 27 there gives 'b', the second letter after
    // the 26 capitals.
    name += kAlphabet[(r >> 32) % 62];
  }
  return name;
}

TempFile::TempFile(TempFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed and unlinked first; once fd_ and path_ are overwritten
    // nothing could remove it.
    discard();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

// Runs at most once per file, because fd_ is both the descriptor and the mark that the name on
// disk is still ours to unlink.
void TempFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
    fd_ = -1;
  }
}

Result<TempFile> TempFile::create_in(const Path& dir) {
  if (dir.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  TempNameGenerator gen;
  int collisions = 0;
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    Path path = join_path(dir, gen.next_name());
    // O_EXCL makes the check for an existing name and the creation one step, so two processes
    // drawing the same name cannot share a file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile(fd, std::move(path));
    if (errno == EINTR) continue;
    if (errno != EEXIST) return temp_error(errno, dir_for_open(dir));
    // Equality, not "at least": the generator is reseeded once, at the third collision, and later
    // collisions just draw on. An interrupted open uses up an attempt but is no collision.
    if (++collisions == kReseedAfterCollisions) gen.reseed();
  }
  return too_many(dir_for_open(dir));
}

// Moves `from` to `to` without replacing `to`: an exclusive rename where the file system
// has one, else a hard link of the final name followed by removal of the temporary name.
static int move_noreplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // These errors mean that the exclusive rename is not supported here. Any other, such as EEXIST
  // for a taken target, is the real answer and goes to the caller.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  // link() also fails with EEXIST when the target exists, so the fallback keeps the no-replace
  // rule.
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

// Ends the object's ownership whatever the outcome: fd_ is -1 afterwards, so the destructor has
// nothing left to do.
Status TempFile::persist_noreplace(const Path& target) {
  if (target.find('\0') != Path::npos) {
    discard();
    return ConvertError::io("file name contained an unexpected NUL byte");
  }
  int err = move_noreplace(path_.c_str(), target.c_str());
  if (err != 0) {
    discard();
    return ConvertError::from_errno(err);
  }
  ::close(fd_);
  fd_ = -1;
  return {};
}

// An atomic cannot be moved, so its value is loaded and stored anew. The source keeps no
// descriptor and closes nothing.
OutputDirectory::OutputDirectory(OutputDirectory&& other) noexcept
    : dir_fd_(other.dir_fd_), path_(std::move(other.path_)), mode_(other.mode_.load()) {
  other.dir_fd_ = -1;
}

OutputDirectory& OutputDirectory::operator=(OutputDirectory&& other) noexcept {
  if (this != &other) {
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = other.dir_fd_;
    path_ = std::move(other.path_);
    mode_ = other.mode_.load();
    other.dir_fd_ = -1;
  }
  return *this;
}

OutputDirectory::~OutputDirectory() {
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

Result<OutputDirectory> OutputDirectory::open(const Path& dir, NewFiles files) {
  Path path = dir_for_open(dir);
  LQ_ASSIGN_OR_RETURN(const CPath c_path, CPath::make(path));
  int fd = -1;
  do {
    // Later calls resolve names against this descriptor, so they reach the same directory even if
    // it is renamed or the process changes its working directory.
    fd = ::open(c_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return temp_error(errno, path);
  OutputDirectory out(fd, std::move(path));
  if (files == NewFiles::Named) out.mode_ = Mode::Named;
  return out;
}

void OutputDirectory::close_fd(int fd) { ::close(fd); }

Result<int> OutputDirectory::create_anonymous() {
  int fd = -1;
  do {
    // O_TMPFILE is used without O_EXCL on purpose of linking: with it the system would forbid
    // giving the file a name later.
    fd = ::openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int err = errno;
  // Kernels and file systems without anonymous files answer one of these.
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    // Remembered for the whole directory, so later files skip the failing call. The -1 is not an
    // error but tells the caller to use a named file.
    mode_ = Mode::Named;
    return -1;
  }
  return temp_error(err, path_);
}

// Takes over `fd`: it is closed on every path except a successful link with KeepOpen. The mode
// only steps down here, from Anonymous to ProcLink to Named, so each refusal is met once and not
// for every file.
Result<bool> OutputDirectory::link_anonymous(int fd, const CPath& target, Linked linked) {
  if (mode_ == Mode::Anonymous) {
    if (::linkat(fd, "", dir_fd_, target.c_str(), AT_EMPTY_PATH) == 0) {
      if (linked == Linked::Close) ::close(fd);
      return true;
    }
    const int err = errno;
    // Linking by descriptor needs a capability most processes lack: they go through /proc.
    if (err != ENOENT && err != EPERM) {
      ::close(fd);
      return ConvertError::from_errno(err);
    }
    // Falls through to try the same file again by the other route, so its content need not be
    // written twice.
    mode_ = Mode::ProcLink;
  }
  // The prefix has 14 characters and a descriptor at most 10 digits, so 25 bytes with the NUL
  // suffice.
  char proc_path[48];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link that
  // entry and not the open file.
  if (::linkat(AT_FDCWD, proc_path, dir_fd_, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    if (linked == Linked::Close) ::close(fd);
    return true;
  }
  const int err = errno;
  ::close(fd);
  // No /proc, or a link across it refused: written through a temporary name from now on.
  if (err == ENOENT || err == EPERM || err == EACCES || err == EXDEV || err == ENOTDIR) {
    mode_ = Mode::Named;
    // The content went with the closed descriptor, so the caller has to fill a new file from the
    // start.
    return false;
  }
  return ConvertError::from_errno(err);
}

// The result has no destructor that cleans up: each one must end in persist_named or
// discard_named, or its descriptor and name stay behind.
Result<OutputDirectory::NamedTemp> OutputDirectory::create_named() {
  TempNameGenerator gen;
  int collisions = 0;
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    NamedTemp temp;
    temp.name = gen.next_name();
    temp.fd = ::openat(dir_fd_, temp.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temp.fd >= 0) return temp;
    if (errno == EINTR) continue;
    if (errno != EEXIST) return temp_error(errno, path_);
    if (++collisions == kReseedAfterCollisions) gen.reseed();
  }
  return too_many(path_);
}

void OutputDirectory::discard_named(const NamedTemp& temp) {
  ::close(temp.fd);
  ::unlinkat(dir_fd_, temp.name.c_str(), 0);
}

Status OutputDirectory::persist_named(const NamedTemp& temp, const CPath& target) {
  int err = 0;
  if (::renameat2(dir_fd_, temp.name.c_str(), dir_fd_, target.c_str(), RENAME_NOREPLACE) != 0) {
    err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
      // Same fallback as move_noreplace, relative to the open directory. The temporary name goes
      // only after the link succeeded; on failure discard_named removes it below.
      err = ::linkat(dir_fd_, temp.name.c_str(), dir_fd_, target.c_str(), 0) == 0 ? 0 : errno;
      if (err == 0) ::unlinkat(dir_fd_, temp.name.c_str(), 0);
    }
  }
  if (err != 0) {
    discard_named(temp);
    return ConvertError::from_errno(err);
  }
  ::close(temp.fd);
  return {};
}

Status create_directories(const Path& dir) {
  if (dir.empty()) return {};
  LQ_ASSIGN_OR_RETURN(const CPath whole, CPath::make(dir));
  struct stat st {};
  // Settles the common case with one call. A failed stat, for whatever reason, leaves it to the
  // loop to find the error.
  if (::stat(whole.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return ConvertError::from_errno(EEXIST);
  }
  // Every prefix that ends before a '/' or at the end of the path, from the shortest; the
  // root ("/" of an absolute path) is never made.
  for (std::size_t pos = 0; pos <= dir.size();) {
    std::size_t next = dir.find('/', pos);
    if (next == Path::npos) next = dir.size();
    if (next > 0) {
      const Path prefix = dir.substr(0, next);
      if (::mkdir(prefix.c_str(), 0777) != 0) {
        const int err = errno;
        // EEXIST is normal for parents already there, and also covers another process making the
        // directory between the stat and this call.
        if (err != EEXIST) return ConvertError::from_errno(err);
        if (::stat(prefix.c_str(), &st) != 0) return ConvertError::from_errno(errno);
        // An existing file before the end makes the next mkdir fail with the system's reason.
        if (!S_ISDIR(st.st_mode) && next == dir.size()) return ConvertError::from_errno(EEXIST);
      }
    }
    pos = next + 1;
  }
  return {};
}

Result<Path> create_temp_dir(const Path& parent) {
  TempNameGenerator gen;
  int collisions = 0;
  for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
    Path path = join_path(parent, gen.next_name());
    // mkdir fails on any existing name, so success means this call made the directory. The caller
    // gets a bare path and has to remove it.
    if (::mkdir(path.c_str(), 0700) == 0) return path;
    if (errno == EINTR) continue;
    if (errno != EEXIST) return temp_error(errno, dir_for_open(parent));
    if (++collisions == kReseedAfterCollisions) gen.reseed();
  }
  return too_many(dir_for_open(parent));
}

void remove_tree(const Path& dir) {
  // Explicit stack of directories still to empty; symbolic links are unlinked, not followed.
  std::vector<std::pair<Path, bool>> stack;  // (path, children already pushed)
  stack.emplace_back(dir, false);
  while (!stack.empty()) {
    auto& [path, expanded] = stack.back();
    // Second visit: everything pushed above this entry has been handled and popped, so the
    // directory should be empty and rmdir can take it.
    if (expanded) {
      ::rmdir(path.c_str());
      stack.pop_back();
      continue;
    }
    expanded = true;
    // A copy, because `path` refers into the stack vector, and the emplace_back calls below may
    // move its elements.
    Path current = path;
    DIR* d = ::opendir(current.c_str());
    // Also the way out for a plain file given as `dir`, which unlink removes. A directory that
    // cannot be opened is left in place.
    if (!d) {
      ::unlink(current.c_str());
      stack.pop_back();
      continue;
    }
    // Subdirectories are collected and pushed only after closedir, so one directory stream is open
    // at a time however deep the tree is.
    std::vector<Path> subdirs;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      Path child = join_path(current, e->d_name);
      struct stat st;
      // lstat reports a link to a directory as a link, so it is unlinked here and its target is
      // not entered.
      if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) subdirs.push_back(std::move(child));
      else ::unlink(child.c_str());
    }
    ::closedir(d);
    for (auto& s : subdirs) stack.emplace_back(std::move(s), false);
  }
}

namespace {

// The guardian: reads one line from the pipe on its standard input; a line means the
// directory is gone already, the end of the pipe without one that the process ended first.
// The directory comes as an argument, never as part of the script.
constexpr const char* kGuardScript = "read -r gone || rm -rf -- \"$1\"";

// Starts the guardian of `dir`; false when it cannot be started.
bool start_guard(const Path& dir, int& pipe_out, int& pid_out) {
  int fds[2];
  // Close-on-exec keeps the write end out of the guardian. If the shell held a copy itself, its
  // read would never see the end of the pipe.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The duplicate on descriptor 0 does not inherit close-on-exec, so the read end survives as the
  // shell's standard input.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  // A blocked mask and ignored signals would pass through exec, so the child starts with nothing
  // blocked and default handling.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string sh = "sh";
  std::string dash_c = "-c";
  std::string script = kGuardScript;
  std::string name = "lanternquill-guard";
  std::string target = dir;
  // With -c, the argument after the script becomes $0 and the next one $1, so the directory lands
  // in the "$1" the script removes.
  char* argv[] = {sh.data(), dash_c.data(), script.data(), name.data(), target.data(), nullptr};
  std::string path_env = "PATH=/usr/bin:/bin";
  char* envp[] = {path_env.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return false;
  }
  pipe_out = fds[1];
  pid_out = pid;
  return true;
}

}  // namespace

Result<PrivateTempDir> PrivateTempDir::create(const Path& parent) {
  LQ_ASSIGN_OR_RETURN(Path dir, create_temp_dir(parent));
  PrivateTempDir out(std::move(dir));
  // A missing guardian is no failure: with both fields at -1, release() just removes the tree.
  if (!start_guard(out.dir_, out.guard_pipe_, out.guard_pid_)) {
    out.guard_pipe_ = -1;
    out.guard_pid_ = -1;
  }
  return out;
}

PrivateTempDir::PrivateTempDir(PrivateTempDir&& other) noexcept
    : dir_(std::move(other.dir_)), guard_pipe_(other.guard_pipe_), guard_pid_(other.guard_pid_) {
  // A moved-from string has an unspecified value, and release() takes a non-empty dir_ as a tree
  // to delete, so it is cleared explicitly.
  other.dir_.clear();
  other.guard_pipe_ = -1;
  other.guard_pid_ = -1;
}

PrivateTempDir& PrivateTempDir::operator=(PrivateTempDir&& other) noexcept {
  if (this != &other) {
    release();
    dir_ = std::move(other.dir_);
    guard_pipe_ = other.guard_pipe_;
    guard_pid_ = other.guard_pid_;
    other.dir_.clear();
    other.guard_pipe_ = -1;
    other.guard_pid_ = -1;
  }
  return *this;
}

PrivateTempDir::~PrivateTempDir() { release(); }

void PrivateTempDir::release() {
  // The tree goes before the word to the guardian. If the process dies midway, the pipe closes
  // without a line and the guardian removes the rest.
  if (!dir_.empty()) remove_tree(dir_);
  dir_.clear();
  if (guard_pipe_ >= 0) {
    // The newline completes the shell's read, which then succeeds and skips the rm.
    const char gone = '\n';
    while (::write(guard_pipe_, &gone, 1) < 0 && errno == EINTR) {
    }
    ::close(guard_pipe_);
    guard_pipe_ = -1;
  }
  if (guard_pid_ > 0) {
    int status = 0;
    // Reaps the child so that no zombie remains; it comes after the write and close, since the
    // guardian ends only once its read returns.
    while (::waitpid(guard_pid_, &status, 0) < 0 && errno == EINTR) {
    }
    guard_pid_ = -1;
  }
}

Path system_temp_dir() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return Path(t);
  return Path("/tmp");
}

}  // namespace lq
