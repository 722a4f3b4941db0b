// The Access database header summary: the first 4096 bytes of an ACE, Jet or MSISAM file
// tell the engine, the page size it implies and whether a version marker stands early in the
// file. No database object is opened.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "blocks_html/document_blocks.hpp"
#include "core/temp_file.hpp"
#include "sniff/sniff_text.hpp"
#include "summaries/internal.hpp"
#include "summaries/summaries.hpp"

namespace lq {
namespace {

// 2 GiB, an upper bound that holds even when the caller's options allow more.
constexpr std::uint64_t kMaxAccessBytes = 2147483648ULL;
constexpr std::size_t kHeadBytes = 4096;

struct Engine {
  std::string_view marker, name, page_size;
};
// Table order is search priority, and convert_access takes the last entry as its starting value by
// index. The markers are repeated in sniff_access, so a change to one list must be made in the
// other too.
constexpr Engine kEngines[] = {
    {"Standard ACE DB", "ACE / ACCDB", "4096 bytes (ACE default)"},
    {"Standard Jet DB", "Jet / MDB", "2048 or 4096 bytes (Jet generation dependent)"},
    {"MSISAM Database", "MSISAM", "engine-defined"},
};

// Returns exactly `count` bytes or an error, never a partial buffer. The descriptor is closed on
// every path after a successful open.
Result<std::vector<std::uint8_t>> read_head_exactly(const char* path, std::size_t count) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path names a FIFO.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ConvertError::from_errno(errno);
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  // read may deliver fewer bytes than asked for, so each pass continues at `got`; a call
  // interrupted by a signal is simply repeated.
  while (got < count) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return ConvertError::from_errno(err);
    }
    // End of file before `count` bytes, for instance when the file shrank after its size was
    // taken; the check after the loop turns this into an error.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got < count) return ConvertError::io("failed to fill whole buffer");
  return bytes;
}

}  // namespace

// At least 15 bytes, the page signature 00 01 00 00 first, and one of the three engine
// markers anywhere in the head.
bool sniff_access(std::span<const std::uint8_t> head) {
  // Each marker is 15 characters long, so a shorter head cannot hold one. The test also keeps the
  // four indexed reads below within bounds, an empty head included.
  if (head.size() < 15) return false;
  if (head[0] != 0x00 || head[1] != 0x01 || head[2] != 0x00 || head[3] != 0x00) return false;
  const std::string_view bytes = head_view(head);
  return contains(bytes, "Standard ACE DB") || contains(bytes, "Standard Jet DB") || contains(bytes, "MSISAM Database");
}

// Checks the size, reads the head, identifies the engine and renders one table of facts. The first
// step that fails returns its error; the warnings are returned only after rendering succeeds.
ConvertResult convert_access(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const std::uint64_t size,
      summaries::checked_file_size(input_path, std::min(options.max_input_bytes, kMaxAccessBytes), "Access"));
  LQ_ASSIGN_OR_RETURN(CPath path, CPath::make(input_path));
  // A 900-byte file is read whole, while a 10000-byte file gives only its first 4096 bytes, so the
  // count never exceeds the measured size.
  LQ_ASSIGN_OR_RETURN(
      std::vector<std::uint8_t> head,
      read_head_exactly(path.c_str(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes))));
  if (!sniff_access(head)) return ConvertError::invalid("Access input has no recognized ACE/Jet database header");
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
  // Only a starting value: sniff_access has just accepted this head, so one of the same three
  // markers is present and the loop below replaces both engine and offset.
  const Engine* engine = &kEngines[2];
  std::size_t offset = 0;
  // The first table entry that occurs anywhere wins, not the earliest marker in the head: with Jet
  // at offset 4 and ACE at 200, the result is ACE at 200.
  for (const Engine& candidate : kEngines) {
    if (const std::size_t at = bytes.find(candidate.marker); at != std::string_view::npos) {
      engine = &candidate;
      offset = at;
      break;
    }
  }
  const bool version = bytes.find("AccessVersion") != std::string_view::npos;
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Microsoft Access database header", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "Only the ACE/Jet engine marker and bounded first-page metadata are inspected. Database pages and executable "
      "content are never expanded."}});
  // The marker offset is where the engine marker was found in the head.
  blocks.push_back(summaries::metric_table({{"Storage engine", std::string(engine->name)},
                                            {"Header marker offset", std::to_string(offset)},
                                            {"Page size", std::string(engine->page_size)},
                                            {"File bytes", std::to_string(size)},
                                            {"AccessVersion marker", version ? "present" : "not in bounded header"},
                                            {"Header bytes read", std::to_string(head.size())}}));
  const std::vector<std::string> warnings = {
      "Access tables, rows, columns, indexes, queries, forms, reports, relationships, attachments, and linked "
      "databases are not decoded",
      "VBA/data macros, OLE/ActiveX payloads, passwords, encryption, external paths, and database operations remain "
      "inert and are never bypassed or executed"};
  FormatNotice notice(sink, std::string("access"), std::string("Microsoft Access database header"),
                      LabelRule::WhenTitleEmpty,
                      std::string("ACE/Jet header metadata is rendered as bounded inert rows; database objects and "
                                  "executable content are not opened"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
