// The "dicomdir" format: its content sniffer and its converter. A DICOMDIR becomes the pages
// of the image files its active IMAGE records reference, in the order of the record
// hierarchy, renumbered into one sequence. Referenced files are opened only inside the folder
// that holds the DICOMDIR: each File ID component is opened relative to its parent folder
// without following symbolic links, so no path can leave the file set between a check and
// the open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "imaging/dicom_convert.hpp"
#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicom_walk.hpp"
#include "imaging/dicomdir_offsets.hpp"
#include "imaging/imaging.hpp"
#include "imaging/internal.hpp"

namespace lq {

namespace {

using imaging::head_file_meta;

// This cap and the next are 128 MiB each (128 x 1024 x 1024). Both are lowered to
// options.max_input_bytes at the point of reading when that is smaller.
constexpr std::uint64_t kDicomdirInputCap = 134217728;
constexpr std::uint64_t kReferencedInputCap = 134217728;
// The offset scanner stops at the same count with a literal of its own, so a change here needs one
// there as well.
constexpr std::uint64_t kMaxRecords = 100000;
// Counts the image records reached by the walk in order_dicomdir_images. The error text there
// spells out 20000, so the two must change together.
constexpr std::uint64_t kMaxImageRecords = 20000;
constexpr std::string_view kLoopWarning =
    "DICOMDIR directory records link back to a record read before; the loop is not followed and the records read "
    "are kept";
// 512 MiB for the distinct referenced files of one conversion together, added up from their fstat
// sizes before their bytes are read. The error text repeats the number.
constexpr std::uint64_t kMaxReferencedBytes = 536870912;

// One item of the record sequence. offset is where its Item tag starts, counted from the start of
// the DICOMDIR file; next and lower are offsets of the same kind for the next sibling and the
// first child, with 0 for no link. file_id is filled just for active IMAGE records.
struct DirectoryRecord {
  std::string type;
  std::optional<std::vector<std::string>> file_id;
  std::uint32_t offset = 0, next = 0, lower = 0;
  bool active = false;
};

// Sole owner of a file descriptor, with -1 for none. It moves but does not copy, so a descriptor
// is closed once, and early returns need no cleanup of their own.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      // The descriptor held so far is closed before the new one is taken. resolve_dicomdir_file_id
      // relies on this to release each parent folder as it steps down.
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Besides keeping the length rules, this keeps path syntax out of openat: "..", "." and "/" hold
// characters outside the allowed set. "IM000001" passes with exactly 8 characters, while "IMG.DCM"
// fails on its point.
Status check_file_id(const std::vector<std::string>& components) {
  if (components.empty() || components.size() > 8)
    return ConvertError::invalid("DICOMDIR File ID must have one to eight path components");
  for (const std::string& c : components) {
    bool ok = !c.empty() && c.size() <= 8;
    for (char ch : c) ok = ok && ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == '_');
    if (!ok)
      return ConvertError::invalid(
          "DICOMDIR File ID component violates the PS3.10 character/length rules: a File ID has up to 8 components "
          "of up to 8 upper-case letters, digits or \"_\"");
  }
  return ok_status();
}

Result<std::vector<std::string>> read_referenced_file_id(const DicomObject& record, std::size_t r) {
  // Absence is tested first so that the error can name the record by its 1-based number, which the
  // error for an unreadable value does not carry.
  if (!record.has(0x0004, 0x1500))
    return ConvertError::invalid("DICOMDIR IMAGE record " + std::to_string(r) +
                                 " is missing Referenced File ID: " + dicom_missing_element_text(0x0004, 0x1500));
  Result<std::vector<std::string>> values = record.text_values(0x0004, 0x1500);
  if (!values.ok()) return ConvertError::invalid("invalid DICOMDIR File ID: " + values.error().message);
  LQ_TRY(check_file_id(*values));
  return std::move(values).value();
}

// An opened referenced file: its descriptor and identity (device and inode).
struct OpenedFile {
  Fd fd;
  std::pair<dev_t, ino_t> identity;
  std::uint64_t size = 0;
};

// The referenced file opened below the folder, nothing when it is missing or not a regular file.
Result<std::optional<OpenedFile>> resolve_dicomdir_file_id(int folder, const std::vector<std::string>& components) {
  // Checked again although the record reader did so, so that the descent below holds for whatever
  // components a caller passes.
  LQ_TRY(check_file_id(components));
  // The walk starts from a duplicate because current closes what it holds at each step, and the
  // caller's folder descriptor must stay open for the next record.
  Fd current(::dup(folder));
  if (current.get() < 0) return ConvertError::from_errno(errno);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    // Components before the last must be directories. The last is opened with O_NONBLOCK because
    // opening a FIFO that has no writer would otherwise block before fstat could tell that it is
    // not a regular file.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    Fd next(::openat(current.get(), components[i].c_str(), flags));
    if (next.get() < 0) {
      const int err = errno;
      // A path that does not exist, or that runs through something that is not a directory, counts
      // as a missing file. The caller skips it and adds it to its warning instead of failing the
      // whole DICOMDIR.
      if (err == ENOENT || (err == ENOTDIR && !last)) return std::optional<OpenedFile>();
      // With O_NOFOLLOW a symbolic link as the last component gives ELOOP. That ends the
      // conversion with an error, unlike a missing file.
      if (err == ELOOP) return ConvertError::invalid("DICOMDIR File ID resolves outside the file-set directory");
      if (err == ENXIO || err == EISDIR) return std::optional<OpenedFile>();
      return ConvertError::from_errno(err);
    }
    current = std::move(next);
  }
  struct stat st {};
  // The type, size and identity come from the open descriptor and not from the path, so they
  // describe the very file that is read later.
  if (::fstat(current.get(), &st) != 0) return ConvertError::from_errno(errno);
  if (!S_ISREG(st.st_mode)) return std::optional<OpenedFile>();
  const int flags = ::fcntl(current.get(), F_GETFL);
  // O_NONBLOCK was needed just for the open; it is cleared so that later reads are ordinary
  // blocking ones. A failure here is ignored.
  if (flags >= 0) (void)::fcntl(current.get(), F_SETFL, flags & ~O_NONBLOCK);
  OpenedFile opened{std::move(current), {st.st_dev, st.st_ino}, static_cast<std::uint64_t>(st.st_size)};
  return std::optional<OpenedFile>(std::move(opened));
}

struct OrderedImages {
  std::vector<std::size_t> images;
  std::uint64_t unlinked = 0;
  // A next or lower link reached a record walked before (a loop, or a second link to it).
  bool looped = false;
};

bool is_image_record(const DirectoryRecord& r) { return r.active && r.type == "IMAGE" && r.file_id.has_value(); }

Result<OrderedImages> order_dicomdir_images(const std::vector<DirectoryRecord>& records, std::uint32_t root) {
  // Zero means "no link" in the records, so a zero root would leave nothing to walk.
  if (root == 0) return ConvertError::invalid("DICOMDIR Root Directory Entity offset is zero");
  // Links are file offsets, so each is looked up here to find its index in records. Two records at
  // one offset would make a link ambiguous, hence the error on duplicates.
  std::unordered_map<std::uint32_t, std::size_t> by_offset;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!by_offset.emplace(records[i].offset, i).second)
      return ConvertError::invalid("DICOMDIR contains duplicate directory record offsets");
  OrderedImages out;
  std::unordered_set<std::uint32_t> visited;
  // Each entry is a record offset and its depth. An explicit stack keeps deep or long chains off
  // the call stack; siblings replace the top entry, so the stack grows with depth and not with the
  // number of siblings.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> stack{{root, 0}};
  while (!stack.empty()) {
    // The pair is copied, not referenced, because the top entry is overwritten or popped further
    // down while its depth is still needed.
    const auto [o, d] = stack.back();
    if (d > 64) return ConvertError::limit("DICOMDIR hierarchy exceeds 64 levels");
    const auto found = by_offset.find(o);
    if (found == by_offset.end())
      return ConvertError::invalid("DICOMDIR directory pointer " + std::to_string(o) +
                                   " does not identify a directory record");
    // A link back to a record walked before ends that chain: the records walked stay, each
    // once, and the walk goes on with the entries below (as a TIFF directory chain that
    // loops keeps its pages). Every record is walked at most once, so the walk ends.
    if (!visited.insert(o).second) {
      out.looped = true;
      stack.pop_back();
      continue;
    }
    const DirectoryRecord& r = records[found->second];
    if (is_image_record(r)) {
      out.images.push_back(found->second);
      if (out.images.size() > kMaxImageRecords)
        return ConvertError::limit("DICOMDIR contains more than 20000 image records");
    }
    // The sibling is put in place before the child is pushed on top, which makes the walk
    // depth-first. For A with next B and lower C, the stack goes from [A] to [B] to [B, C], so the
    // order is A, C, B. Swapping the two steps would change the page order.
    if (r.next != 0)
      stack.back() = {r.next, d};
    else
      stack.pop_back();
    if (r.lower != 0) stack.emplace_back(r.lower, d + 1);
  }
  // visited holds just offsets found in by_offset, which has one entry per record, so the
  // subtraction cannot go below zero.
  out.unlinked = records.size() - visited.size();
  return out;
}

// Sits between the image converter and the real sink. Each referenced file numbers its own pages,
// so this wrapper gives them one running number, relabels them as DICOMDIR pages and adds the
// directory's warnings. One instance must serve all files, since the count lives in it.
class DicomdirNotice final : public PageSink {
 public:
  DicomdirNotice(PageSink& inner, std::vector<std::string> warnings) : inner_(inner), warnings_(std::move(warnings)) {}
  Status emit_page(Page page) override {
    const std::uint64_t n = pages_ == ~std::uint64_t{0} ? pages_ : pages_ + 1;
    page.number = n;
    page.source_format = "dicomdir";
    page.title = "DICOMDIR Image " + std::to_string(n);
    // Turns a page side into a whole number for the text. The negated comparison sends NaN to 0
    // along with zero and negative sides, and large values are clamped before the cast, which is
    // undefined for a double out of range. 512.7 becomes 512.
    const auto side = [](double v) -> std::uint64_t {
      if (!(v > 0)) return 0;
      return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(v);
    };
    page.description = "DICOMDIR image page " + std::to_string(n) + " (" + std::to_string(side(page.width)) + "x" +
                       std::to_string(side(page.height)) + ")";
    for (const std::string& w : warnings_) add_warning_str(page, w);
    LQ_TRY(inner_.emit_page(std::move(page)));
    // The count advances after the inner sink has accepted the page, so a rejected page uses up no
    // number and pages() tells what was really delivered.
    pages_ = n;
    return ok_status();
  }
  std::uint64_t pages() const { return pages_; }

 private:
  PageSink& inner_;
  std::vector<std::string> warnings_;
  std::uint64_t pages_ = 0;
};

Result<std::uint32_t> record_u32(const DicomObject& ds, std::uint16_t element, std::string_view label) {
  // The maximum passed here is the 32-bit range, which is what lets the cast below keep the value
  // whole.
  LQ_ASSIGN_OR_RETURN(std::uint64_t v, required_unsigned_attribute(ds, 0x0004, element, label, 0xFFFFFFFF));
  return static_cast<std::uint32_t>(v);
}

}  // namespace

bool sniff_dicomdir(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && meta->media_storage_sop_class_uid == kMediaStorageDirectoryStorage;
}

ConvertResult convert_dicomdir_bytes(std::span<const std::uint8_t> bytes, int folder, const ConvertOptions& options,
                                     PageSink& sink) {
  // The prefix follows a 128-byte preamble, so 128 + 4 = 132 bytes are needed before the
  // comparison may read them.
  if (bytes.size() < 132 || std::memcmp(bytes.data() + 128, "DICM", 4) != 0)
    return ConvertError::unsupported("DICOMDIR must be a DICOM Part 10 file with the DICM prefix");
  LQ_ASSIGN_OR_RETURN(DicomFileMeta meta, read_dicom_file_meta(bytes));
  if (meta.media_storage_sop_class_uid != kMediaStorageDirectoryStorage)
    return ConvertError::unsupported("file does not contain the DICOM Media Storage Directory SOP Class");
  if (meta.transfer_syntax_uid != "1.2.840.10008.1.2.1")
    return ConvertError::unsupported("DICOMDIR requires Explicit VR Little Endian according to PS3.10");
  const std::span<const std::uint8_t> data_set = bytes.subspan(static_cast<std::size_t>(meta.data_set_offset));
  LQ_ASSIGN_OR_RETURN(DataSetWalk walk, walk_dicom_data_set(data_set, meta.transfer_syntax_uid, DataSetWalkMode{}));
  // The directory's bytes are not copied to rewrite an unknown VR code as UN, as an image's are.
  if (!walk.unknown_vr_offsets.empty())
    return ConvertError::invalid(
        "invalid DICOM data set structure: a data element has an unknown value representation");
  // The scanner gets the data set's place in the file because the links count from the start of
  // the file, while the token positions count from the start of the data set.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint32_t> offsets,
                      scan_directory_record_offsets(data_set, meta.data_set_offset, meta.transfer_syntax_uid));
  LQ_ASSIGN_OR_RETURN(
      DicomObject ds,
      DicomObject::open(walk.pixel_data_end ? data_set.first(static_cast<std::size_t>(*walk.pixel_data_end)) : data_set,
                        meta.media_storage_sop_class_uid, meta.transfer_syntax_uid, "invalid DICOMDIR file: "));
  // A DICOMDIR's data set usually carries no SOP Class UID (its File Meta Information names the
  // class); when one is present it must agree.
  if (ds.has(0x0008, 0x0016)) {
    LQ_ASSIGN_OR_RETURN(std::string sop_class, required_text_attribute(ds, 0x0008, 0x0016, "SOP Class UID"));
    if (sop_class != kMediaStorageDirectoryStorage)
      return ConvertError::invalid("DICOMDIR Media Storage SOP Class UID does not match its data set");
  }
  if (!ds.has(0x0004, 0x1220))
    return ConvertError::invalid("DICOMDIR Directory Record Sequence is missing: " +
                                 dicom_missing_element_text(0x0004, 0x1220));
  if (!ds.is_sequence(0x0004, 0x1220))
    return ConvertError::invalid("DICOMDIR Directory Record Sequence is not a sequence");
  LQ_ASSIGN_OR_RETURN(std::size_t n, ds.item_count(0x0004, 0x1220));
  // offsets[i] is paired with item i below. The two come from separate parses of the same bytes,
  // so differing counts would attach offsets to the wrong records.
  if (n < 1 || n > kMaxRecords || n != offsets.size())
    return ConvertError::invalid("DICOMDIR Directory Record Sequence has " + std::to_string(n) + " items, but " +
                                 std::to_string(offsets.size()) + " item offsets were parsed");
  std::vector<DirectoryRecord> records(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = i + 1;
    Result<DicomObject> item = ds.item(0x0004, 0x1220, i);
    if (!item.ok())
      return ConvertError::invalid("DICOMDIR record " + std::to_string(r) + " is invalid: " + item.error().message);
    DirectoryRecord& rec = records[i];
    rec.offset = offsets[i];
    LQ_ASSIGN_OR_RETURN(rec.next, record_u32(*item, 0x1400, "Offset of Next Directory Record"));
    LQ_ASSIGN_OR_RETURN(std::uint64_t flag,
                        required_unsigned_attribute(*item, 0x0004, 0x1410, "Record In-use Flag", 0xFFFF));
    LQ_ASSIGN_OR_RETURN(rec.lower, record_u32(*item, 0x1420, "Offset of Referenced Lower-Level Directory Entity"));
    // Just 0 (inactive) and 0xFFFF (active) are accepted. An inactive record is still kept with
    // its links, so the walk can pass through it to the records behind it.
    if (flag != 0 && flag != 0xFFFF)
      return ConvertError::invalid("DICOMDIR record " + std::to_string(r) + " has an invalid In-use flag");
    rec.active = flag == 0xFFFF;
    LQ_ASSIGN_OR_RETURN(rec.type, required_text_attribute(*item, 0x0004, 0x1430, "Directory Record Type"));
    // The File ID is demanded of active IMAGE records alone; a record of another type, or an
    // inactive one, may lack it without failing the file.
    if (rec.active && rec.type == "IMAGE") {
      LQ_ASSIGN_OR_RETURN(std::vector<std::string> id, read_referenced_file_id(*item, r));
      rec.file_id = std::move(id);
    }
  }
  LQ_ASSIGN_OR_RETURN(
      std::uint64_t root_value,
      required_unsigned_attribute(ds, 0x0004, 0x1200, "Offset of First Directory Record of the Root Directory Entity",
                                  0xFFFFFFFF));
  LQ_ASSIGN_OR_RETURN(OrderedImages ordered, order_dicomdir_images(records, static_cast<std::uint32_t>(root_value)));
  Warnings warnings{
      "DICOMDIR hierarchy is followed to order referenced images; patient/study/series labels and directory metadata "
      "are omitted",
      "DICOMDIR File IDs are resolved within the DICOMDIR folder; paths that leave the file set are refused"};
  if (ordered.unlinked > 0)
    warnings.push_back(std::to_string(ordered.unlinked) + " unlinked DICOMDIR directory record(s) were omitted");
  if (ordered.looped) warnings.emplace_back(kLoopWarning);
  // The notice receives the warnings known at this point, and these go on every page. Those added
  // further down reach just the returned list.
  DicomdirNotice notice(sink, warnings);
  std::uint64_t missing = 0, duplicates = 0, total = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (std::size_t index : ordered.images) {
    const DirectoryRecord& rec = records[index];
    if (!rec.file_id) return ConvertError::invalid("active DICOMDIR IMAGE record is missing File ID");
    LQ_ASSIGN_OR_RETURN(std::optional<OpenedFile> file, resolve_dicomdir_file_id(folder, *rec.file_id));
    if (!file) {
      ++missing;
      continue;
    }
    // Files are compared by device and inode, so the same File ID used twice, or two names for one
    // file, gives its pages once. This comes before the size total, so a duplicate is not charged
    // again.
    if (!seen.insert(file->identity).second) {
      ++duplicates;
      continue;
    }
    // The sum sticks at the 64-bit maximum instead of wrapping round to a small value that would
    // pass the limit.
    total = total > ~std::uint64_t{0} - file->size ? ~std::uint64_t{0} : total + file->size;
    if (total > kMaxReferencedBytes) return ConvertError::limit("DICOMDIR referenced files exceed 536870912 bytes");
    if (notice.pages() >= options.max_pages)
      return ConvertError::limit("DICOMDIR output exceeds the " + std::to_string(options.max_pages) + "-page limit");
    ConvertOptions file_options = options;
    // Each file gets what is left of the page limit: with max_pages 10 and 4 pages delivered, the
    // next file may add 6. The check above keeps this at 1 or more.
    file_options.max_pages = options.max_pages - notice.pages();
    // The lambda catches the early return hidden in the macro. A failed read becomes the value of
    // converted and is sorted by kind below, instead of leaving the whole function.
    ConvertResult converted = [&]() -> ConvertResult {
      LQ_ASSIGN_OR_RETURN(
          std::vector<std::uint8_t> data,
          read_fd_bounded(file->fd.get(), std::min(options.max_input_bytes, kReferencedInputCap), "DICOM input"));
      return convert_dicom_bytes(std::move(data), file_options, notice);
    }();
    if (converted.ok()) {
      // Files of one study tend to give the same warnings, so each text is added to the list once.
      for (const std::string& w : *converted)
        if (std::find(warnings.begin(), warnings.end(), w) == warnings.end()) warnings.push_back(w);
      continue;
    }
    // Faults of a single file are counted and the loop goes on. Other kinds, such as an exceeded
    // limit, concern the whole conversion and end it.
    const ErrorKind kind = converted.error().kind;
    if (kind == ErrorKind::Io || kind == ErrorKind::InvalidInput || kind == ErrorKind::Unsupported) {
      ++missing;
      continue;
    }
    return std::move(converted).error();
  }
  if (missing > 0)
    warnings.push_back(std::to_string(missing) + " missing or unsupported DICOMDIR image file(s) were omitted");
  if (duplicates > 0)
    warnings.push_back(std::to_string(duplicates) + " duplicate DICOMDIR File ID reference(s) were omitted");
  if (notice.pages() == 0) return ConvertError::invalid("DICOMDIR contains no readable referenced image frames");
  return warnings;
}

ConvertResult convert_dicomdir(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kDicomdirInputCap), "DICOMDIR input"));
  // A bare "DICOMDIR" has an empty parent path, which stands for the current folder.
  const std::filesystem::path named = std::filesystem::path(input_path).parent_path();
  const std::string parent = named.empty() ? std::string(".") : named.string();
  char resolved[PATH_MAX];
  // Links on the way to the folder itself are resolved here and are allowed; the ban on links
  // applies below it.
  if (::realpath(parent.c_str(), resolved) == nullptr) return ConvertError::from_errno(errno);
  // The descriptor is lent to the call below and closed when folder goes out of scope, after the
  // last referenced file has been read.
  Fd folder(::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return ConvertError::from_errno(errno);
  return convert_dicomdir_bytes(bytes, folder.get(), options, sink);
}

}  // namespace lq
