// PdfObject over the library's object handle. Every library call is wrapped: a type test
// or getter that the library cannot answer (damaged object, broken reference) reads as
// null or none.
#include <cfloat>
#include <cstring>
#include <new>

#include "pdf/qpdf_access.hpp"

namespace lq::pdf {

// Stores one of two things per object: a library handle built in place in raw storage, or, for
// streams made here, a shared record in owned_ while the handle stays null. Readers therefore look
// at owned_ first and then go to the handle. Typed getters test kind() before asking the library,
// and dictionary lookups reach plain dictionaries and both sorts of stream through dict_handle.
// Edits go only to direct objects that have no owned_ record; on others they do nothing. The size
// and alignment check stops the build if the library's handle outgrows these limits.
static_assert(sizeof(QPDFObjectHandle) <= 16 && alignof(QPDFObjectHandle) <= 8,
              "PdfObject keeps the library handle inline");

// Held by shared pointer, so copies of a built stream share one dictionary and one byte buffer.
// The bytes are stored as given, still in whatever encoding the dictionary's Filter names.
struct PdfObject::OwnedStream {
  QPDFObjectHandle dict;  // a direct dictionary
  Bytes raw;
};

namespace {

// The handle is created by placement new in a byte array, so launder is needed to get a valid
// pointer to it. Each constructor must have built a handle before this is called.
QPDFObjectHandle* slot(std::byte* storage) { return std::launder(reinterpret_cast<QPDFObjectHandle*>(storage)); }
const QPDFObjectHandle* slot(const std::byte* storage) {
  return std::launder(reinterpret_cast<const QPDFObjectHandle*>(storage));
}

// Turns any exception into the fallback value. The fallback is built before the call, so it must
// itself be cheap and unable to fail.
template <class F, class T>
T guarded(F&& f, T fallback) {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}

// The library spells names with their leading slash while callers here leave it off, so "Type"
// goes in as "/Type".
std::string slash(std::string_view key) {
  std::string k;
  k.reserve(key.size() + 1);
  k.push_back('/');
  k.append(key);
  return k;
}

}  // namespace

QPDFObjectHandle& PdfObjectAccess::handle(PdfObject& object) { return *slot(object.handle_); }
const QPDFObjectHandle& PdfObjectAccess::handle(const PdfObject& object) { return *slot(object.handle_); }
// The default constructor has already put a null handle in the slot, so this assigns over a live
// object instead of constructing a second one there.
PdfObject PdfObjectAccess::wrap(QPDFObjectHandle handle) {
  PdfObject out;
  *slot(out.handle_) = std::move(handle);
  return out;
}

PdfObject::PdfObject() { new (handle_) QPDFObjectHandle(QPDFObjectHandle::newNull()); }
// Copying a library handle copies a reference to the object, not its contents: a later set or
// push_back on one copy of a direct container shows through the other. dict_copy gives a separate
// dictionary.
PdfObject::PdfObject(const PdfObject& other) : owned_(other.owned_) {
  new (handle_) QPDFObjectHandle(*slot(other.handle_));
}
// The source keeps a constructed, moved-from handle, which its own destructor still destroys.
PdfObject::PdfObject(PdfObject&& other) noexcept : owned_(std::move(other.owned_)) {
  new (handle_) QPDFObjectHandle(std::move(*slot(other.handle_)));
}
PdfObject& PdfObject::operator=(const PdfObject& other) {
  if (this != &other) {
    *slot(handle_) = *slot(other.handle_);
    // Both members must change together. A leftover owned_ would make the object go on reading as
    // the old stream, since owned_ wins over the handle.
    owned_ = other.owned_;
  }
  return *this;
}
PdfObject& PdfObject::operator=(PdfObject&& other) noexcept {
  if (this != &other) {
    *slot(handle_) = std::move(*slot(other.handle_));
    owned_ = std::move(other.owned_);
  }
  return *this;
}
// The compiler sees only bytes in handle_, so the handle's destructor has to be called by hand.
PdfObject::~PdfObject() { slot(handle_)->~QPDFObjectHandle(); }

PdfObject PdfObject::null() { return PdfObject(); }
PdfObject PdfObject::boolean(bool value) { return PdfObjectAccess::wrap(QPDFObjectHandle::newBool(value)); }
PdfObject PdfObject::integer(std::int64_t value) {
  return PdfObjectAccess::wrap(QPDFObjectHandle::newInteger(static_cast<long long>(value)));
}
PdfObject PdfObject::real(double value) {
  // Written with at most six decimals and trailing zeros trimmed, so 0.5 stays 0.5 and one third
  // becomes 0.333333.
  return guarded([&] { return PdfObjectAccess::wrap(QPDFObjectHandle::newReal(value, 6, true)); }, PdfObject());
}
PdfObject PdfObject::real_from_text(std::string_view text) {
  // Keeps the number's spelling as given, with no trip through a double.
  return guarded([&] { return PdfObjectAccess::wrap(QPDFObjectHandle::newReal(std::string(text))); }, PdfObject());
}
PdfObject PdfObject::name(std::string_view bytes) { return PdfObjectAccess::wrap(QPDFObjectHandle::newName(slash(bytes))); }
PdfObject PdfObject::string(std::string_view bytes) {
  return PdfObjectAccess::wrap(QPDFObjectHandle::newString(std::string(bytes)));
}
PdfObject PdfObject::array(std::vector<PdfObject> items) {
  std::vector<QPDFObjectHandle> handles;
  handles.reserve(items.size());
  // The items were taken by value, so their handles can be moved out without touching the caller's
  // objects.
  for (auto& item : items) {
    // A stream built here cannot live inside a library array; it reads as null there.
    handles.push_back(item.owned_ ? QPDFObjectHandle::newNull() : std::move(*slot(item.handle_)));
  }
  return PdfObjectAccess::wrap(QPDFObjectHandle::newArray(handles));
}
PdfObject PdfObject::dictionary() { return PdfObjectAccess::wrap(QPDFObjectHandle::newDictionary()); }
PdfObject PdfObject::stream(const PdfObject& dict, Bytes raw) {
  PdfObject out;
  auto owned = std::make_shared<OwnedStream>();
  // The dictionary is a shallow copy, so keys set on the caller's one afterwards do not reach the
  // stream. Anything without a dictionary gives an empty one.
  owned->dict = guarded([&] { return dict.has_dict() ? PdfObjectAccess::handle(dict.dict_copy()) : QPDFObjectHandle::newDictionary(); },
                        QPDFObjectHandle::newDictionary());
  owned->raw = std::move(raw);
  out.owned_ = std::move(owned);
  return out;
}

// An indirect reference reports the type of the object it points to, not that it is a reference.
PdfKind PdfObject::kind() const {
  if (owned_) return PdfKind::Stream;
  return guarded(
      [&] {
        switch (const_cast<QPDFObjectHandle*>(slot(handle_))->getTypeCode()) {
          case ::ot_boolean:
            return PdfKind::Bool;
          case ::ot_integer:
            return PdfKind::Int;
          case ::ot_real:
            return PdfKind::Real;
          case ::ot_name:
            return PdfKind::Name;
          case ::ot_string:
            return PdfKind::String;
          case ::ot_array:
            return PdfKind::Array;
          case ::ot_dictionary:
            return PdfKind::Dict;
          case ::ot_stream:
            return PdfKind::Stream;
          // Types with no counterpart here also read as null.
          default:
            return PdfKind::Null;
        }
      },
      PdfKind::Null);
}

bool PdfObject::is_number() const {
  PdfKind k = kind();
  return k == PdfKind::Int || k == PdfKind::Real;
}

bool PdfObject::has_dict() const {
  PdfKind k = kind();
  return k == PdfKind::Dict || k == PdfKind::Stream;
}

// A stream built here belongs to no document, so it is never indirect and has no object id.
bool PdfObject::is_indirect() const { return !owned_ && slot(handle_)->isIndirect(); }

std::optional<PdfObjectId> PdfObject::object_id() const {
  if (!is_indirect()) return std::nullopt;
  QPDFObjGen og = slot(handle_)->getObjGen();
  if (og.getObj() <= 0) return std::nullopt;
  int gen = og.getGen();
  // The generation is clamped before narrowing, so 70000 becomes 65535 instead of wrapping to
  // 4464.
  return PdfObjectId{static_cast<std::uint32_t>(og.getObj()),
                     static_cast<std::uint16_t>(gen < 0 ? 0 : (gen > 65535 ? 65535 : gen))};
}

std::optional<bool> PdfObject::as_bool() const {
  if (kind() != PdfKind::Bool) return std::nullopt;
  return guarded([&]() -> std::optional<bool> { return const_cast<QPDFObjectHandle*>(slot(handle_))->getBoolValue(); },
                 std::optional<bool>());
}

std::optional<std::int64_t> PdfObject::as_int() const {
  if (kind() != PdfKind::Int) return std::nullopt;
  return guarded(
      [&]() -> std::optional<std::int64_t> { return const_cast<QPDFObjectHandle*>(slot(handle_))->getIntValue(); },
      std::optional<std::int64_t>());
}

// Integers give none here; as_number accepts both kinds.
std::optional<double> PdfObject::as_real() const {
  if (kind() != PdfKind::Real) return std::nullopt;
  return guarded(
      [&]() -> std::optional<double> {
        double v = const_cast<QPDFObjectHandle*>(slot(handle_))->getNumericValue();
        // Only NaN differs from itself; it reads as zero.
        if (v != v) return 0.0;
        // PDF reals are 32-bit values; the widened float is what every reader computes with.
        if (v > FLT_MAX) v = FLT_MAX;
        // Clamping comes before the cast because converting a double beyond float's range is
        // undefined. 1e39 becomes FLT_MAX, and 0.1 comes back as about 0.100000001.
        if (v < -FLT_MAX) v = -FLT_MAX;
        return static_cast<double>(static_cast<float>(v));
      },
      std::optional<double>());
}

std::optional<double> PdfObject::as_number() const {
  if (auto i = as_int()) return static_cast<double>(*i);
  return as_real();
}

std::optional<std::string> PdfObject::as_name() const {
  if (kind() != PdfKind::Name) return std::nullopt;
  return guarded(
      [&]() -> std::optional<std::string> {
        std::string n = const_cast<QPDFObjectHandle*>(slot(handle_))->getName();
        // Undoes slash(), so names compare and round-trip without the slash.
        if (!n.empty() && n[0] == '/') n.erase(0, 1);
        return n;
      },
      std::optional<std::string>());
}

bool PdfObject::is_name(std::string_view bytes) const {
  auto n = as_name();
  return n && *n == bytes;
}

std::optional<std::string> PdfObject::as_string() const {
  if (kind() != PdfKind::String) return std::nullopt;
  return guarded(
      [&]() -> std::optional<std::string> { return const_cast<QPDFObjectHandle*>(slot(handle_))->getStringValue(); },
      std::optional<std::string>());
}

std::size_t PdfObject::size() const {
  if (kind() != PdfKind::Array) return 0;
  return guarded(
      [&]() -> std::size_t {
        int n = const_cast<QPDFObjectHandle*>(slot(handle_))->getArrayNItems();
        return n < 0 ? 0 : static_cast<std::size_t>(n);
      },
      std::size_t{0});
}

PdfObject PdfObject::at(std::size_t index) const {
  // The library indexes with int; a larger index would change value in the cast.
  if (kind() != PdfKind::Array || index > static_cast<std::size_t>(INT32_MAX)) return PdfObject();
  return guarded(
      [&] {
        return PdfObjectAccess::wrap(const_cast<QPDFObjectHandle*>(slot(handle_))->getArrayItem(static_cast<int>(index)));
      },
      PdfObject());
}

// Gives an empty list for anything but an array, because size() is zero there.
std::vector<PdfObject> PdfObject::items() const {
  std::vector<PdfObject> out;
  std::size_t n = size();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(at(i));
  return out;
}

void PdfObject::push_back(const PdfObject& item) {
  // Indirect arrays are left alone, since appending would alter the document's own object for
  // everything that refers to it.
  if (owned_ || kind() != PdfKind::Array || is_indirect()) return;
  guarded(
      [&] {
        // A built stream exists only in owned_, so a null takes its place in the array.
        slot(handle_)->appendItem(item.owned_ ? QPDFObjectHandle::newNull() : *slot(item.handle_));
        return 0;
      },
      0);
}

// Picks the dictionary to read: the built stream's, the library stream's, or the object itself.
// Other kinds come back unchanged, so callers must still test isDictionary.
static QPDFObjectHandle dict_handle(const PdfObject& object, const std::shared_ptr<const PdfObject::OwnedStream>& owned,
                                    const QPDFObjectHandle& handle) {
  (void)object;
  if (owned) return owned->dict;
  QPDFObjectHandle h = handle;
  if (h.isStream()) return h.getDict();
  return h;
}

// A missing key and an object without a dictionary both read as null; has_key tells whether the
// key is there.
PdfObject PdfObject::get(std::string_view key) const {
  return guarded(
      [&] {
        QPDFObjectHandle d = dict_handle(*this, owned_, *slot(handle_));
        if (!d.isDictionary()) return PdfObject();
        return PdfObjectAccess::wrap(d.getKey(slash(key)));
      },
      PdfObject());
}

bool PdfObject::has_key(std::string_view key) const {
  return guarded(
      [&] {
        QPDFObjectHandle d = dict_handle(*this, owned_, *slot(handle_));
        return d.isDictionary() && d.hasKey(slash(key));
      },
      false);
}

std::vector<std::string> PdfObject::keys() const {
  return guarded(
      [&] {
        std::vector<std::string> out;
        QPDFObjectHandle d = dict_handle(*this, owned_, *slot(handle_));
        if (!d.isDictionary()) return out;
        for (const std::string& k : d.getKeys()) out.push_back(k.size() > 0 && k[0] == '/' ? k.substr(1) : k);
        return out;
      },
      std::vector<std::string>());
}

void PdfObject::set(std::string_view key, const PdfObject& value) {
  // Also covers streams of both sorts: to change one, edit a dict_copy and build a new stream from
  // it.
  if (owned_ || is_indirect()) return;
  guarded(
      [&] {
        if (slot(handle_)->isDictionary()) {
          slot(handle_)->replaceKey(slash(key), value.owned_ ? QPDFObjectHandle::newNull() : *slot(value.handle_));
        }
        return 0;
      },
      0);
}

void PdfObject::remove(std::string_view key) {
  if (owned_ || is_indirect()) return;
  guarded(
      [&] {
        if (slot(handle_)->isDictionary()) slot(handle_)->removeKey(slash(key));
        return 0;
      },
      0);
}

// The result is a new direct dictionary, which set and remove will accept even when the source is
// indirect. Only the top level is copied; nested direct containers may still be shared.
PdfObject PdfObject::dict_copy() const {
  return guarded(
      [&] {
        QPDFObjectHandle d = dict_handle(*this, owned_, *slot(handle_));
        if (!d.isDictionary()) return PdfObject();
        return PdfObjectAccess::wrap(d.shallowCopy());
      },
      PdfObject());
}

// Unlike dict_copy, this hands out the stream's own dictionary, so a set on the result changes the
// stream.
PdfObject PdfObject::stream_dict() const {
  if (owned_) return PdfObjectAccess::wrap(owned_->dict);
  return guarded(
      [&] {
        QPDFObjectHandle h = *slot(handle_);
        if (!h.isStream()) return PdfObject();
        return PdfObjectAccess::wrap(h.getDict());
      },
      PdfObject());
}

// Returns the bytes with their filters still applied. A non-stream gives empty bytes, not an
// error. The try is written out here so that the library's message reaches the caller.
Result<Bytes> PdfObject::raw_bytes() const {
  if (owned_) return owned_->raw;
  try {
    QPDFObjectHandle h = *slot(handle_);
    if (!h.isStream()) return Bytes{};
    std::shared_ptr<Buffer> buffer = h.getRawStreamData();
    const unsigned char* p = buffer->getBuffer();
    return Bytes(p, p + buffer->getSize());
  } catch (const std::exception& e) {
    return ConvertError::pdf(e.what());
  } catch (...) {
    return ConvertError::pdf("stream data could not be read");
  }
}

// Filter may be one name or an array of names; both give a list in file order, the order in which
// decoding applies them. Array items that are not names are skipped.
std::vector<std::string> PdfObject::filter_names() const {
  std::vector<std::string> out;
  PdfObject filter = get("Filter");
  if (auto n = filter.as_name()) {
    out.push_back(*n);
  } else if (filter.is_array()) {
    for (const PdfObject& item : filter.items()) {
      if (auto n = item.as_name()) out.push_back(*n);
    }
  }
  return out;
}

// Relabels the stream without encoding or decoding anything, so the list must describe the raw
// bytes as they already are. An empty list removes Filter.
Result<PdfObject> PdfObject::copy_with_filters(const std::vector<std::string>& filters) const {
  if (!is_stream()) return ConvertError::pdf("object is not a stream");
  LQ_ASSIGN_OR_RETURN(Bytes raw, raw_bytes());
  // The copy is direct, which remove and set below require, and it keeps the source's Filter
  // intact.
  PdfObject dict = stream_dict().dict_copy();
  if (filters.empty()) {
    dict.remove("Filter");
  } else {
    std::vector<PdfObject> names;
    for (const std::string& f : filters) names.push_back(PdfObject::name(f));
    dict.set("Filter", PdfObject::array(std::move(names)));
  }
  return PdfObject::stream(dict, std::move(raw));
}

// Compares identity, not contents. Built streams match only when they share one record; other
// objects need equal object ids, so a direct object does not match even itself.
bool PdfObject::same_object(const PdfObject& other) const {
  if (owned_ || other.owned_) return owned_ == other.owned_;
  auto a = object_id();
  auto b = other.object_id();
  return a && b && *a == *b;
}

// Consumes the result: the bytes are moved out, and an error is rebuilt as a PDF error from its
// message alone.
Result<Bytes> DecodeResult::into_result() && {
  if (error_) return ConvertError::pdf(error_->message);
  return std::move(bytes_);
}

}  // namespace lq::pdf
