/*
 * Turns a reference text into a canonical path, or an open file, below a base directory. The text
 * is first decoded and filtered with no file system access; then the base and the joined target
 * are canonicalised and compared. Opening does not reuse that lookup: it walks down again from the
 * base, one directory descriptor at a time. The function that opens an already resolved pair
 * expects both paths in canonical form, because it compares them as plain text.
 */
#include "local_ref.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/temp_file.hpp"

namespace lq {

namespace {

// A control character of the decoded text: C0 controls and DEL as single bytes, C1
// controls as their two-byte forms C2 80 to C2 9F (the text is valid UTF-8 here).
bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Compares whole components, so "a/../b" is caught while "a..b" and "..." pass. An empty text has
// one empty component and passes.
bool has_parent_component(std::string_view s) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = s.find('/', start);
    const std::string_view c =
        s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (c == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// The text rules: the relative path that the reference names, or nothing.
std::optional<std::string> decode_reference(std::string_view ref) {
  if (trim_unicode_white_space(ref).empty()) return std::nullopt;
  if (ref.front() == '/' || ref.front() == '\\') return std::nullopt;
  // Tested before the cut below, so a colon in the query refuses the reference too, as in
  // "a.png?t=1:2".
  if (ref.find(':') != std::string_view::npos) return std::nullopt;
  // The cut comes before decoding, so "%23" can still stand for a '#' inside a file name. A bare
  // "#top" becomes empty here and later resolves to the base directory itself.
  ref = ref.substr(0, ref.find_first_of("?#"));

  std::string decoded;
  decoded.reserve(ref.size());
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const char c = ref[i];
    if (c == '\\') {
      decoded.push_back('/');
    } else if (c == '%') {
      // For "%2F" the digits are 2 and 15, giving 2 * 16 + 15 = 47, a '/'. An escape cut off by
      // the end of the text leaves -1 and is refused.
      const int hi = i + 1 < ref.size() ? ascii_hex_value(ref[i + 1]) : -1;
      const int lo = i + 2 < ref.size() ? ascii_hex_value(ref[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      decoded.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      decoded.push_back(c);
    }
  }
  if (!is_valid_utf8(decoded) || has_control_character(decoded)) return std::nullopt;
  // Escapes cannot bring back what the raw rules keep out.
  if (decoded.find(':') != std::string::npos || (!decoded.empty() && decoded.front() == '/')) return std::nullopt;
  // Checked on the decoded text, so "%2e%2e/x" and "..\x" are caught as well.
  if (has_parent_component(decoded)) return std::nullopt;
  return decoded;
}

std::optional<Path> canonical_path(std::string_view path) {
  auto cpath = CPath::make(path);
  if (!cpath.ok()) return std::nullopt;
  // With a null second argument realpath allocates the result with malloc, hence the free deleter.
  // It fails when a component does not exist.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(cpath->c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return Path(resolved.get());
}

// Whether `path` is `base` or lies below it, compared component by component.
bool is_inside(std::string_view base, std::string_view path) {
  // The root already ends in its slash, so the separator test below would look one byte too far:
  // for "/etc" it would see 'e'.
  if (base == "/") return !path.empty() && path.front() == '/';
  if (path.size() < base.size() || path.substr(0, base.size()) != base) return false;
  // For base "/docs", "/docs/a" has '/' at index 5 and is inside; "/docs2" has '2' there and is
  // not.
  return path.size() == base.size() || path[base.size()] == '/';
}

struct Resolved {
  Path base;
  Path target;
};

std::optional<Resolved> resolve(const Path& base_dir, std::string_view reference) {
  const auto relative = decode_reference(reference);
  if (!relative) return std::nullopt;
  auto base = canonical_path(base_dir);
  if (!base) return std::nullopt;
  Path joined = *base;
  if (!relative->empty()) {
    if (joined.back() != '/') joined.push_back('/');
    joined += *relative;
  }
  auto target = canonical_path(joined);
  // The target's links are resolved by now, so one that leads out of the base shows its real
  // location here.
  if (!target || !is_inside(*base, *target)) return std::nullopt;
  return Resolved{std::move(*base), std::move(*target)};
}

// Closes a descriptor when dropped.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership: with -1 stored, the destructor closes nothing.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<Path> resolve_local_reference(const Path& base_dir, std::string_view reference) {
  auto r = resolve(base_dir, reference);
  if (!r) return std::nullopt;
  return std::move(r->target);
}

std::optional<InputFile> open_resolved_local_file(const Path& canonical_base, const Path& canonical_path) {
  // Equal sizes mean the target is the base itself, a directory. Past this test the target is
  // longer than the base, which the prefix removal below needs.
  if (!is_inside(canonical_base, canonical_path) || canonical_path.size() == canonical_base.size()) {
    return std::nullopt;
  }
  auto cbase = CPath::make(canonical_base);
  if (!cbase.ok()) return std::nullopt;
  Fd dir(::open(cbase->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return std::nullopt;

  // The components below the base; the canonical path has no "." or ".." and no links,
  // so any link met on the way was put there after the check.
  std::string_view rest(canonical_path);
  // For base "/docs" and target "/docs/img/a.png" this drops 6 bytes and leaves "img/a.png".
  rest.remove_prefix(canonical_base == "/" ? 1 : canonical_base.size() + 1);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    // A NUL byte would end the name early in the system call and open a different entry.
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    if (slash == std::string_view::npos) {
      Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (file.get() < 0) return std::nullopt;
      struct stat st {};
      if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
      const int flags = ::fcntl(file.get(), F_GETFL);
      if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
      return InputFile(file.release(), canonical_path);
    }
    // The argument is evaluated before reset runs, so the parent descriptor is still open during
    // openat and is closed only afterwards.
    dir.reset(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return std::nullopt;
    rest.remove_prefix(slash + 1);
  }
}

std::optional<InputFile> open_local_reference(const Path& base_dir, std::string_view reference) {
  auto r = resolve(base_dir, reference);
  if (!r) return std::nullopt;
  return open_resolved_local_file(r->base, r->target);
}

}  // namespace lq
