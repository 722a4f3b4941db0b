// The "3dm" format: its converter entry, a Rhino 3DM file shown by its OpenNURBS start
// marker and its file metadata. Only the first 64 KiB are read and only the marker is looked
// for; the model archive behind it is never decoded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/read_input.hpp"
#include "xml_vocab3/xml_vocab3.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"

namespace lq {
namespace {

// 2 GiB, the ceiling for the file's length. It does not bound memory, since at most kHeaderBytes
// are ever loaded.
constexpr std::uint64_t kInputCap = 2147483648ULL;
constexpr std::size_t kHeaderBytes = 65536;
// The trailing space belongs to the marker and makes it 24 bytes long; the table shows the text
// without it.
constexpr std::string_view kMarker = "3D Geometry File Format ";

// Closes the descriptor on every way out of the converter. A copy would close the same descriptor
// twice, so keep a single instance for each open file.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Returns exactly the wanted number of bytes or an error, never a shorter buffer. A want of 0
// gives an empty buffer without a read.
Result<std::vector<char>> read_exactly(int fd, std::size_t want) {
  std::vector<char> out(want);
  std::size_t have = 0;
  while (have < want) {
    // A read may deliver less than asked. If 4096 of 65536 bytes arrive, the next call asks for
    // 61440 and stores them from offset 4096.
    const ssize_t n = ::read(fd, out.data() + have, want - have);
    if (n < 0) {
      // A signal interrupted the call before any data came, so the same request is simply
      // repeated.
      if (errno == EINTR) continue;
      return ConvertError::from_errno(errno);
    }
    // The end came before the wanted length, for example because the file shrank after its size
    // was taken. Without this return the loop would never finish.
    if (n == 0) return ConvertError::io("failed to fill whole buffer");
    have += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

ConvertResult convert_3dm(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const int fd, open_input_fd(input_path));
  // Stands directly after the open so that each return below, errors included, releases the
  // descriptor.
  const FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ConvertError::from_errno(errno);
  const auto length = static_cast<std::uint64_t>(st.st_size);
  // The caller's option can lower the built-in cap but not raise it. A file exactly as long as the
  // cap passes.
  const std::uint64_t cap = std::min(options.max_input_bytes, kInputCap);
  if (length > cap) return ConvertError::limit("3DM input exceeds maximum bytes (" + std::to_string(cap) + ")");
  // Asking for no more than the file holds keeps a short file from failing in read_exactly(): 1000
  // bytes are read as 1000, larger files stop at 65536.
  const auto header_length = static_cast<std::size_t>(std::min<std::uint64_t>(length, kHeaderBytes));
  LQ_ASSIGN_OR_RETURN(const std::vector<char> header, read_exactly(fd, header_length));
  // The lowest offset whose 24 bytes are the marker; a marker must end within the header.
  const std::size_t offset = std::string_view(header.data(), header.size()).find(kMarker);
  // An empty file ends up here as well, since its empty header cannot hold the marker.
  if (offset == std::string_view::npos) {
    return ConvertError::invalid("3DM start marker was not found in the bounded header");
  }
  Table table;
  table.header = {"Metric", "Value"};
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  // The offset counts from the start of the file: 0 when the marker comes first, at most 65512
  // (65536 - 24).
  table.rows = {{"Start marker", "3D Geometry File Format"},
                {"Marker offset", std::to_string(offset)},
                {"File bytes", std::to_string(length)},
                {"Header bytes read", std::to_string(header_length)}};
  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Rhino 3DM header", 1}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "Only the stable OpenNURBS start marker and bounded file metadata are inspected. The binary model archive is "
      "never expanded or executed."}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  pages.notices = {
      "3DM OpenNURBS chunks, NURBS curves/surfaces, meshes, layers, materials, annotations, thumbnails, and plug-in "
      "data are not decoded",
      "Textures, external references, scripts, plug-in execution, and file-path resources remain inert and are never "
      "opened"};
  // Has no build function because no XML tree is parsed; the finished pages go straight to
  // render_summary(), with this record supplying the format's labels.
  static constexpr xml_kit::XmlSummaryReader kStamp{
      .format_id = "3dm",
      .kind_label = "Rhino 3DM header",
      .description =
          "OpenNURBS 3DM marker and file metadata are rendered as bounded inert rows; model chunks and "
          "external resources are not decoded",
      .input_label = "3DM input",
      .xml_label = "3DM",
      .input_cap = kInputCap,
      .limits = {},
  };
  return xml_kit::render_summary(kStamp, std::move(pages), options, sink);
}

}  // namespace lq
