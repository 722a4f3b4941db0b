#include "driver/convert_driver.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/inflate.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/out_buffer.hpp"
#include "core/read_input.hpp"
#include "core/temp_file.hpp"
#include "core/warning_cap.hpp"
#include "detect/detect.hpp"
#include "driver/dispatch_table.hpp"
#include "driver/format_names.hpp"
#include "driver/report_json.hpp"

namespace lq {
namespace {

// A report of many pages is written in a few large writes.
constexpr std::size_t kReportBufferBytes = 262144;

timespec monotonic_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

unsigned __int128 elapsed_ms_since(const timespec& start) {
  timespec now = monotonic_now();
  long long sec = now.tv_sec - start.tv_sec;
  long long nsec = now.tv_nsec - start.tv_nsec;
  if (nsec < 0) {
    --sec;
    nsec += 1000000000LL;
  }
  if (sec < 0) return 0;
  return static_cast<unsigned __int128>(sec) * 1000u + static_cast<unsigned __int128>(nsec / 1000000);
}

Status require_empty_dir(const Path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return ConvertError::from_errno(errno);
  bool empty = true;
  errno = 0;
  for (;;) {
    dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) empty = false;  // a listing error counts as "not empty"
      break;
    }
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) continue;
    empty = false;
    break;
  }
  ::closedir(d);
  if (!empty) return ConvertError::invalid("output directory must be empty");
  return {};
}

// A conversion that runs out of its page or output budget leaves the output directory as it
// found it: the pages written before are removed. (A page that fails for its own content, a
// content stream over its limit say, keeps the pages before it, which stand on their own.)
void remove_written_pages(const Path& output_directory, const std::vector<PageSummary>& pages) {
  for (const PageSummary& page : pages) ::unlink(join_path(output_directory, page.svg).c_str());
}

Status write_conversion_json(const ConversionReport& report, const Path& output_directory) {
  const Path target = join_path(output_directory, "conversion.json");
  return write_new_file(output_directory, target, [&](ByteTarget& file) -> Status {
    OutBuffer out(file, kReportBufferBytes);
    Status s = write_report_json(report, out);
    if (!s.ok()) {
      ConvertError e = std::move(s).error();
      return ConvertError::json(e.message);
    }
    out.put('\n');
    return out.flush();
  });
}

constexpr std::string_view kDecompressedNotice = "decompressed from gzip";

// A file name that is one plain component: no separator, no control character, not "." or
// "..", and short enough for any file system.
bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20; });
}

// The name the data had before it was compressed: the input's name less ".gz", else the
// file name the gzip header records (its last component). Nothing when neither is plain.
std::optional<std::string> inner_gzip_name(const Path& input_path, std::span<const std::uint8_t> data) {
  std::string_view name = input_path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() > 3 && equals_ascii_ci(name.substr(name.size() - 3), ".gz")) {
    const std::string_view inner = name.substr(0, name.size() - 3);
    if (plain_file_name(inner)) return std::string(inner);
  }
  // The header: magic, method, flags, time, extra flags, system; then the optional extra
  // field and the zero-terminated name (flag bits 2 and 3).
  if (data.size() < 10) return std::nullopt;
  const std::uint8_t flags = data[3];
  std::size_t p = 10;
  if ((flags & 0x04U) != 0) {
    if (data.size() < p + 2) return std::nullopt;
    p += 2 + (static_cast<std::size_t>(data[p]) | static_cast<std::size_t>(data[p + 1]) << 8U);
  }
  if ((flags & 0x08U) == 0 || p >= data.size()) return std::nullopt;
  std::string stored;
  for (; p < data.size() && data[p] != 0 && stored.size() <= 256; ++p) stored.push_back(static_cast<char>(data[p]));
  if (const std::size_t slash = stored.rfind('/'); slash != std::string::npos) stored.erase(0, slash + 1);
  if (!plain_file_name(stored)) return std::nullopt;
  return stored;
}

// The decompressed bytes of gzip data that detection could not place by itself, with the
// name they had before they were compressed. They are held to the smaller of
// max_input_bytes and max_zip_entry_bytes, as a ZIP entry is, so a gzip bomb fails as soon
// as it passes them. Nothing when the data has no usable inner name.
struct Inflated {
  std::string name;
  std::string data;
};

// The inflated input in a private directory under its inner name (converters and the
// libraries they use open inputs by name, take its extension and look beside it). The
// directory goes with the conversion, and with the process when it is killed.
struct Decompressed {
  std::unique_ptr<PrivateTempDir> dir;
  Path path;
};

// The private directory's name as detection sees it before the directory is made: detection
// reads no more of a path than the file name and two folders above it, and a folder of a
// random temporary name is never one that a rule asks for.
constexpr std::string_view kInflatedFolder = "lanternquill-gzip";

Result<std::optional<Inflated>> inflate_gzip_input(const Path& input_path, const ConvertOptions& options) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> data,
                      read_input_bounded(input_path, options.max_input_bytes, "gzip input"));
  std::optional<std::string> name = inner_gzip_name(input_path, data);
  if (!name) return std::optional<Inflated>();
  const std::uint64_t limit = std::min(options.max_input_bytes, options.max_zip_entry_bytes);
  std::string inner;
  const InflateOutcome outcome =
      inflate_bounded(data, {InflateFormat::Gzip, limit + 1, InflateMembers::All, InflateCutShort::Fail}, inner);
  if (outcome.full || inner.size() > limit) {
    return ConvertError::limit("gzip input expands past " + std::to_string(limit) + " bytes");
  }
  switch (outcome.stop) {
    case InflateStop::Ended: break;
    case InflateStop::CutShort: return ConvertError::invalid("gzip input is truncated");
    case InflateStop::OutOfMemory: return ConvertError::limit("gzip input could not be decompressed: out of memory");
    default:
      return ConvertError::invalid("gzip input is corrupt" + (outcome.message.empty() ? "" : ": " + outcome.message));
  }
  return std::optional<Inflated>(Inflated{std::move(*name), std::move(inner)});
}

// Whether detection places the inflated data, asked of the bytes in memory: data of no
// format stays refused without being written out first.
Result<FormatTag> detect_inflated(const Inflated& inflated) {
  const Path name = join_path(join_path(system_temp_dir(), kInflatedFolder), inflated.name);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(inflated.data.data());
  return detect_format_bytes(name, std::span<const std::uint8_t>(bytes, inflated.data.size()));
}

// The refusal of gzip data whose decompressed content detection does not place: the plain
// file's refusal, for the file given (decompressing it would not help: what it holds is of
// no format read), or what else refused the content (an empty inner file, a DTD).
ConvertError inflated_refusal(const Path& input_path, const ConvertError& inner) {
  if (inner.kind == ErrorKind::Unsupported && inner.message.starts_with("cannot determine format for ")) {
    return undetermined_format_error(input_path);
  }
  return inner;
}

Result<Decompressed> write_inflated(const Inflated& inflated) {
  const std::string& inner = inflated.data;
  LQ_ASSIGN_OR_RETURN(PrivateTempDir dir, PrivateTempDir::create(system_temp_dir()));
  Decompressed out{std::make_unique<PrivateTempDir>(std::move(dir)), Path()};
  out.path = join_path(out.dir->path(), inflated.name);
  const int fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ConvertError::io("cannot create the decompressed input", errno);
  std::size_t written = 0;
  while (written < inner.size()) {
    const ssize_t n = ::write(fd, inner.data() + written, inner.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      return ConvertError::io("cannot write the decompressed input", err);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return ConvertError::io("cannot write the decompressed input", errno);
  return out;
}

// The generic view a vocabulary reader's file falls back to when the reader refuses it for
// its shape.
struct GenericView {
  FormatTag tag;
  std::string_view vocabulary;
  std::string_view syntax;
};

std::optional<GenericView> generic_view_of(FormatTag tag) {
  switch (tag) {
    case kTagCompose: return GenericView{kTagYaml, "Docker Compose", "YAML"};
    case kTagJsonschema: return GenericView{kTagJson, "JSON Schema", "JSON"};
    case kTagJunit: return GenericView{kTagXml, "JUnit report", "XML"};
    case kTagAvro: return GenericView{kTagJson, "Avro schema", "JSON"};
    default: return std::nullopt;
  }
}

// Removes every file a failed generic attempt left in the (formerly empty) output directory.
void remove_tree_pages(const Path& output_directory) {
  DIR* dir = ::opendir(output_directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with("page-") && name.ends_with(".svg")) {
      ::unlink(join_path(output_directory, std::string(name)).c_str());
    }
  }
  ::closedir(dir);
}

// An allocation that fails inside a converter ends the conversion as a limit, not as a fault:
// the input asked for more memory than the process may have.
Result<Warnings> dispatch_within_memory(FormatTag tag, const Path& source_path, const ConvertOptions& options,
                                        DirectoryPageSink& sink, bool& out_of_memory) {
  try {
    return dispatch_converter(tag, source_path, options, sink);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (const std::length_error&) {
    out_of_memory = true;  // a list or text asked to grow past what any allocation can hold
  }
  return ConvertError::limit("memory ran out during the " + std::string(format_display_name(tag)) + " conversion");
}

// The layout's page limit in the words of the conversion it ended: the format converted and
// the option that raises the limit.
ConvertError named_page_limit(ConvertError error, FormatTag tag, const ConvertOptions& options) {
  if (!is_layout_page_limit(error)) return error;
  return ConvertError::limit("the " + std::string(format_display_name(tag)) +
                             " conversion needs more pages than max_pages allows (" +
                             std::to_string(options.max_pages) + ")");
}

bool is_gzip_refusal(const ConvertError& error) {
  return error.kind == ErrorKind::Unsupported && error.message.starts_with("compressed input is not supported: ");
}

Result<ConversionReport> run_driver(const Path& input_path, const Path& output_directory, const ConvertOptions& options,
                                    const std::optional<PreviewBudgets>& preview) {
  const timespec start = monotonic_now();
  // The input is opened once and its status read from the descriptor, so the checks concern
  // the file actually opened (symbolic links are followed: a link to a regular file is
  // accepted). The open never blocks, so a FIFO is refused instead of hanging the call.
  // A small regular file is read whole on that open, and detection and the reader take
  // those bytes instead of opening the file again.
  struct stat st;
  std::optional<std::vector<std::uint8_t>> whole;
  {
    LQ_ASSIGN_OR_RETURN(int fd, open_input_fd(input_path));
    int rc = ::fstat(fd, &st);
    int err = errno;
    if (rc == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= std::min(kDetectReadWholeBytes, options.max_input_bytes)) {
      Result<std::vector<std::uint8_t>> read = read_fd_bounded(fd, kDetectReadWholeBytes, "input");
      if (read.ok()) whole = std::move(read).value();
    }
    ::close(fd);
    if (rc != 0) return ConvertError::from_errno(err);
  }
  if (!S_ISREG(st.st_mode)) return ConvertError::invalid(path_to_text(input_path) + " is not a regular file");
  const std::uint64_t input_bytes = static_cast<std::uint64_t>(st.st_size);
  if (input_bytes > options.max_input_bytes) {
    return ConvertError::limit("input is " + std::to_string(input_bytes) + " bytes; maximum is " +
                               std::to_string(options.max_input_bytes) + " bytes");
  }
  if (options.jobs == 0) return ConvertError::invalid("jobs must be at least 1");

  LQ_TRY(create_directories(output_directory));
  LQ_TRY(require_empty_dir(output_directory));

  std::optional<SharedInputBytes> shared;
  if (whole) shared.emplace(input_path, *whole);

  // gzip data of no format detection knows by itself is decompressed and the inner data
  // detected under its own name; data of no format read keeps the refusal.
  Result<FormatTag> detected = detect_format(input_path);
  std::optional<Decompressed> decompressed;
  if (!detected.ok() && is_gzip_refusal(detected.error())) {
    LQ_ASSIGN_OR_RETURN(const std::optional<Inflated> inflated, inflate_gzip_input(input_path, options));
    if (inflated) {
      Result<FormatTag> in_memory = detect_inflated(*inflated);
      if (!in_memory.ok()) return inflated_refusal(input_path, in_memory.error());
      LQ_ASSIGN_OR_RETURN(decompressed, write_inflated(*inflated));
      Result<FormatTag> inner = detect_format(decompressed->path);
      if (inner.ok()) {
        detected = std::move(inner);
      } else {
        decompressed.reset();
      }
    }
  }
  LQ_ASSIGN_OR_RETURN(FormatTag tag, std::move(detected));  // may become a generic view
  const Path& source_path = decompressed ? decompressed->path : input_path;

  Warnings warnings;
  std::vector<PageSummary> pages;
  // One conversion into the output directory; a refusal that wrote no page leaves the
  // directory as it was, so a generic view may be tried after it.
  const auto attempt = [&](FormatTag attempt_tag, bool& wrote_pages) -> Status {
    DirectoryPageSink sink(output_directory, options);
    if (preview) sink.stop_at_preview_caps(*preview);
    bool out_of_memory = false;
    Result<Warnings> converted = dispatch_within_memory(attempt_tag, source_path, options, sink, out_of_memory);
    // A page that failed in the sink's writer failed before anything the converter did after
    // handing it over, so its error is the conversion's.
    if (Status written = sink.finish(); !written.ok()) converted = std::move(written).error();
    wrote_pages = !sink.pages().empty();
    if (!converted.ok()) {
      if (converted.error().kind == ErrorKind::LimitExceeded && (out_of_memory || sink.budget_exhausted())) {
        remove_written_pages(output_directory, sink.pages());
      }
      return named_page_limit(std::move(converted).error(), attempt_tag, options);
    }
    warnings = std::move(converted).value();
    LQ_ASSIGN_OR_RETURN(pages, ensure_pages(std::move(sink)));
    return ok_status();
  };
  bool wrote_pages = false;
  if (Status done = attempt(tag, wrote_pages); !done.ok()) {
    // A vocabulary reader that refuses a file for its shape (not its syntax) hands it to the
    // generic view of its syntax; when that refuses it too, the first refusal stands.
    const std::optional<GenericView> generic = generic_view_of(tag);
    if (!generic || wrote_pages || done.error().kind != ErrorKind::InvalidInput) return std::move(done).error();
    bool generic_pages = false;
    if (!attempt(generic->tag, generic_pages).ok()) {
      if (generic_pages) remove_tree_pages(output_directory);
      return std::move(done).error();
    }
    const bool vowel = generic->vocabulary.find_first_of("AEIOU") == 0;
    warnings.insert(warnings.begin(), std::string(vowel ? "not an " : "not a ") + std::string(generic->vocabulary) +
                                          " file; shown as " + std::string(generic->syntax));
    tag = generic->tag;
  }
  if (decompressed) warnings.insert(warnings.begin(), std::string(kDecompressedNotice));

  ConversionReport report;
  for (const auto& p : pages) report.largest_page_ir_bytes = std::max(report.largest_page_ir_bytes, p.estimated_ir_bytes);
  report.source = path_to_text(input_path);
  report.output_directory = path_to_text(output_directory);
  report.source_format = tag;
  report.input_bytes = input_bytes;
  report.page_count = pages.size();
  report.pages = std::move(pages);
  report.warnings = std::move(warnings);
  cap_warnings(report.warnings, kMaxConversionWarnings);
  report.elapsed_ms = elapsed_ms_since(start);
  LQ_TRY(write_conversion_json(report, output_directory));
  return report;
}

}  // namespace

Result<ConversionReport> convert_document(Path input_path, Path output_directory, const ConvertOptions& options) {
  return run_driver(input_path, output_directory, options, std::nullopt);
}

Result<ConversionReport> preview_document(const Path& input_path, const Path& output_directory,
                                          const ConvertOptions& options, const PreviewBudgets& caps) {
  return run_driver(input_path, output_directory, options, caps);
}

Result<FormatTag> detect_conversion_format(const Path& input_path, const ConvertOptions& options) {
  Result<FormatTag> detected = detect_format(input_path);
  if (detected.ok() || !is_gzip_refusal(detected.error())) return detected;
  LQ_ASSIGN_OR_RETURN(const std::optional<Inflated> inflated, inflate_gzip_input(input_path, options));
  if (!inflated) return detected;
  Result<FormatTag> inner = detect_inflated(*inflated);
  if (!inner.ok()) return inflated_refusal(input_path, inner.error());
  return inner;
}

}  // namespace lq
