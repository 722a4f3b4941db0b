// The "fb2" format: FictionBook 2 e-books, as a ".fb2" file or a ".fb2.zip" archive holding
// one. Three passes over the document: the Base64 resources (embedded when they are valid
// PNG or JPEG images, under per-image and cumulative budgets), the title and author of the
// description, and the main body. Notes bodies, styling and links are not drawn.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "core/temp_file.hpp"
#include "markup/fb2.hpp"
#include "markup/markup.hpp"
#include "markup/xml_text.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_reader.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

constexpr std::uint64_t kMaxFb2Bytes = 134217728;
// The limit is written out as 10,000 in the error text of read_fb2_zip_document, so both change
// together.
constexpr std::uint64_t kMaxFb2ZipEntries = 10000;
constexpr std::size_t kMaxFb2EntryName = 4096;
constexpr std::size_t kMaxFb2Depth = 256;
constexpr std::size_t kMaxFb2BinaryId = 4096;
// Applies to one binary as it is gathered, white space included, so memory stays bounded before
// the end tag is seen. The smaller limit below applies once the white space is gone.
constexpr std::size_t kMaxFb2BinaryText = 33554432;
constexpr std::size_t kMaxFb2Base64 = 16777216;
// Still needed beside the Base64 limit: 16777216 characters can decode to 12582912 bytes, which is
// more than this.
constexpr std::size_t kMaxFb2ImageBytes = 8388608;
constexpr std::uint64_t kMaxFb2ImagePixels = 40000000;
constexpr std::uint64_t kMaxFb2TotalPixels = 100000000;
constexpr std::uint64_t kMaxFb2TotalBytes = 33554432;
// Base64 makes 33554432 bytes into about 44.7 million characters, below this limit, so it comes
// into play when JPEG data kept for the page is larger than the file data counted in the byte
// total.
constexpr std::uint64_t kMaxFb2TotalUri = 50331648;
constexpr std::uint64_t kMaxFb2Images = 10000;
constexpr std::uint64_t kMaxFb2Text = 67108864;

// Unsigned addition wraps round, and a wrapped sum is smaller than either operand. Returning the
// largest value instead makes the limit tests that follow fail as they should.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// Refuses names longer than 4096 bytes, absolute names, names with a backslash and names with a
// ".." component. The whole component must match: "a/../b" is refused, "a..b" is not.
bool unsafe_entry_name(std::string_view name) {
  if (name.size() >= kMaxFb2EntryName + 1 || name.starts_with('/') || name.find('\\') != std::string_view::npos) {
    return true;
  }
  // Running up to and including the size lets the last component be tested. After it, start is one
  // past the size and the loop ends.
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    if (name.substr(start, slash - start) == "..") return true;
    start = slash + 1;
  }
  return false;
}

// The events of one pass under the option's budget (the end of the document included).
class Fb2Events {
 public:
  Fb2Events(std::string_view text, std::uint64_t limit, std::string_view what, bool trim)
      : reader_(text, xml::XmlReaderOptions{false, true, trim}), limit_(limit), what_(what) {}
  Result<XmlEvent> next() {
    // Tested before counting, so exactly limit_ events are handed out, and a document whose end
    // would be one more fails.
    if (count_ >= limit_) {
      return ConvertError::limit("FictionBook " + std::string(what_) + " exceeds " + std::to_string(limit_) +
                                 " parser events");
    }
    ++count_;
    return reader_.next();
  }

 private:
  xml::XmlReader reader_;
  std::uint64_t limit_;
  // A view that is not copied; the callers pass string literals.
  std::string_view what_;
  std::uint64_t count_ = 0;
};

// The header pass does not raise this itself. It relies on the binary pass having read the same
// text first and refused a declaration.
ConvertError fb2_doctype_error() {
  return ConvertError::invalid("FictionBook document type declarations are not supported");
}
ConvertError fb2_nesting_error() {
  return ConvertError::limit("FictionBook XML nesting exceeds " + std::to_string(kMaxFb2Depth));
}

// A binary element being read. text holds the Base64 as gathered, and finish_binary decodes it at
// the end tag.
struct Fb2Binary {
  std::string id;
  std::string content_type;
  std::string text;
};

// What the images embedded so far have used. An image that is refused leaves these as they were.
struct Fb2Totals {
  std::uint64_t pixels = 0;
  std::uint64_t bytes = 0;
  std::uint64_t uri = 0;
  std::uint64_t images = 0;
};

// Takes one finished binary through its checks, size and encoding before anything that reads the
// picture, and stores it as a data URI. Each failure adds a warning and drops that one image; the
// book itself goes on.
void finish_binary(Fb2Binary binary, Fb2ImageMap& map, Fb2Totals& totals, std::vector<std::string>& warnings) {
  // Base64 in XML is often broken over lines. The white space goes before the size test and so
  // does not count towards it.
  std::erase_if(binary.text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
  if (binary.text.size() > kMaxFb2Base64) {
    add_warning_to_list(warnings, "FictionBook binary image exceeded the base64 size limit");
    return;
  }
  auto decoded = decode_base64_strict(binary.text);
  if (std::holds_alternative<Base64Fault>(decoded)) {
    add_warning_to_list(warnings, "malformed FictionBook binary resources were omitted");
    return;
  }
  // A reference into the decoded result: the JPEG step below replaces these bytes in place, and
  // the encoding at the end reads the replaced ones.
  std::string& bytes = std::get<std::string>(decoded);
  if (bytes.size() > kMaxFb2ImageBytes) {
    add_warning_to_list(warnings, "FictionBook binary image exceeded the per-image byte limit");
    return;
  }
  // Points into bytes and so holds only until the JPEG step assigns new content there.
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // The signature decides the type. The declared content type is only compared with it, and a
  // missing one is accepted.
  const std::optional<std::string_view> mime = sniff_image_mime(span);
  if (!mime || (*mime != "image/png" && *mime != "image/jpeg")) {
    add_warning_to_list(warnings,
                        "unsupported FictionBook binary resources were omitted; only PNG and JPEG are embedded");
    return;
  }
  if (!binary.content_type.empty() && !ascii_lower(binary.content_type).starts_with(*mime)) {
    add_warning_to_list(warnings, "FictionBook binary content type did not match its image signature");
    return;
  }
  auto size = probe_image_dimensions(bytes, *mime);
  if (!size) {
    add_warning_to_list(warnings, "invalid FictionBook PNG/JPEG image dimensions were omitted");
    return;
  }
  // Widened before the multiplication, so that large sides cannot overflow a narrower type.
  const std::uint64_t pixels = static_cast<std::uint64_t>(size->first) * size->second;
  // A side of zero is refused here too, under the same warning as too many pixels.
  if (size->first == 0 || size->second == 0 || pixels > kMaxFb2ImagePixels) {
    add_warning_to_list(warnings, "FictionBook binary image exceeded the per-image pixel limit");
    return;
  }
  // Taken before a JPEG is rewritten, so the byte total counts what the book holds and not what is
  // carried on.
  const std::uint64_t file_bytes = bytes.size();
  // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it decodes
  // in full, what decoded encoded again otherwise; its orientation turns it.
  std::uint16_t orientation = 1;
  if (*mime == "image/jpeg") {
    Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(span, "FictionBook image " + binary.id, kMaxFb2ImagePixels);
    if (!kept.ok()) {
      add_warning_to_list(warnings, "invalid FictionBook PNG/JPEG image dimensions were omitted");
      return;
    }
    if (kept->notice) add_warning_to_list(warnings, *kept->notice);
    bytes.assign(kept->bytes.begin(), kept->bytes.end());
    // The probed size gives way to the shown one, which belongs to the bytes now kept. The pixel
    // count above stays that of the source.
    size = std::pair(jpeg::shown_width(*kept), jpeg::shown_height(*kept));
    orientation = kept->orientation;
  }
  // The exact length of the URI built below, known before it is allocated: 5 for "data:", the
  // type, 8 for ";base64,", and 4 characters for every 3 bytes begun. A PNG of 10 bytes gives 5 +
  // 9 + 8 + 16 = 38.
  const std::uint64_t uri_bytes = 5 + mime->size() + 8 + (bytes.size() + 2) / 3 * 4;
  // All four totals are tested before any is changed. An image that does not fit is left out, and
  // a smaller one after it may still be taken.
  if (saturating_add(totals.pixels, pixels) > kMaxFb2TotalPixels ||
      saturating_add(totals.bytes, file_bytes) > kMaxFb2TotalBytes ||
      saturating_add(totals.uri, uri_bytes) > kMaxFb2TotalUri || totals.images >= kMaxFb2Images) {
    add_warning_to_list(warnings, "FictionBook images exceeded cumulative resource limits");
    return;
  }
  std::string uri = "data:" + std::string(*mime) + ";base64,";
  png::append_picture_base64(uri, bytes);
  // A repeated id replaces the earlier image, so the last one wins, though both have been added to
  // the totals.
  map[binary.id] = Fb2EmbeddedImage{std::move(uri), size->first, size->second, orientation};
  totals.pixels = saturating_add(totals.pixels, pixels);
  totals.bytes = saturating_add(totals.bytes, file_bytes);
  totals.uri = saturating_add(totals.uri, uri_bytes);
  ++totals.images;
}

}  // namespace

// Returns the first attribute whose local name or full key matches, so "href" finds "l:href" and
// "xlink:href" alike. Attributes the iterator reports as faulty are passed over, not treated as an
// error.
std::optional<std::string> fb2_attribute(const xml::XmlTag& tag, std::string_view name) {
  xml::XmlAttrIter it = tag.attrs(false);
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) continue;
    if (item->attr.local_name() == name || item->attr.key == name) return utf8_lossy(item->attr.raw_value);
  }
  return std::nullopt;
}

// Finds the one .fb2 entry of the archive and returns its text as UTF-8. The byte cap is applied
// to the archive file, to the entry's stated size and to the bytes read from it.
Result<std::string> read_fb2_zip_document(const Path& input_path, const ConvertOptions& options) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxFb2Bytes);
  LQ_ASSIGN_OR_RETURN(CPath c_path, CPath::make(input_path));
  struct stat st {};
  // Asking for the size first refuses an oversized archive before it is opened.
  if (::stat(c_path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  if (static_cast<std::uint64_t>(st.st_size) > cap) {
    return ConvertError::limit("FictionBook ZIP input exceeds maximum bytes (" + std::to_string(cap) + ")");
  }
  Result<ZipArchive> opened = open_zip_archive_file(input_path, kMaxFb2ZipEntries);
  if (!opened.ok()) {
    ConvertError error = std::move(opened).error();
    if (error.kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("FictionBook ZIP archive contains more than 10,000 entries");
    }
    // A system error keeps its kind and error number; other failures are reported as an invalid
    // archive.
    if (error.kind == ErrorKind::Io && error.os_errno != 0) return error;
    return ConvertError::invalid("invalid FictionBook ZIP archive: " + error.message);
  }
  const ZipArchive& archive = *opened;
  if (archive.entry_count() == 0) return ConvertError::invalid("FictionBook ZIP contains no .fb2 document");
  std::optional<std::size_t> document;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    // Each entry is opened, not just the document, so a damaged entry elsewhere in the archive
    // fails the conversion.
    if (Result<std::uint64_t> opened_entry = archive.open_entry(i); !opened_entry.ok()) {
      return std::move(opened_entry).error();
    }
    const std::string& name = archive.entry(i).name;
    if (unsafe_entry_name(name)) return ConvertError::invalid("FictionBook ZIP contains an unsafe entry name");
    // Folders are passed over only after their names have been checked.
    if (name.empty() || name.ends_with('/')) continue;
    if (!ascii_lower(name).ends_with(".fb2")) continue;
    // With two .fb2 entries there is no rule for choosing one, so the archive is refused.
    if (document) return ConvertError::invalid("FictionBook ZIP must contain exactly one FB2 document");
    document = i;
  }
  if (!document) return ConvertError::invalid("FictionBook ZIP contains no .fb2 document");
  const std::string limit_message = "FictionBook ZIP document exceeds maximum bytes (" + std::to_string(cap) + ")";
  if (archive.entry(*document).uncompressed_size > cap) return ConvertError::limit(limit_message);
  // The cap is passed again because the size tested above is only what the archive states.
  Result<std::vector<std::uint8_t>> read = archive.read_entry(*document, cap);
  if (!read.ok()) {
    ConvertError error = std::move(read).error();
    if (error.kind == ErrorKind::LimitExceeded) return ConvertError::limit(limit_message);
    return error;
  }
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> decoded, xml::xml_document_as_utf8(input_text(*read)));
  std::string text = decoded ? std::move(*decoded) : std::string(input_text(*read));
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("FictionBook ZIP document is not UTF-8: " + *fault);
  }
  return text;
}

// The first pass. It gathers the text of each binary element and hands it to finish_binary at the
// end tag; all other text is passed over.
Result<Fb2Binaries> collect_fb2_binaries(std::string_view text, const ConvertOptions& options) {
  Fb2Events events(text, options.max_xml_events, "XML", false);
  Fb2Binaries out;
  Fb2Totals totals;
  std::optional<Fb2Binary> current;
  std::size_t depth = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    switch (event.kind) {
      case XmlEventKind::Eof: return out;
      case XmlEventKind::Start:
        // Counted before the test, so 256 levels are allowed and the 257th fails.
        if (++depth > kMaxFb2Depth) return fb2_nesting_error();
        if (event.tag.local_name() == "binary") {
          std::optional<std::string> id = fb2_attribute(event.tag, "id");
          // Unlike a bad picture, a bad id ends the conversion: the id is the only key by which
          // the body can refer to the binary.
          if (!id || id->empty() || id->size() > kMaxFb2BinaryId) {
            return ConvertError::invalid("FictionBook binary id is missing or overlong");
          }
          current = Fb2Binary{std::move(*id), fb2_attribute(event.tag, "content-type").value_or(""), {}};
        }
        break;
      case XmlEventKind::End:
        if (depth > 0) --depth;
        if (event.tag.local_name() == "binary" && current) {
          finish_binary(std::move(*current), out.images, totals, out.warnings);
          current.reset();
        }
        break;
      case XmlEventKind::Empty:
        if (event.tag.local_name() == "binary")
          add_warning_to_list(out.warnings, "empty FictionBook binary resources were omitted");
        break;
      case XmlEventKind::Text:
      case XmlEventKind::CData: {
        if (!current) break;
        // The raw text is enough, since Base64 uses no character that XML needs to escape.
        const std::string_view piece = event.kind == XmlEventKind::Text ? event.raw : event.content;
        // Tested before appending, so the gathered text does not grow past the limit first.
        if (current->text.size() + piece.size() > kMaxFb2BinaryText) {
          return ConvertError::limit("FictionBook binary data exceeds " + std::to_string(kMaxFb2BinaryText) + " bytes");
        }
        current->text.append(utf8_lossy(piece));
        break;
      }
      case XmlEventKind::DocType: return fb2_doctype_error();
      default: break;
    }
  }
}

namespace {

struct Fb2Header {
  std::string title;
  std::string author;
};

// The second pass, which stops at the first body start tag and so reads only what stands before
// it. The mode says which field the text belongs to; text outside the known elements is not even
// decoded.
Result<Fb2Header> read_fb2_header(std::string_view text, const ConvertOptions& options) {
  Fb2Events events(text, options.max_xml_events, "metadata", true);
  Fb2Header header;
  enum class Mode { None, Title, Author } mode = Mode::None;
  auto take = [&](std::string_view piece) {
    if (mode == Mode::Title) {
      header.title.append(piece);
    } else if (mode == Mode::Author) {
      // The space keeps the parts of a name apart: first name "Ann" and last name "Lee" give "Ann
      // Lee".
      if (!header.author.empty()) header.author.push_back(' ');
      header.author.append(piece);
    }
  };
  for (bool going = true; going;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    switch (event.kind) {
      case XmlEventKind::Eof: going = false; break;
      case XmlEventKind::Start: {
        const std::string_view local = event.tag.local_name();
        if (local == "body") {
          going = false;
        } else if (local == "book-title") {
          mode = Mode::Title;
        } else if (local == "first-name" || local == "middle-name" || local == "last-name") {
          mode = Mode::Author;
        }
        break;
      }
      case XmlEventKind::End: {
        const std::string_view local = event.tag.local_name();
        if (local == "book-title" || local == "first-name" || local == "middle-name" || local == "last-name") {
          mode = Mode::None;
        }
        break;
      }
      case XmlEventKind::Text: {
        if (mode == Mode::None) break;
        LQ_ASSIGN_OR_RETURN(const std::string piece,
                            xml_event_text(event.raw, "invalid FictionBook text: ", "invalid FictionBook text: "));
        take(piece);
        break;
      }
      case XmlEventKind::CData:
        if (mode != Mode::None) take(utf8_lossy(event.content));
        break;
      case XmlEventKind::Reference: {
        if (mode == Mode::None) break;
        LQ_ASSIGN_OR_RETURN(const std::string piece,
                            xml_reference_text(event.content, "invalid FictionBook reference: "));
        take(piece);
        break;
      }
      default: break;
    }
  }
  // Done once after all pieces are joined, so white space at the seams is collapsed as well.
  header.title = collapse_whitespace(header.title);
  header.author = collapse_whitespace(header.author);
  return header;
}

struct Fb2Table {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool in_cell = false;
};

// The first row becomes the header whether its cells are th or td. With no rows the result is one
// empty header column.
DocumentBlock build_fb2_table(Fb2Table table) {
  Table out;
  if (!table.rows.empty()) out.header = std::move(table.rows.front());
  std::size_t cols = std::max<std::size_t>(out.header.size(), 1);
  for (std::size_t r = 1; r < table.rows.size(); ++r) {
    // The widest row sets the width and shorter rows get empty cells: a header of 2 over a row of
    // 4 makes the header 4 wide.
    cols = std::max(cols, table.rows[r].size());
    out.rows.push_back(std::move(table.rows[r]));
  }
  out.header.resize(cols);
  for (auto& row : out.rows) row.resize(cols);
  out.alignments.assign(cols, ColumnAlignment::Left);
  return DocumentBlock{DocumentBlock::Table{std::move(out), true}};
}

// The third pass. It draws the main body: append() sends text to the open title, cell or
// paragraph, and end tags turn these into blocks in out_. Everything outside the main body is
// ignored or skipped.
class Fb2BodyWalk {
 public:
  explicit Fb2BodyWalk(const Fb2ImageMap& images) : images_(images) {}

  Result<MarkdownBlocks> run(std::string_view text, const ConvertOptions& options) {
    Fb2Events events(text, options.max_xml_events, "body", false);
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
      switch (event.kind) {
        // The flush keeps the text of a paragraph that is still open when the input ends.
        case XmlEventKind::Eof: LQ_TRY(flush_paragraph()); return std::move(out_);
        case XmlEventKind::Start:
          // Raised before start(), so a body records its own depth, and lowered before end(),
          // which therefore compares with one added.
          if (++depth_ > kMaxFb2Depth) return fb2_nesting_error();
          LQ_TRY(start(event.tag));
          break;
        case XmlEventKind::End:
          if (depth_ > 0) --depth_;
          LQ_TRY(end(event.tag.local_name()));
          break;
        case XmlEventKind::Empty:
          // An empty tag has no end to match, so it leaves skip_ and depth_ alone.
          if (skip_ == 0 && in_main_) LQ_TRY(empty(event.tag));
          break;
        case XmlEventKind::Text: {
          if (skip_ > 0 || !in_main_) break;
          LQ_ASSIGN_OR_RETURN(const std::string piece,
                              xml_event_text(event.raw, "invalid FictionBook text: ", "invalid FictionBook text: "));
          append(piece);
          break;
        }
        case XmlEventKind::CData:
          if (skip_ == 0 && in_main_) append(utf8_lossy(event.content));
          break;
        case XmlEventKind::Reference: {
          if (skip_ > 0 || !in_main_) break;
          LQ_ASSIGN_OR_RETURN(const std::string piece,
                              xml_reference_text(event.content, "invalid FictionBook reference: "));
          append(piece);
          break;
        }
        case XmlEventKind::DocType: return fb2_doctype_error();
        default: break;
      }
    }
  }

 private:
  bool in_cell() const { return table_ && table_->in_cell; }

  Status start(const xml::XmlTag& tag) {
    // Inside a skipped body only the nesting is counted, so that its own end tag can be told from
    // those of its children.
    if (skip_ > 0) {
      ++skip_;
      return {};
    }
    const std::string_view local = tag.local_name();
    if (local == "body") {
      // The main body is the first body, and it has no name attribute; notes bodies usually have
      // one. Later bodies are skipped even when unnamed.
      if (!main_seen_ && !fb2_attribute(tag, "name")) {
        main_seen_ = true;
        in_main_ = true;
        body_depth_ = depth_;
      } else {
        main_seen_ = true;
        // One stands for the body element itself. Its children add to the count and take it off
        // again, and its end tag brings it back to zero.
        skip_ = 1;
      }
      return {};
    }
    // Until the main body opens and after it closes, elements such as the description leave no
    // trace here.
    if (!in_main_) return {};
    if (local == "p" || local == "v" || local == "subtitle") {
      if (!paragraph_) paragraph_ = std::string();
    } else if (local == "title") {
      // Text gathered so far must become a block now, or it would appear after the heading.
      LQ_TRY(flush_paragraph());
      in_title_ = true;
    } else if (local == "section") {
      ++sections_;
    } else if (local == "table") {
      table_ = Fb2Table{};
    } else if (local == "th" || local == "td") {
      if (table_) {
        table_->cell.clear();
        table_->in_cell = true;
      }
    }
    return {};
  }

  Status end(std::string_view local) {
    if (skip_ > 0) {
      --skip_;
      return {};
    }
    if (!in_main_) return {};
    // The depth has already been lowered for this tag, so one is added to compare it with the
    // value stored at the start.
    if (local == "body" && depth_ + 1 == body_depth_) {
      in_main_ = false;
      return {};
    }
    if (local == "p" || local == "v" || local == "subtitle") {
      // In a title the paragraphs do not end anything, so several of them make one heading; in a
      // cell the text waits for the end of the cell.
      if (!in_title_ && !in_cell()) LQ_TRY(flush_paragraph());
    } else if (local == "title") {
      std::string text = collapse_whitespace(title_);
      if (!text.empty()) {
        // The level follows the open sections: a title directly in the body is level 1, one in a
        // section inside a section is level 2, and from the sixth section on it stays 6.
        const std::uint8_t level =
            static_cast<std::uint8_t>(sections_ == 0 ? 1 : std::min<std::uint64_t>(sections_, 6));
        out_.blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::move(text), level}});
      }
      title_.clear();
      in_title_ = false;
    } else if (local == "section") {
      if (sections_ > 0) --sections_;
    } else if (local == "table") {
      if (table_) {
        out_.blocks.push_back(build_fb2_table(std::move(*table_)));
        table_.reset();
      }
    } else if (local == "tr") {
      // A row without cells is dropped.
      if (table_ && !table_->row.empty()) {
        table_->rows.push_back(std::move(table_->row));
        table_->row.clear();
      }
    } else if (local == "th" || local == "td") {
      if (table_) {
        table_->row.push_back(collapse_whitespace(table_->cell));
        table_->in_cell = false;
      }
    }
    return {};
  }

  Status empty(const xml::XmlTag& tag) {
    const std::string_view local = tag.local_name();
    // An empty line only ends the paragraph; no blank block is added for it.
    if (local == "empty-line") return flush_paragraph();
    if (local == "br") {
      if (paragraph_) paragraph_->push_back('\n');
      return {};
    }
    if (local != "image") return {};
    std::optional<std::string> ref = fb2_attribute(tag, "href");
    if (!ref) ref = fb2_attribute(tag, "l:href");
    if (!ref) {
      add_warning_to_list(out_.warnings, "FictionBook image without xlink:href was omitted");
      return {};
    }
    return place_fb2_image(*ref);
  }

  Status place_fb2_image(std::string_view ref) {
    // A reference is written as a fragment, so "#cover.jpg" must lose its mark to match
    // "cover.jpg", the id under which the binary was stored.
    std::string_view key = trim_unicode_white_space(ref);
    while (key.starts_with('#')) key.remove_prefix(1);
    const auto found = images_.find(std::string(key));
    if (found == images_.end()) {
      add_warning_to_list(out_.warnings, "FictionBook image reference did not resolve to an embedded PNG/JPEG");
      if (in_cell()) table_->cell += "[Image omitted]";
      return {};
    }
    if (in_cell()) {
      // Cells hold plain text, so a picture in one is shown by a note in its place.
      table_->cell += "[Embedded image]";
      return {};
    }
    // The image closes the open paragraph; the rest of that paragraph's text goes on in a
    // new paragraph after the image.
    const bool reopen = paragraph_.has_value();
    // This empties paragraph_, so whether one was open has to be read before it.
    LQ_TRY(flush_paragraph());
    DocumentBlock::Image block{found->second.data_uri, "Embedded FictionBook image", found->second.width,
                               found->second.height};
    block.orientation = found->second.orientation;
    out_.blocks.push_back(DocumentBlock{std::move(block)});
    if (reopen) paragraph_ = std::string();
    return {};
  }

  // A title goes before a cell and a cell before a paragraph. Text outside all three, such as
  // white space between elements, is dropped.
  void append(std::string_view piece) {
    if (in_title_) {
      title_.append(piece);
    } else if (in_cell()) {
      table_->cell.append(piece);
    } else if (paragraph_) {
      paragraph_->append(piece);
    }
  }

  Status flush_paragraph() {
    if (!paragraph_) return {};
    // The budget counts the size add_text_block returns for paragraphs; headings and cells are not
    // added to it.
    const std::size_t size = add_text_block(out_.blocks, *paragraph_);
    paragraph_.reset();
    text_bytes_ = saturating_add(text_bytes_, size);
    if (text_bytes_ > kMaxFb2Text) {
      return ConvertError::limit("FictionBook rendered text exceeds " + std::to_string(kMaxFb2Text) + " bytes");
    }
    return {};
  }

  const Fb2ImageMap& images_;
  bool main_seen_ = false;
  bool in_main_ = false;
  // Depth of the main body element, by which its end tag is recognised.
  std::size_t body_depth_ = 0;
  // Open elements within a skipped body, the body included; zero when nothing is being skipped.
  std::uint64_t skip_ = 0;
  std::size_t depth_ = 0;
  std::uint64_t sections_ = 0;
  // Empty when no paragraph is open, which differs from an open one that has no text yet.
  std::optional<std::string> paragraph_;
  bool in_title_ = false;
  std::string title_;
  std::optional<Fb2Table> table_;
  std::uint64_t text_bytes_ = 0;
  MarkdownBlocks out_;
};

}  // namespace

Result<MarkdownBlocks> fb2_text_blocks(std::string_view text, const ConvertOptions& options) {
  // Must come first: the body walk looks its pictures up in this map and keeps a reference to it.
  // Each of the three passes has the full event limit to itself.
  LQ_ASSIGN_OR_RETURN(Fb2Binaries binaries, collect_fb2_binaries(text, options));
  LQ_ASSIGN_OR_RETURN(const Fb2Header header, read_fb2_header(text, options));
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks body, Fb2BodyWalk(binaries.images).run(text, options));
  MarkdownBlocks out;
  // Title and author go before the body, and either is left out when the description has none.
  if (!header.title.empty()) out.blocks.push_back(DocumentBlock{DocumentBlock::Heading{header.title, 1}});
  if (!header.author.empty()) out.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{"Author: " + header.author}});
  for (DocumentBlock& b : body.blocks) out.blocks.push_back(std::move(b));
  out.warnings = std::move(binaries.warnings);
  for (const std::string& w : body.warnings) add_warning_to_list(out.warnings, w);
  return out;
}

// A FictionBook root in either spelling, the root name with the version path, or the
// FictionBook 2.0 namespace name.
bool sniff_fb2(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  const std::string_view text = skip_bom_and_white_space(decoded);
  if (contains(text, "<FictionBook") || contains(text, "<fictionbook")) return true;
  if (contains(text, "FictionBook") && contains(text, "fictionbook/2.0")) return true;
  return contains(text, "http://www.gribuser.ru/xml/fictionbook/2.0");
}

ConvertResult convert_fb2(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::size_t slash = input_path.rfind('/');
  const std::string_view file_name =
      slash == Path::npos ? std::string_view(input_path) : std::string_view(input_path).substr(slash + 1);
  std::string text;
  // The file name alone decides that the input is an archive. It is checked as UTF-8 before it is
  // lowered; a name that is not valid is read as plain XML.
  if (is_valid_utf8(file_name) && ascii_lower(file_name).ends_with(".fb2.zip")) {
    LQ_ASSIGN_OR_RETURN(text, read_fb2_zip_document(input_path, options));
  } else {
    const std::uint64_t cap = std::min(options.max_input_bytes, kMaxFb2Bytes);
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                        read_input_bounded(input_path, cap, "FictionBook input"));
    // A book that declares an encoding of one byte a character (often windows-1251) is read
    // as its UTF-8 text.
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> decoded, xml::xml_document_as_utf8(input_text(bytes)));
    if (decoded) {
      text = std::move(*decoded);
    } else {
      text.assign(input_text(bytes));
    }
    // Tested after any conversion, so the message concerns text that is still not UTF-8. The
    // archive branch makes the same test itself.
    if (std::optional<std::string> fault = utf8_error_text(text)) {
      return ConvertError::invalid("FictionBook input is not UTF-8: " + *fault);
    }
  }
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks parsed, fb2_text_blocks(text, options));
  if (parsed.blocks.empty()) return ConvertError::invalid("FictionBook contains no renderable main-body content");
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, parsed.warnings);
  LQ_TRY(render_document_blocks(std::move(parsed.blocks), notice, options));
  return parsed.warnings;
}

}  // namespace lq
