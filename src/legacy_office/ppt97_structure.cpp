// The structure of a PowerPoint binary presentation: the CurrentUserAtom, the chain of
// UserEditAtoms from the newest edit back to the first, the persist directories of all
// edits merged into one map, the DocumentContainer and its presentation slide list with
// the outline texts of each slide.
#include <string>
#include <unordered_set>

#include "base/byte_cursor.hpp"
#include "legacy_office/internal.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::uint16_t kCurrentUserAtom = 0x0FF6;
constexpr std::uint16_t kUserEditAtom = 0x0FF5;
constexpr std::uint16_t kPersistDirectoryAtom = 0x1772;
constexpr std::uint16_t kDocumentContainer = 0x03E8;
constexpr std::uint16_t kDocumentAtom = 0x03E9;
constexpr std::uint16_t kPptDrawingGroup = 0x040B;
// Sides are measured in 1/576 inch, so 576 is 1 inch and 32256 (56 * 576) is 56 inches. Both
// limits are themselves accepted.
constexpr std::int32_t kMinSlideSide = 576;
constexpr std::int32_t kMaxSlideSide = 32256;
constexpr std::uint16_t kSlideListWithText = 0x0FF0;
constexpr std::uint16_t kSlidePersistAtom = 0x03F3;
constexpr std::uint32_t kPlainToken = 0xE391C05F;
constexpr std::uint32_t kEncryptedToken = 0xF3D1C4DF;
constexpr std::size_t kMaxEdits = 4096;
// Caps the merged map across all edits together, not each directory separately.
constexpr std::uint64_t kMaxPersistObjects = 500000;
constexpr std::uint32_t kMaxPersistId = 0xFFFFF;
constexpr std::size_t kMaxSlides = 10000;
constexpr std::string_view kEncrypted =
    "encrypted legacy PowerPoint presentations are rejected; access controls are not bypassed";

// The fields of one UserEditAtom that the later steps need. In an accepted edit, last_edit <
// persist_directory < offset holds.
struct PptUserEdit {
  std::uint64_t offset = 0;  // of the UserEditAtom itself
  // True when the atom has the longer 32-byte body, even if the reference stored there is zero.
  bool has_encryption_reference = false;
  std::uint32_t encrypt_session_ref = 0;
  // Offset of the next older UserEditAtom in the document stream; 0 marks the oldest edit.
  std::uint32_t last_edit = 0;
  std::uint32_t persist_directory = 0;
  std::uint32_t doc_persist_ref = 0;
};

// Validates the Current User stream and hands back the offset of the newest UserEditAtom.
// current_edit is written only once every check has passed, so on failure it keeps the caller's
// value.
Status check_current_user(Bytes user, std::uint32_t& current_edit) {
  const Result<PptRecordHeader> atom = read_ppt_record_header(user, 0, user.size());
  // The minimum of 20 body bytes keeps all the fixed-offset reads below inside the atom.
  if (!atom.ok() || atom->type != kCurrentUserAtom || atom->version != 0 || atom->instance != 0 ||
      atom->end - atom->body < 20) {
    return ConvertError::invalid("legacy PowerPoint Current User stream has no valid CurrentUserAtom");
  }
  const std::uint64_t b = atom->body;
  if (load_u32le(user, b) != 20)
    return ConvertError::invalid("legacy PowerPoint CurrentUserAtom has an invalid fixed-field size");
  const std::uint32_t token = load_u32le(user, b + 4);
  if (token == kEncryptedToken) return ConvertError::unsupported(std::string(kEncrypted));
  if (token != kPlainToken)
    return ConvertError::invalid("legacy PowerPoint CurrentUserAtom has an invalid encryption token");
  const std::uint64_t user_name = load_u16le(user, b + 12);
  // The name bytes follow the 20 fixed bytes, so a name length of 5 needs a body of at least 25
  // bytes.
  if (user_name > 255 || atom->end < b + 20 + user_name) {
    return ConvertError::invalid("legacy PowerPoint CurrentUserAtom has a truncated or overlong username");
  }
  current_edit = load_u32le(user, b + 8);
  return ok_status();
}

// Returns the edits newest first, and a successful result holds at least one edit. The caller
// relies on both: it takes the front as the newest edit and walks backwards to merge from the
// oldest.
Result<std::vector<PptUserEdit>> read_edit_chain(Bytes doc, std::uint32_t first) {
  std::vector<PptUserEdit> chain;
  std::unordered_set<std::uint32_t> visited;
  std::uint32_t offset = first;
  while (true) {
    // Tested before the next atom is read, so a chain of exactly 4096 edits passes and a 4097th is
    // refused.
    if (chain.size() == kMaxEdits) {
      return ConvertError::limit("legacy PowerPoint edit chain exceeds " + std::to_string(kMaxEdits) + " edits");
    }
    // Zero can arrive here only as the starting offset from the Current User stream, because a
    // zero last_edit ends the loop further down.
    if (offset == 0 || !visited.insert(offset).second) {
      return ConvertError::invalid("legacy PowerPoint user-edit chain contains a cycle or zero edit");
    }
    LQ_ASSIGN_OR_RETURN(const PptRecordHeader h, read_ppt_record_header(doc, offset, doc.size()));
    const std::uint64_t length = h.end - h.body;
    // The body has two accepted lengths: 28 bytes, or 32 when a trailing encryption session
    // reference is present at offset 28.
    if (h.type != kUserEditAtom || h.version != 0 || h.instance != 0 || (length != 28 && length != 32)) {
      return ConvertError::invalid("legacy PowerPoint user-edit chain references an invalid UserEditAtom");
    }
    PptUserEdit edit;
    edit.offset = offset;
    edit.last_edit = load_u32le(doc, h.body + 8);
    edit.persist_directory = load_u32le(doc, h.body + 12);
    edit.doc_persist_ref = load_u32le(doc, h.body + 16);
    edit.has_encryption_reference = length == 32;
    edit.encrypt_session_ref = length == 32 ? load_u32le(doc, h.body + 28) : 0;
    // Offsets must fall strictly as the chain goes back: an atom at 9000 may have its directory at
    // 8800 and the previous edit at 5000, but not a previous edit at 8900. The document reference
    // is pinned to persist ID 1, which is the ID the caller later looks up.
    if (edit.persist_directory >= offset || edit.doc_persist_ref != 1 || edit.last_edit >= edit.persist_directory) {
      return ConvertError::invalid("legacy PowerPoint UserEditAtom offsets or document reference are invalid");
    }
    chain.push_back(edit);
    if (edit.last_edit == 0) return chain;
    offset = edit.last_edit;
  }
}

// Adds one edit's directory to the shared map. Calls must run from the oldest edit to the newest,
// since a later call overwrites the offsets of IDs it lists again. On an error the map may already
// hold part of the directory.
Status merge_persist_directory(Bytes doc, const PptUserEdit& edit, std::uint64_t& budget,
                               std::unordered_map<std::uint32_t, std::uint32_t>& map) {
  const Result<PptRecordHeader> dir = read_ppt_record_header(doc, edit.persist_directory, doc.size());
  if (!dir.ok()) return dir.error();
  if (dir->type != kPersistDirectoryAtom || dir->version != 0 || dir->instance != 0) {
    return ConvertError::invalid("legacy PowerPoint UserEditAtom does not point to a PersistDirectoryAtom");
  }
  // Local to this directory: an ID listed twice within one edit is an error, while the same ID in
  // a later edit is a normal update.
  std::unordered_set<std::uint32_t> listed;
  std::uint64_t at = dir->body;
  while (at < dir->end) {
    // Each entry counts once against the record limit, however many offsets it carries. The
    // counter is the caller's and continues over all directories.
    if (budget < UINT64_MAX) ++budget;
    if (budget > kMaxPptRecords) {
      return ConvertError::limit("legacy PowerPoint record count exceeds " + std::to_string(kMaxPptRecords));
    }
    if (dir->end - at < 4) return ConvertError::invalid("legacy PowerPoint persist directory has a truncated entry");
    const std::uint32_t value = load_u32le(doc, at);
    // The low 20 bits hold the first ID and the high 12 bits the number of consecutive IDs. The
    // value 0x00300005 gives first_id 5 and count 3, so offsets for IDs 5, 6 and 7 follow in 12
    // bytes.
    const std::uint32_t first_id = value & 0xFFFFF;
    const std::uint32_t count = value >> 20;
    // ID 0 is refused, and as the sum may not exceed 0xFFFFF, the highest ID that can be stored is
    // 0xFFFFE.
    if (count == 0 || first_id == 0 || first_id + count > kMaxPersistId) {
      return ConvertError::invalid("legacy PowerPoint persist directory entry has an invalid ID range");
    }
    // Counts the whole run as new, so IDs that would merely replace existing ones also weigh
    // against the limit.
    if (map.size() + count > kMaxPersistObjects) {
      return ConvertError::limit("legacy PowerPoint persist directory exceeds " + std::to_string(kMaxPersistObjects) +
                                 " objects");
    }
    at += 4;
    // Checked before the loop, so the reads in it need no bounds test of their own.
    if (dir->end - at < 4 * static_cast<std::uint64_t>(count)) {
      return ConvertError::invalid("legacy PowerPoint persist directory offsets are truncated");
    }
    for (std::uint32_t k = 0; k < count; ++k, at += 4) {
      const std::uint32_t id = first_id + k;
      const std::uint32_t target = load_u32le(doc, at);
      if (!listed.insert(id).second) {
        return ConvertError::invalid("legacy PowerPoint persist directory repeats a persist object ID");
      }
      // An object written by this edit must lie at or after the previous edit's atom and before
      // this directory. With a previous edit at 5000 and the directory at 8800, targets 5000 to
      // 8799 pass.
      if (target < edit.last_edit || target >= dir->offset) {
        return ConvertError::invalid("legacy PowerPoint persist offset is outside its user-edit range");
      }
      // Assignment rather than emplace, so the newer edit wins: if ID 7 was at 1200 and this edit
      // lists it at 6000, 6000 stays.
      map[id] = target;
    }
  }
  return ok_status();
}

// The outline texts of the slides, from the presentation slide list's children.
class SlideListReader {
 public:
  SlideListReader(Bytes doc, std::vector<std::string>& warnings) : doc_(doc), warnings_(warnings) {}

  // Takes the list's records in stream order. A SlidePersistAtom opens a slide, a text header
  // opens a text, and a text atom fills it. Any other record closes the open text.
  Status add(const PptRecordHeader& h) {
    if (h.type == kSlidePersistAtom) {
      // Must come before the slide is moved out, or its last text would be lost to it.
      LQ_TRY(flush());
      if (current_) slides_.push_back(std::move(*current_));
      // Moving out of an optional leaves it engaged, so it has to be cleared; otherwise an empty
      // slide would still count as current.
      current_.reset();
      if (h.version != 0 || h.instance != 0 || h.end - h.body != 20) {
        return ConvertError::invalid("legacy PowerPoint SlidePersistAtom has an invalid length");
      }
      PptSlideEntry slide;
      slide.persist_id_ref = load_u32le(doc_, h.body);
      const std::uint32_t texts = load_u32le(doc_, h.body + 8);
      slide.slide_id = static_cast<std::int32_t>(load_u32le(doc_, h.body + 12));
      if (slide.persist_id_ref == 0 || slide.slide_id < 256 || texts > 8) {
        return ConvertError::invalid("legacy PowerPoint SlidePersistAtom has invalid identifiers or text count");
      }
      // The previous slide is already stored at this point, so 10000 slides are accepted and the
      // next one fails.
      if (slides_.size() >= kMaxSlides) return too_many_slides();
      current_ = std::move(slide);
      return ok_status();
    }
    if (h.type == kPptTextHeaderAtom) {
      LQ_TRY(flush());
      if (h.version != 0 || h.end - h.body != 4 || !current_) {
        return ConvertError::invalid("legacy PowerPoint slide outline has an invalid TextHeaderAtom");
      }
      // An empty string differs from no pending text: a header without a text atom still adds an
      // empty outline text, which keeps the positions of the texts after it.
      pending_ = std::string();
      return ok_status();
    }
    if ((h.type == kPptTextCharsAtom || h.type == kPptTextBytesAtom) && current_ && pending_) {
      LQ_ASSIGN_OR_RETURN(std::string text, decode_ppt_text_atom(doc_, h, warnings_));
      // The text stays pending until the next header, slide, other record or finish(). A second
      // text atom directly after the first replaces it.
      pending_ = std::move(text);
      return ok_status();
    }
    // Text atoms with no open header also end up here, where there is nothing to flush, and are
    // ignored.
    return flush();
  }

  // Stores the last slide, which no following SlidePersistAtom has closed. It moves the list out,
  // so call it once, after the last add().
  Result<std::vector<PptSlideEntry>> finish() {
    LQ_TRY(flush());
    if (current_) slides_.push_back(std::move(*current_));
    current_.reset();
    if (slides_.size() > kMaxSlides) return too_many_slides();
    return std::move(slides_);
  }

 private:
  static ConvertError too_many_slides() {
    return ConvertError::limit("legacy PowerPoint exceeds " + std::to_string(kMaxSlides) + " slides");
  }

  // Hands the pending text to the current slide; does nothing when no text is open.
  Status flush() {
    if (!pending_) return ok_status();
    std::string text = std::move(*pending_);
    pending_.reset();
    if (!current_) return ok_status();
    // The total runs over all slides and saturates instead of wrapping, so an overflow still trips
    // the limit.
    outline_bytes_ = text.size() > UINT64_MAX - outline_bytes_ ? UINT64_MAX : outline_bytes_ + text.size();
    if (outline_bytes_ > kMaxPptTextBytes) {
      return ConvertError::limit("legacy PowerPoint outline text exceeds " + std::to_string(kMaxPptTextBytes) +
                                 " bytes");
    }
    current_->outline_texts.push_back(std::move(text));
    return ok_status();
  }

  Bytes doc_;
  std::vector<std::string>& warnings_;
  std::vector<PptSlideEntry> slides_;
  std::optional<PptSlideEntry> current_;
  // Set from a text header until flush(); an empty string here means a header whose text has not
  // come.
  std::optional<std::string> pending_;
  std::uint64_t outline_bytes_ = 0;
};

}  // namespace

Result<PptPresentation> parse_ppt_structure(Bytes current_user, Bytes doc, std::vector<std::string>& warnings) {
  std::uint32_t current_edit = 0;
  LQ_TRY(check_current_user(current_user, current_edit));
  LQ_ASSIGN_OR_RETURN(const std::vector<PptUserEdit> chain, read_edit_chain(doc, current_edit));
  const PptUserEdit& newest = chain.front();
  // A 32-byte atom with a zero session reference is treated as unencrypted.
  if (newest.has_encryption_reference && newest.encrypt_session_ref != 0) {
    return ConvertError::unsupported(std::string(kEncrypted));
  }
  PptPresentation presentation;
  std::uint64_t budget = 0;
  // The chain is newest first, so the reverse walk merges the oldest edit first and lets newer
  // offsets replace older ones.
  for (auto edit = chain.rbegin(); edit != chain.rend(); ++edit) {
    LQ_TRY(merge_persist_directory(doc, *edit, budget, presentation.persist_offsets));
  }
  const auto document_at = presentation.persist_offsets.find(newest.doc_persist_ref);
  if (document_at == presentation.persist_offsets.end()) {
    return ConvertError::invalid("legacy PowerPoint document persist reference is missing");
  }
  LQ_ASSIGN_OR_RETURN(const PptRecordHeader document, read_ppt_record_header(doc, document_at->second, doc.size()));
  if (document.type != kDocumentContainer || document.version != 0xF || document.instance != 0) {
    return ConvertError::invalid("legacy PowerPoint document persist reference does not identify a DocumentContainer");
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> children,
                      list_ppt_child_records(doc, document.body, document.end, budget));
  std::optional<PptRecordHeader> slide_list;
  for (const PptRecordHeader& child : children) {
    // The first drawing group is kept if there are several.
    if (child.type == kPptDrawingGroup && !presentation.drawing_group) presentation.drawing_group = child;
    // The DocumentAtom's slide size; sizes outside 1 inch to 56 inches keep the default.
    if (child.type == kDocumentAtom && child.end - child.body >= 8) {
      // The signed cast turns values from 0x80000000 up into negatives, which the minimum then
      // rejects. Width and height are taken only as a pair.
      const auto w = static_cast<std::int32_t>(load_u32le(doc, child.body));
      const auto h = static_cast<std::int32_t>(load_u32le(doc, child.body + 4));
      if (w >= kMinSlideSide && w <= kMaxSlideSide && h >= kMinSlideSide && h <= kMaxSlideSide) {
        presentation.slide_width = w;
        presentation.slide_height = h;
      }
    }
  }
  for (const PptRecordHeader& child : children) {
    // The master slide list: each MasterPersistAtom gives a persist reference and a master id.
    if (child.type != kSlideListWithText || child.instance != 1) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> masters,
                        list_ppt_child_records(doc, child.body, child.end, budget));
    for (const PptRecordHeader& m : masters) {
      // The reads reach byte 16 of the body; shorter atoms are skipped here, whereas the slide
      // list demands exactly 20 bytes.
      if (m.type == kSlidePersistAtom && m.end - m.body >= 16) {
        // Maps master id to persist reference. emplace keeps the first entry when an id repeats.
        presentation.master_persist.emplace(load_u32le(doc, m.body + 12), load_u32le(doc, m.body));
      }
    }
  }
  for (const PptRecordHeader& child : children) {
    if (child.type != kSlideListWithText || child.instance != 0) continue;
    if (slide_list)
      return ConvertError::invalid("legacy PowerPoint DocumentContainer has duplicate presentation slide lists");
    slide_list = child;
  }
  if (!slide_list) return ConvertError::invalid("legacy PowerPoint document has no presentation slide list");
  LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> entries,
                      list_ppt_child_records(doc, slide_list->body, slide_list->end, budget));
  SlideListReader reader(doc, warnings);
  for (const PptRecordHeader& entry : entries) LQ_TRY(reader.add(entry));
  LQ_ASSIGN_OR_RETURN(presentation.slides, reader.finish());
  std::unordered_set<std::int32_t> slide_ids;
  std::unordered_set<std::uint32_t> persist_refs;
  for (const PptSlideEntry& slide : presentation.slides) {
    // Slide IDs and persist references must each be unique, and each reference must exist in the
    // merged map, so callers can look up a slide's offset without a missing entry.
    if (!slide_ids.insert(slide.slide_id).second || !persist_refs.insert(slide.persist_id_ref).second ||
        !presentation.persist_offsets.contains(slide.persist_id_ref)) {
      return ConvertError::invalid("legacy PowerPoint slide IDs are duplicated or persist references are missing");
    }
  }
  return presentation;
}

}  // namespace lq::legacy_office
