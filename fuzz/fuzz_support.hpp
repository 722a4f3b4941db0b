// Pieces shared by the fuzz targets: a cursor that turns fuzz bytes into values, a check
// that a page file is well-formed XML, a page sink that serialises every page it is given
// with the SVG page writer and checks the result, and a private temporary file for the
// readers that take a path. A broken promise aborts, which
// libFuzzer and the replay runner report like any other fault.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/input_file.hpp"
#include "core/page_sink.hpp"
#include "core/writer/page_writer.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// Reads values off the front of the fuzz input. Past the end every read gives zero or an
// empty text, so a builder driven by it always ends.
class FuzzCursor {
 public:
  explicit FuzzCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool empty() const { return at_ >= bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - at_; }

  std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
  bool flag() { return (byte() & 1) != 0; }
  // A number below `bound` (bound > 0).
  std::size_t below(std::size_t bound) { return byte() % bound; }

  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }

  // Mostly small coordinates, sometimes one of the values that trouble number writers.
  double number() {
    static constexpr double kSpecial[] = {0.0,
                                          -0.0,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::lowest(),
                                          std::numeric_limits<double>::min(),
                                          std::numeric_limits<double>::denorm_min(),
                                          -1e-13,
                                          0.5,
                                          -0.0000005,
                                          9.9999999999995,
                                          123456789.123456789,
                                          1e21,
                                          -1e300};
    const std::uint8_t kind = byte();
    if (kind < 128) {
      // One statement per read: the order of reads must not depend on the compiler, or a
      // crash found by the clang build would not replay in the g++ one.
      const double whole = static_cast<std::int8_t>(byte());
      return whole + byte() / 256.0;
    }
    if (kind < 200) return kSpecial[kind % std::size(kSpecial)];
    std::uint64_t raw = 0;
    for (int i = 0; i < 8; ++i) raw = raw << 8 | byte();
    double v;
    std::memcpy(&v, &raw, sizeof v);
    return v;
  }

  // A text of up to `max` bytes, taken as it stands (it need not be UTF-8).
  std::string text(std::size_t max = 64) {
    const std::size_t wanted = byte() % (max + 1);  // read before remaining() is asked
    const std::size_t n = std::min(wanted, remaining());
    std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Aborts unless the text is one well-formed XML document: every event reads, the end is
// reached, start and end tags pair up under a single root, and no attribute is faulty.
inline void check_well_formed_xml(std::string_view text) {
  xml::XmlReader reader(text, {});
  std::size_t depth = 0;
  std::size_t roots = 0;
  while (true) {
    auto ev = reader.next();
    check(ev.ok());
    if (ev->kind == xml::XmlEventKind::Eof) break;
    if (ev->is_tag()) {
      if (depth == 0) ++roots;
      xml::XmlAttrIter it = ev->tag.attrs(true);
      while (auto item = it.next()) check(item->fault == xml::XmlAttrFault::None);
      if (ev->kind == xml::XmlEventKind::Start) ++depth;
    } else if (ev->kind == xml::XmlEventKind::End) {
      check(depth > 0);
      --depth;
    } else if (ev->kind == xml::XmlEventKind::Text && depth == 0) {
      // Outside the root only white space may stand.
      check(ev->raw.find_first_not_of(" \t\r\n") == std::string_view::npos);
    }
  }
  check(depth == 0 && roots == 1);
}

// Serialises every page with the page writer at a precision chosen by the target and checks
// that the file is well-formed; a writer error (deep nesting) is passed back to the producer.
class WritingSink final : public PageSink {
 public:
  explicit WritingSink(std::uint64_t precision = 3, bool include_metadata = true)
      : precision_(precision), include_metadata_(include_metadata) {}

  std::size_t pages = 0;

  Status emit_page(Page page) override {
    ++pages;
    (void)page_json_size(page);
    Result<std::string> svg = page_svg_string(page, precision_, include_metadata_);
    if (!svg.ok()) return std::move(svg).error();
    check_well_formed_xml(*svg);
    return {};
  }

 private:
  std::uint64_t precision_;
  bool include_metadata_;
};

// The body format the diagram targets draw ahead with: WritingSink's precision.
inline constexpr PageBodyFormat kAheadFormat{3, std::uint64_t{256} << 20};

// A page drawn with its nodes written ahead into its body, against the same page drawn with
// its nodes held: the same outcome, and where both drew, the same file.
inline void check_same_page_ahead(const Result<Page>& held, const Result<Page>& ahead) {
  check(held.ok() == ahead.ok());
  if (!held.ok() || !ahead.ok()) return;
  const Result<std::string> want = page_svg_string(*held, kAheadFormat.precision, true);
  const Result<std::string> got = page_svg_string(*ahead, kAheadFormat.precision, true);
  check(want.ok() == got.ok());
  if (want.ok() && got.ok()) check(*want == *got);
}

// An open input file holding the bytes, for readers that take an opened file: an anonymous
// in-memory file, read from its start.
inline InputFile memory_input_file(std::span<const std::uint8_t> bytes) {
  const int fd = memfd_create("fuzz-input", 0);
  check(fd >= 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  check(::lseek(fd, 0, SEEK_SET) == 0);
  return InputFile(fd, "fuzz-input");
}

// A stored (uncompressed) ZIP archive of one entry holding the bytes; the CRC is left 0,
// which the archive reader reports as a fault like any other.
inline std::vector<std::uint8_t> stored_zip(std::string_view name, const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  const auto put16 = [&out](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto put32 = [&put16](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const auto n = static_cast<std::uint32_t>(size);
  const auto name_size = static_cast<std::uint32_t>(name.size());
  put32(0x04034b50);
  put16(20), put16(0), put16(0), put16(0), put16(0);
  put32(0), put32(n), put32(n);
  put16(name_size), put16(0);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data, data + size);
  const auto central = static_cast<std::uint32_t>(out.size());
  put32(0x02014b50);
  put16(20), put16(20), put16(0), put16(0), put16(0), put16(0);
  put32(0), put32(n), put32(n);
  put16(name_size), put16(0), put16(0), put16(0), put16(0);
  put32(0), put32(0);
  out.insert(out.end(), name.begin(), name.end());
  const auto central_size = static_cast<std::uint32_t>(out.size()) - central;
  put32(0x06054b50);
  put16(0), put16(0), put16(1), put16(1);
  put32(central_size), put32(central);
  put16(0);
  return out;
}

// Runs one conversion into a WritingSink: a success must have emitted exactly one page and a
// failure none.
template <class F>
void expect_one_page_or_none(F&& convert) {
  WritingSink sink;
  auto result = convert(sink);
  check(result.ok() ? sink.pages == 1 : sink.pages == 0);
}

// Writes the bytes to `name` in a fresh private folder under $TMPDIR (or /tmp) and calls
// `use(path)`; removes the file and the folder afterwards. Does nothing when the folder or
// the file cannot be made. `use` must remove anything else it leaves in the folder.
template <typename Use>
void with_temp_file(const std::uint8_t* data, std::size_t size, std::string_view name, Use use) {
  const char* root = std::getenv("TMPDIR");
  std::string dir = std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/lq-fuzz-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return;
  const std::string path = dir + "/" + std::string(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done == size) use(path);
  }
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace lq::fuzz
