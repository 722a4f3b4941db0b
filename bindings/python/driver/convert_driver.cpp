#include "driver/convert_driver.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/read_input.hpp"
#include "core/out_buffer.hpp"
#include "core/temp_file.hpp"
#include "core/warning_cap.hpp"
#include "detect/detect.hpp"
#include "driver/dispatch_table.hpp"
#include "driver/report_json.hpp"

namespace lq {
namespace {

constexpr std::size_t kReportBufferBytes = 8192;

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

Result<ConversionReport> run_driver(const Path& input_path, const Path& output_directory,
                                    const ConvertOptions& options) {
  const timespec start = monotonic_now();
  // The input is opened once and its status read from the descriptor, so the checks concern
  // the file actually opened (symbolic links are followed: a link to a regular file is
  // accepted). The open never blocks, so a FIFO is refused instead of hanging the call.
  struct stat st;
  {
    LQ_ASSIGN_OR_RETURN(int fd, open_input_fd(input_path));
    int rc = ::fstat(fd, &st);
    int err = errno;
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

  LQ_ASSIGN_OR_RETURN(FormatTag tag, detect_format(input_path));

  Warnings warnings;
  std::vector<PageSummary> pages;
  {
    DirectoryPageSink sink(output_directory, options);
    Result<Warnings> converted = dispatch_converter(tag, input_path, options, sink);
    // A page that failed in the sink's writer failed before anything the converter did after
    // handing it over, so its error is the conversion's.
    if (Status written = sink.finish(); !written.ok()) converted = std::move(written).error();
    if (!converted.ok()) {
      if (converted.error().kind == ErrorKind::LimitExceeded && sink.budget_exhausted()) {
        remove_written_pages(output_directory, sink.pages());
      }
      return std::move(converted).error();
    }
    warnings = std::move(converted).value();
    LQ_ASSIGN_OR_RETURN(pages, ensure_pages(std::move(sink)));
  }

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
  return run_driver(input_path, output_directory, options);
}

Result<ConversionReport> preview_document(const Path& input_path, const Path& output_directory,
                                          const ConvertOptions& options) {
  return run_driver(input_path, output_directory, options);
}

}  // namespace lq
