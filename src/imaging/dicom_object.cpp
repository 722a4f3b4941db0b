/*
 * Hands a data set to the toolkit behind a File Meta group built here, and turns the resulting
 * tree of elements into texts, numbers, bytes and nested data sets. `open` joins the two byte
 * ranges into one stream, parses it and keeps the file on the heap under shared ownership; an
 * object made by `item` points into a nested data set and shares that file. The value readers find
 * the element, refuse encapsulated and sequence values, and then decode the raw bytes, by VR where
 * the result depends on it. Byte spans and element pointers borrow from the tree and must not
 * outlive it.
 */
#include "imaging/dicom_object.hpp"

#include <gdcmDataSet.h>
#include <gdcmDict.h>
#include <gdcmDicts.h>
#include <gdcmFile.h>
#include <gdcmGlobal.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTrace.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

// A read-only, seekable stream buffer over two byte ranges read as one (a header made here and
// the data set held by the caller), so that the data set is not copied.
class JoinedStreamBuf final : public std::streambuf {
 public:
  // Both ranges are borrowed and have to outlive the buffer.
  JoinedStreamBuf(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail)
      : parts_{head, tail}, total_(head.size() + tail.size()) {
    select(0, 0);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The end of the header is not the end of the stream: the get area moves on to the data set,
    // and only the end of that, or an empty data set, gives end of file.
    if (part_ == 0 && !parts_[1].empty()) {
      select(1, 0);
      return traits_type::to_int_type(*gptr());
    }
    return traits_type::eof();
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    off_type base = 0;
    // Positions count from the start of the header: with a 200-byte header and 10 bytes of the
    // data set consumed, the current one is 200 + 10 = 210. A tell arrives here too, with an
    // offset of 0.
    if (dir == std::ios_base::cur) base = static_cast<off_type>(offset_of_part() + (gptr() - eback()));
    if (dir == std::ios_base::end) base = static_cast<off_type>(total_);
    return seekpos(pos_type(base + off), std::ios_base::in);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    const off_type at = pos;
    // A position equal to the total is valid and means the end; one beyond it fails and leaves the
    // get area where it was.
    if (at < 0 || static_cast<std::uint64_t>(at) > total_) return pos_type(off_type(-1));
    const auto where = static_cast<std::size_t>(at);
    if (where < parts_[0].size() || parts_[1].empty())
      select(0, std::min(where, parts_[0].size()));
    else
      select(1, where - parts_[0].size());
    return pos;
  }

 private:
  std::size_t offset_of_part() const { return part_ == 0 ? 0 : parts_[0].size(); }
  void select(int part, std::size_t at) {
    part_ = part;
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(parts_[part].data()));
    setg(begin, begin + at, begin + parts_[part].size());
  }

  std::span<const std::uint8_t> parts_[2];
  std::uint64_t total_;
  int part_ = 0;
};

// A File Meta Information group of our own: the toolkit reads this instead of the file's,
// which was already validated and may hold elements it does not handle safely.
std::vector<std::uint8_t> canonical_file_meta(std::string_view sop_class, std::string_view transfer_syntax) {
  std::vector<std::uint8_t> out(128, 0);
  out.insert(out.end(), {'D', 'I', 'C', 'M'});
  // The body is built first because the group length written before it counts its bytes. With a
  // 20-character class UID and a 19-character syntax UID the body has 14 + 28 + 28 = 70 bytes, and
  // the whole result 144 + 70 = 214.
  std::vector<std::uint8_t> body;
  const auto add = [&body](std::uint16_t element, const char* vr, std::string_view value, bool long_form) {
    std::string v(value);
    // DICOM values have an even length, so a 19-character UID gets one NUL and is written with
    // length 20.
    if (v.size() % 2 == 1) v.push_back('\0');
    body.push_back(0x02);
    body.push_back(0x00);
    body.push_back(static_cast<std::uint8_t>(element & 0xFF));
    body.push_back(static_cast<std::uint8_t>(element >> 8));
    body.push_back(static_cast<std::uint8_t>(vr[0]));
    body.push_back(static_cast<std::uint8_t>(vr[1]));
    if (long_form) {
      body.push_back(0);
      body.push_back(0);
      for (int k = 0; k < 4; ++k) body.push_back(static_cast<std::uint8_t>(v.size() >> (8 * k)));
    } else {
      body.push_back(static_cast<std::uint8_t>(v.size() & 0xFF));
      body.push_back(static_cast<std::uint8_t>(v.size() >> 8));
    }
    body.insert(body.end(), v.begin(), v.end());
  };
  // The view is given its length because the text begins with a NUL, which would otherwise end it
  // at once.
  add(0x0001, "OB", std::string_view("\0\1", 2), true);
  add(0x0002, "UI", sop_class, false);
  add(0x0010, "UI", transfer_syntax, false);
  const std::uint32_t length = static_cast<std::uint32_t>(body.size());
  out.insert(out.end(), {0x02, 0x00, 0x00, 0x00, 'U', 'L', 0x04, 0x00});
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(length >> (8 * k)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The switches act on the whole process, and the local static runs the block once even when
// several threads arrive together.
void quiet_toolkit() {
  static const bool once = [] {
    gdcm::Trace::WarningOff();
    gdcm::Trace::ErrorOff();
    gdcm::Trace::DebugOff();
    return true;
  }();
  (void)once;
}

// The element's VR; an implicit-VR element takes the dictionary's.
gdcm::VR::VRType element_vr(const gdcm::DataElement& de) {
  gdcm::VR vr = de.GetVR();
  // UN is looked up like a missing VR. A tag whose lookup throws or yields no VR keeps the one it
  // had.
  if (vr == gdcm::VR::INVALID || vr == gdcm::VR::UN) {
    try {
      const gdcm::DictEntry& entry = gdcm::Global::GetInstance().GetDicts().GetDictEntry(de.GetTag());
      if (entry.GetVR() != gdcm::VR::INVALID) vr = entry.GetVR();
    } catch (...) {
    }
  }
  return static_cast<gdcm::VR::VRType>(vr);
}

bool is_binary_number(gdcm::VR::VRType vr) {
  return vr == gdcm::VR::US || vr == gdcm::VR::SS || vr == gdcm::VR::UL || vr == gdcm::VR::SL || vr == gdcm::VR::FL ||
         vr == gdcm::VR::FD || vr == gdcm::VR::UV || vr == gdcm::VR::SV || vr == gdcm::VR::AT ||
         vr == gdcm::VR::US_SS || vr == gdcm::VR::OW;
}

std::size_t binary_size(gdcm::VR::VRType vr) {
  switch (vr) {
    case gdcm::VR::UL:
    case gdcm::VR::SL:
    case gdcm::VR::FL:
    case gdcm::VR::AT: return 4;
    case gdcm::VR::FD:
    case gdcm::VR::UV:
    case gdcm::VR::SV: return 8;
    default: return 2;
  }
}

// The values of a binary-number element as texts.
std::vector<std::string> binary_texts(gdcm::VR::VRType vr, std::span<const std::uint8_t> b) {
  std::vector<std::string> out;
  const std::size_t size = binary_size(vr);
  // Bytes left over after the last whole value are dropped: 10 bytes of UL give two texts.
  for (std::size_t at = 0; at + size <= b.size(); at += size) {
    char text[40];
    switch (vr) {
      case gdcm::VR::SS: std::snprintf(text, sizeof text, "%d", static_cast<std::int16_t>(load_u16le(b, at))); break;
      case gdcm::VR::UL: std::snprintf(text, sizeof text, "%u", load_u32le(b, at)); break;
      case gdcm::VR::SL: std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(load_u32le(b, at))); break;
      case gdcm::VR::FL: {
        float f = 0;
        const std::uint32_t bits = load_u32le(b, at);
        std::memcpy(&f, &bits, 4);
        std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        break;
      }
      case gdcm::VR::FD: {
        double d = 0;
        const std::uint64_t bits = load_u64le(b, at);
        std::memcpy(&d, &bits, 8);
        // Seventeen digits bring a finite double back exactly, at the price of texts such as
        // 0.10000000000000001 for 0.1.
        std::snprintf(text, sizeof text, "%.17g", d);
        break;
      }
      case gdcm::VR::UV:
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(load_u64le(b, at)));
        break;
      case gdcm::VR::SV: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(load_u64le(b, at))); break;
      case gdcm::VR::AT:
        // An AT value is two 16-bit numbers, not one of 32 bits: the bytes 28 00 10 00 give
        // (0028,0010).
        std::snprintf(text, sizeof text, "(%04X,%04X)", load_u16le(b, at), load_u16le(b, at + 2));
        break;
      default: std::snprintf(text, sizeof text, "%u", load_u16le(b, at)); break;
    }
    out.emplace_back(text);
  }
  return out;
}

// An empty span stands both for no value and for one not kept as plain bytes, such as a parsed
// sequence, so the readers test for sequences and fragments first.
std::span<const std::uint8_t> value_bytes(const gdcm::DataElement& de) {
  const gdcm::ByteValue* bv = de.GetByteValue();
  if (bv == nullptr || bv->GetPointer() == nullptr) return {};
  return {reinterpret_cast<const std::uint8_t*>(bv->GetPointer()), bv->GetLength()};
}

bool holds_sequence(const gdcm::DataElement& de) {
  // Fragments of encapsulated pixel data are a separate kind of value and are ruled out before the
  // VR is asked.
  if (de.GetSequenceOfFragments() != nullptr) return false;
  if (element_vr(de) == gdcm::VR::SQ) return true;
  try {
    // Catches a value already parsed into items under another VR. Raw bytes do not count, even if
    // they could be parsed as items.
    return de.GetValueAsSQ() != nullptr && de.GetByteValue() == nullptr;
  } catch (...) {
    return false;
  }
}

}  // namespace

Result<DicomObject> DicomObject::open(std::span<const std::uint8_t> data_set, std::string_view sop_class,
                                      std::string_view transfer_syntax, const std::string& error_prefix) {
  // The toolkit reads on past the File Meta Information for a first element and stops the
  // process on an assertion when there is none.
  if (data_set.empty()) return ConvertError::invalid(error_prefix + "the data set is empty");
  quiet_toolkit();
  try {
    const std::vector<std::uint8_t> meta = canonical_file_meta(sop_class, transfer_syntax);
    JoinedStreamBuf buffer(meta, data_set);
    std::istream stream(&buffer);
    gdcm::Reader reader;
    reader.SetStream(stream);
    if (!reader.Read()) return ConvertError::invalid(error_prefix + "the data set could not be parsed");
    // The reader ends with this function, so its file is copied to the heap and the data set
    // pointer is taken from the copy. Moving the shared pointer afterwards does not move the file,
    // so `ds` stays valid.
    auto owned = std::make_shared<gdcm::File>(reader.GetFile());
    const gdcm::DataSet* ds = &owned->GetDataSet();
    return DicomObject(std::move(owned), ds);
  } catch (const std::exception& e) {
    return ConvertError::invalid(error_prefix + "the data set could not be parsed (" + e.what() + ")");
  } catch (...) {
    return ConvertError::invalid(error_prefix + "the data set could not be parsed");
  }
}

const gdcm::DataElement* DicomObject::element(std::uint16_t group, std::uint16_t element) const {
  const gdcm::Tag tag(group, element);
  // The lookup comes first because `GetDataElement` returns the toolkit's end marker, not an
  // error, for an absent tag.
  if (!data_set_->FindDataElement(tag)) return nullptr;
  return &data_set_->GetDataElement(tag);
}

bool DicomObject::has(std::uint16_t group, std::uint16_t e) const { return element(group, e) != nullptr; }

Result<std::vector<std::string>> DicomObject::text_values(std::uint16_t group, std::uint16_t e) const {
  const gdcm::DataElement* de = element(group, e);
  if (de == nullptr) return ConvertError::invalid(dicom_missing_element_text(group, e));
  if (de->GetSequenceOfFragments() != nullptr || holds_sequence(*de))
    return ConvertError::invalid(std::string(kDicomNotConvertible));
  const gdcm::VR::VRType vr = element_vr(*de);
  const std::span<const std::uint8_t> b = value_bytes(*de);
  if (is_binary_number(vr) && vr != gdcm::VR::OW) return binary_texts(vr, b);
  std::vector<std::string> out;
  std::string_view all(reinterpret_cast<const char*>(b.data()), b.size());
  for (;;) {
    const std::size_t cut = all.find('\\');
    // Only the end of a piece is stripped; leading spaces stay. Two backslashes in a row give an
    // empty text between them, so later values keep their positions.
    std::string_view piece = all.substr(0, cut);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\0' || piece.back() == '\t' ||
                              piece.back() == '\r' || piece.back() == '\n'))
      piece.remove_suffix(1);
    out.push_back(utf8_lossy(piece));
    if (cut == std::string_view::npos) break;
    all.remove_prefix(cut + 1);
  }
  // The loop adds at least one text, so an element without bytes is turned into an empty list
  // here, while one holding only padding keeps its single empty text.
  if (out.size() == 1 && out[0].empty() && b.empty()) out.clear();
  return out;
}

Result<std::string> DicomObject::text(std::uint16_t group, std::uint16_t e) const {
  LQ_ASSIGN_OR_RETURN(std::vector<std::string> values, text_values(group, e));
  std::string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += '\\';
    joined += values[i];
  }
  return joined;
}

Result<std::uint64_t> DicomObject::unsigned_value(std::uint16_t group, std::uint16_t e, std::uint64_t max) const {
  const gdcm::DataElement* de = element(group, e);
  if (de == nullptr) return ConvertError::invalid(dicom_missing_element_text(group, e));
  const auto bad = [] { return ConvertError::invalid(std::string(kDicomNotConvertible)); };
  if (de->GetSequenceOfFragments() != nullptr || holds_sequence(*de)) return bad();
  const gdcm::VR::VRType vr = element_vr(*de);
  const std::span<const std::uint8_t> b = value_bytes(*de);
  if (vr == gdcm::VR::US || vr == gdcm::VR::UL || vr == gdcm::VR::SS || vr == gdcm::VR::SL || vr == gdcm::VR::US_SS ||
      vr == gdcm::VR::UV) {
    const std::size_t size = binary_size(vr);
    // Only the first value is read and later ones are ignored; fewer bytes than the VR needs are
    // refused.
    if (b.size() < size) return bad();
    std::int64_t v = 0;
    switch (vr) {
      case gdcm::VR::SS: v = static_cast<std::int16_t>(load_u16le(b, 0)); break;
      case gdcm::VR::UL: v = load_u32le(b, 0); break;
      case gdcm::VR::SL: v = static_cast<std::int32_t>(load_u32le(b, 0)); break;
      case gdcm::VR::UV:
        // UV returns from inside the switch because values of 2^63 and more do not fit the signed
        // `v`.
        if (load_u64le(b, 0) > max) return bad();
        return load_u64le(b, 0);
      default: v = load_u16le(b, 0); break;
    }
    // The signed 64-bit `v` lets a negative number show: the bytes FF FF are -1 as SS and refused,
    // but 65535 as US and then held against `max`.
    if (v < 0 || static_cast<std::uint64_t>(v) > max) return bad();
    return static_cast<std::uint64_t>(v);
  }
  // INVALID arrives here when neither the file nor the dictionary gives a VR, and the value is
  // tried as text. A UN that the dictionary could not settle is refused at the end.
  if (vr == gdcm::VR::IS || vr == gdcm::VR::DS || vr == gdcm::VR::LO || vr == gdcm::VR::SH || vr == gdcm::VR::CS ||
      vr == gdcm::VR::INVALID) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::string> values, text_values(group, e));
    if (values.empty()) return bad();
    std::string_view t = trim_unicode_white_space(values[0]);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text has to be digits. A value of +512 gives 512, its plus sign removed above
    // because `from_chars` does not take one, while 12.0 stops at the point and is refused, as is
    // a number that overflows.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v > max) return bad();
    return v;
  }
  return bad();
}

Result<std::span<const std::uint8_t>> DicomObject::bytes(std::uint16_t group, std::uint16_t e) const {
  const gdcm::DataElement* de = element(group, e);
  if (de == nullptr) return ConvertError::invalid(dicom_missing_element_text(group, e));
  if (de->GetSequenceOfFragments() != nullptr || holds_sequence(*de))
    return ConvertError::invalid(std::string(kDicomNotConvertible));
  return value_bytes(*de);
}

bool DicomObject::is_sequence(std::uint16_t group, std::uint16_t e) const {
  const gdcm::DataElement* de = element(group, e);
  return de != nullptr && holds_sequence(*de);
}

Result<std::size_t> DicomObject::item_count(std::uint16_t group, std::uint16_t e) const {
  const gdcm::DataElement* de = element(group, e);
  if (de == nullptr) return ConvertError::invalid(dicom_missing_element_text(group, e));
  if (!holds_sequence(*de)) return ConvertError::invalid(std::string(kDicomNotSequence));
  try {
    gdcm::SmartPointer<gdcm::SequenceOfItems> sq = de->GetValueAsSQ();
    // A sequence element without a value has no item list and counts as zero items.
    if (!sq) return std::size_t{0};
    return static_cast<std::size_t>(sq->GetNumberOfItems());
  } catch (...) {
    return ConvertError::invalid(std::string(kDicomNotSequence));
  }
}

Result<DicomObject> DicomObject::item(std::uint16_t group, std::uint16_t e, std::size_t index) const {
  const gdcm::DataElement* de = element(group, e);
  if (de == nullptr) return ConvertError::invalid(dicom_missing_element_text(group, e));
  if (!holds_sequence(*de)) return ConvertError::invalid(std::string(kDicomNotSequence));
  try {
    // A sequence read as such is owned by its element, which the file owns; one parsed from
    // bytes now (an implicit-VR or UN value) is kept alive by the item's object.
    std::shared_ptr<const void> keep = keep_;
    const gdcm::SequenceOfItems* sq =
        de->IsEmpty() ? nullptr : dynamic_cast<const gdcm::SequenceOfItems*>(&de->GetValue());
    if (sq == nullptr) {
      // The shared pointer wraps the toolkit's own counted pointer, so the parsed items live as
      // long as the child object does. It replaces the parent's hold in `keep`, since the child
      // points into this sequence.
      auto parsed = std::make_shared<gdcm::SmartPointer<gdcm::SequenceOfItems>>(de->GetValueAsSQ());
      sq = parsed->GetPointer();
      keep = parsed;
    }
    if (sq == nullptr) return ConvertError::invalid(std::string(kDicomNotSequence));
    if (index >= sq->GetNumberOfItems()) return ConvertError::invalid(std::string(kDicomNoSuchItem));
    // The toolkit numbers items from 1, so `index` 0 is its item 1.
    const gdcm::Item& it = sq->GetItem(index + 1);
    DicomObject child(file_, &it.GetNestedDataSet());
    child.keep_ = std::move(keep);
    return child;
  } catch (...) {
    return ConvertError::invalid(std::string(kDicomNotSequence));
  }
}

void DicomObject::remove(std::uint16_t group, std::uint16_t e) {
  // The file was created non-const, so casting the const away is defined. The removal shows in
  // every object that shares this data set, and pointers, spans or items taken from the element
  // earlier must not be used afterwards.
  const_cast<gdcm::DataSet*>(data_set_)->Remove(gdcm::Tag(group, e));
}

}  // namespace lq
