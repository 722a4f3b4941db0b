// PdfObject over the library's object handle. Every library call is wrapped: a type test
// or getter that the library cannot answer (damaged object, broken reference) reads as
// null or none.
#include <cfloat>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>

#include "pdf/objects/qpdf_access.hpp"

namespace lq::pdf {

// Gives values one type with three backings: scalars, text and arrays kept in plain fields, a
// library handle built by placement new in inline storage (so the handle must fit, as asserted
// here), or a shared stream made in memory. Readers test owned_ first, then rep_, and touch the
// handle only for library values. Plain values get a handle on demand through make_handle and
// fresh_handle, and what comes back from the library enters through wrap, which also counts
// indirect objects per thread. Dictionaries have no plain form, so edits to them go straight to
// the handle.
static_assert(sizeof(QPDFObjectHandle) <= 16 && alignof(QPDFObjectHandle) <= 8,
              "PdfObject keeps the library handle inline");

// Held by shared_ptr: copies of a PdfObject share one stream, and same_object compares that
// pointer.
struct PdfObject::OwnedStream {
  QPDFObjectHandle dict;  // a direct dictionary
  Bytes raw;
};

namespace {

// Forming the pointer is harmless for a plain value, but it may be dereferenced only while
// handle_live_ is set. The launder is needed because the storage is declared as bytes and the
// handle is placed in it later.
QPDFObjectHandle* slot(std::byte* storage) { return std::launder(reinterpret_cast<QPDFObjectHandle*>(storage)); }

// The result type comes from the fallback, which is why callers spell out std::optional or
// std::size_t{0}. The fallback is an argument, so it is built before the try and its own
// exceptions are not caught.
template <class F, class T>
T guarded(F&& f, T fallback) {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}

// Keys and names carry no slash on our side, while the library expects one: "Font" becomes
// "/Font".
std::string slash(std::string_view key) {
  std::string k;
  k.reserve(key.size() + 1);
  k.push_back('/');
  k.append(key);
  return k;
}

}  // namespace

namespace {

// A real as PDF readers keep it: the 32-bit value, widened; NaN reads as 0.
double as_pdf_real(double v) {
  // Only NaN differs from itself.
  if (v != v) return 0.0;
  // Clamped before the cast, since converting a double beyond the float range is undefined: 1e39
  // becomes FLT_MAX, and so does infinity.
  if (v > FLT_MAX) v = FLT_MAX;
  if (v < -FLT_MAX) v = -FLT_MAX;
  // The round trip drops the extra precision: 0.1 comes back as about 0.1000000015.
  return static_cast<double>(static_cast<float>(v));
}

// Plain decimal digits (an optional '-', digits with at most one point, at least one
// digit): the form a real operand takes. Anything else is left to the library.
std::optional<double> parse_plain_real(std::string_view text) {
  // Index of the first character after the sign; it is 1 exactly when the text is negative, which
  // the clamp below relies on.
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  bool digit = false, point = false;
  // Accepts "-.5" and "7."; refuses "+5", "1e3" and "1.2.3".
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] >= '0' && text[k] <= '9') {
      digit = true;
    } else if (text[k] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Stops "", "-" and ".", which pass the loop without a digit.
  if (!digit) return std::nullopt;
  double v = 0;
  // Parses from the start of the text, as from_chars takes the '-' itself. It ignores the locale,
  // so the point is always '.'.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too many digits for a double: the sign decides which end it is clamped to.
    v = i == 1 ? -FLT_MAX : FLT_MAX;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return v;
}

}  // namespace

// Unlike handle(), this caches nothing: a plain value yields a new direct object at each call,
// while a library value yields another handle to the same object. A stream built here has no
// library form and becomes null.
QPDFObjectHandle PdfObjectAccess::fresh_handle(const PdfObject& object) {
  using Rep = PdfObject::Rep;
  if (object.owned_) return QPDFObjectHandle::newNull();
  if (object.rep_ == Rep::Library) return *slot(object.handle_);
  return guarded(
      [&] {
        switch (object.rep_) {
          case Rep::Bool: return QPDFObjectHandle::newBool(object.scalar_.boolean);
          case Rep::Int: return QPDFObjectHandle::newInteger(static_cast<long long>(object.scalar_.integer));
          case Rep::Real:
            // A real read from text keeps its own digits, so "1.50" stays "1.50". One made from a
            // double gets at most six decimals with trailing zeros trimmed: the widened 0.1 is
            // written "0.1".
            return object.text_.empty() ? QPDFObjectHandle::newReal(object.scalar_.real, 6, true)
                                        : QPDFObjectHandle::newReal(object.text_);
          case Rep::Name: return QPDFObjectHandle::newName(slash(object.text_));
          case Rep::String: return QPDFObjectHandle::newString(object.text_);
          case Rep::Array: {
            std::vector<QPDFObjectHandle> handles;
            handles.reserve(object.items_->size());
            // Recurses, so nested plain arrays are converted all the way down.
            for (const PdfObject& item : *object.items_) handles.push_back(fresh_handle(item));
            return QPDFObjectHandle::newArray(handles);
          }
          default: return QPDFObjectHandle::newNull();
        }
      },
      QPDFObjectHandle::newNull());
}

// Const because the handle is only a cache of the plain fields. A library value must already have
// a live handle, as fresh_handle would read the slot to copy it. The flag is set last, so a throw
// leaves nothing to destroy.
void PdfObject::make_handle() const {
  if (handle_live_) return;
  new (handle_) QPDFObjectHandle(PdfObjectAccess::fresh_handle(*this));
  handle_live_ = true;
}

// Can be called repeatedly. It leaves rep_ alone, so for a library value the caller must refill
// the slot or change rep_ before the object is read again.
void PdfObject::drop_handle() noexcept {
  if (handle_live_) slot(handle_)->~QPDFObjectHandle();
  handle_live_ = false;
}

// The reference points into the object itself and ends when the object is assigned to, destroyed
// or drops its handle.
QPDFObjectHandle& PdfObjectAccess::handle(PdfObject& object) {
  object.make_handle();
  return *slot(object.handle_);
}
const QPDFObjectHandle& PdfObjectAccess::handle(const PdfObject& object) {
  object.make_handle();
  return *slot(object.handle_);
}
namespace {
// Only ever grows; PdfDocument subtracts a base value to get its own count. Being per thread, that
// base has to be taken again when a document moves to another thread, as use_on_this_thread does.
thread_local std::uint64_t t_indirect_wrapped = 0;
}  // namespace

std::uint64_t indirect_objects_wrapped() { return t_indirect_wrapped; }

// Counts wraps, not distinct objects: fetching the same indirect object twice adds two. Copying a
// PdfObject adds nothing.
PdfObject PdfObjectAccess::wrap(QPDFObjectHandle handle) {
  if (handle.isIndirect()) ++t_indirect_wrapped;
  PdfObject out;
  new (out.handle_) QPDFObjectHandle(std::move(handle));
  out.handle_live_ = true;
  out.rep_ = PdfObject::Rep::Library;
  return out;
}

PdfObject::PdfObject() = default;
// Only a library value copies its handle; a plain one makes its own when asked. Array items are
// shared, not cloned, so a push_back through one copy shows in the other.
PdfObject::PdfObject(const PdfObject& other)
    : rep_(other.rep_), scalar_(other.scalar_), text_(other.text_), items_(other.items_), owned_(other.owned_) {
  if (other.library()) {
    new (handle_) QPDFObjectHandle(*slot(other.handle_));
    handle_live_ = true;
  }
}
// Needs a live handle in other and none here, since placement new would overwrite one without
// destroying it. The moved-from handle stays live in other and still has to be destroyed there.
void PdfObject::take_handle(PdfObject& other) noexcept {
  new (handle_) QPDFObjectHandle(std::move(*slot(other.handle_)));
  handle_live_ = true;
}
PdfObject& PdfObject::operator=(const PdfObject& other) {
  // Without this test, self-assignment would destroy the handle it is about to copy.
  if (this != &other) {
    drop_handle();
    rep_ = other.rep_;
    scalar_ = other.scalar_;
    text_ = other.text_;
    items_ = other.items_;
    owned_ = other.owned_;
    if (other.library()) {
      new (handle_) QPDFObjectHandle(*slot(other.handle_));
      handle_live_ = true;
    }
  }
  return *this;
}
// A moved-from array keeps Rep::Array but loses its items, so the source may afterwards only be
// assigned to or destroyed.
PdfObject& PdfObject::operator=(PdfObject&& other) noexcept {
  if (this != &other) {
    drop_handle();
    rep_ = other.rep_;
    scalar_ = other.scalar_;
    text_ = std::move(other.text_);
    items_ = std::move(other.items_);
    owned_ = std::move(other.owned_);
    if (other.library()) {
      new (handle_) QPDFObjectHandle(std::move(*slot(other.handle_)));
      handle_live_ = true;
    }
  }
  return *this;
}

PdfObject PdfObject::null() { return PdfObject(); }
PdfObject PdfObject::boolean(bool value) {
  PdfObject out;
  out.rep_ = Rep::Bool;
  out.scalar_.boolean = value;
  return out;
}
PdfObject PdfObject::integer(std::int64_t value) {
  PdfObject out;
  out.rep_ = Rep::Int;
  out.scalar_.integer = value;
  return out;
}
PdfObject PdfObject::real(double value) {
  PdfObject out;
  out.rep_ = Rep::Real;
  out.scalar_.real = as_pdf_real(value);
  return out;
}
// Plain text keeps both the value for reading and the digits for writing. Such text has at least
// one digit, so text_ is never empty here, which is how fresh_handle tells it from real().
PdfObject PdfObject::real_from_text(std::string_view text) {
  if (auto v = parse_plain_real(text)) {
    PdfObject out;
    out.rep_ = Rep::Real;
    out.scalar_.real = as_pdf_real(*v);
    out.text_.assign(text);
    return out;
  }
  return guarded([&] { return PdfObjectAccess::wrap(QPDFObjectHandle::newReal(std::string(text))); }, PdfObject());
}
PdfObject PdfObject::name(std::string_view bytes) {
  PdfObject out;
  out.rep_ = Rep::Name;
  out.text_.assign(bytes);
  return out;
}
PdfObject PdfObject::string(std::string_view bytes) {
  PdfObject out;
  out.rep_ = Rep::String;
  out.text_.assign(bytes);
  return out;
}
PdfObject PdfObject::array(std::vector<PdfObject> items) {
  // A stream built here cannot be an array item; it reads as null there.
  for (PdfObject& item : items) {
    // Replaced rather than dropped, so the items after it keep their index.
    if (item.owned_) item = PdfObject();
  }
  PdfObject out;
  out.rep_ = Rep::Array;
  out.items_ = std::make_shared<std::vector<PdfObject>>(std::move(items));
  return out;
}
PdfObject PdfObject::dictionary() { return PdfObjectAccess::wrap(QPDFObjectHandle::newDictionary()); }
// Takes the keys of a dictionary or of another stream; any other value gives an empty dictionary.
// The copy keeps later set or remove calls on the caller's dict from reaching this stream. Length
// is not adjusted to raw.
PdfObject PdfObject::stream(const PdfObject& dict, Bytes raw) {
  PdfObject out;
  auto owned = std::make_shared<OwnedStream>();
  owned->dict = guarded(
      [&] { return dict.has_dict() ? PdfObjectAccess::handle(dict.dict_copy()) : QPDFObjectHandle::newDictionary(); },
      QPDFObjectHandle::newDictionary());
  owned->raw = std::move(raw);
  out.owned_ = std::move(owned);
  return out;
}

// Asking the library for the type resolves an indirect reference, so this can read from the file;
// a reference that fails to resolve reads as Null.
PdfKind PdfObject::kind() const {
  if (owned_) return PdfKind::Stream;
  switch (rep_) {
    case Rep::Library: break;
    case Rep::Bool: return PdfKind::Bool;
    case Rep::Int: return PdfKind::Int;
    case Rep::Real: return PdfKind::Real;
    case Rep::Name: return PdfKind::Name;
    case Rep::String: return PdfKind::String;
    case Rep::Array: return PdfKind::Array;
    default: return PdfKind::Null;
  }
  return guarded(
      [&] {
        switch (const_cast<QPDFObjectHandle*>(slot(handle_))->getTypeCode()) {
          case ::ot_boolean: return PdfKind::Bool;
          case ::ot_integer: return PdfKind::Int;
          case ::ot_real: return PdfKind::Real;
          case ::ot_name: return PdfKind::Name;
          case ::ot_string: return PdfKind::String;
          case ::ot_array: return PdfKind::Array;
          case ::ot_dictionary: return PdfKind::Dict;
          case ::ot_stream: return PdfKind::Stream;
          default: return PdfKind::Null;
        }
      },
      PdfKind::Null);
}

bool PdfObject::is_number() const {
  PdfKind k = kind();
  return k == PdfKind::Int || k == PdfKind::Real;
}

// Streams count because get, has_key and keys reach a stream's dictionary directly.
bool PdfObject::has_dict() const {
  PdfKind k = kind();
  return k == PdfKind::Dict || k == PdfKind::Stream;
}

bool PdfObject::is_indirect() const { return !owned_ && library() && slot(handle_)->isIndirect(); }

// The generation is clamped to 16 bits: 70000 gives 65535 and -1 gives 0. Direct objects have no
// id.
std::optional<PdfObjectId> PdfObject::object_id() const {
  if (!is_indirect()) return std::nullopt;
  QPDFObjGen og = slot(handle_)->getObjGen();
  if (og.getObj() <= 0) return std::nullopt;
  int gen = og.getGen();
  return PdfObjectId{static_cast<std::uint32_t>(og.getObj()),
                     static_cast<std::uint16_t>(gen < 0 ? 0 : (gen > 65535 ? 65535 : gen))};
}

std::optional<bool> PdfObject::as_bool() const {
  if (kind() != PdfKind::Bool) return std::nullopt;
  if (!library()) return scalar_.boolean;
  return guarded([&]() -> std::optional<bool> { return const_cast<QPDFObjectHandle*>(slot(handle_))->getBoolValue(); },
                 std::optional<bool>());
}

// No conversion between number kinds: a real 3.0 gives none here. Use as_number to accept both.
std::optional<std::int64_t> PdfObject::as_int() const {
  if (kind() != PdfKind::Int) return std::nullopt;
  if (!library()) return scalar_.integer;
  return guarded(
      [&]() -> std::optional<std::int64_t> { return const_cast<QPDFObjectHandle*>(slot(handle_))->getIntValue(); },
      std::optional<std::int64_t>());
}

// Library reals go through the same narrowing as ours, so a number reads alike whichever way it
// came in.
std::optional<double> PdfObject::as_real() const {
  if (kind() != PdfKind::Real) return std::nullopt;
  if (!library()) return scalar_.real;
  return guarded(
      [&]() -> std::optional<double> {
        return as_pdf_real(const_cast<QPDFObjectHandle*>(slot(handle_))->getNumericValue());
      },
      std::optional<double>());
}

// Integers are not narrowed to 32 bits as reals are: 16777217 stays exact, while the real
// 16777217.0 reads as 16777216. Beyond 2^53 an integer may round in the double.
std::optional<double> PdfObject::as_number() const {
  if (!owned_) {
    if (rep_ == Rep::Int) return static_cast<double>(scalar_.integer);
    if (rep_ == Rep::Real) return scalar_.real;
  }
  if (auto i = as_int()) return static_cast<double>(*i);
  return as_real();
}

std::optional<std::string> PdfObject::as_name() const {
  if (kind() != PdfKind::Name) return std::nullopt;
  if (!library()) return text_;
  return guarded(
      [&]() -> std::optional<std::string> {
        std::string n = const_cast<QPDFObjectHandle*>(slot(handle_))->getName();
        // Removes just the one slash that the library puts in front: "/Type" gives "Type".
        if (!n.empty() && n[0] == '/') n.erase(0, 1);
        return n;
      },
      std::optional<std::string>());
}

bool PdfObject::is_name(std::string_view bytes) const {
  if (!owned_ && rep_ == Rep::Name) return text_ == bytes;
  auto n = as_name();
  return n && *n == bytes;
}

std::optional<std::string> PdfObject::as_string() const {
  if (kind() != PdfKind::String) return std::nullopt;
  if (!library()) return text_;
  return guarded(
      [&]() -> std::optional<std::string> { return const_cast<QPDFObjectHandle*>(slot(handle_))->getStringValue(); },
      std::optional<std::string>());
}

// Zero for anything but an array, so a loop over size() and at() needs no type test first.
std::size_t PdfObject::size() const {
  if (kind() != PdfKind::Array) return 0;
  if (!library()) return items_->size();
  return guarded(
      [&]() -> std::size_t {
        int n = const_cast<QPDFObjectHandle*>(slot(handle_))->getArrayNItems();
        return n < 0 ? 0 : static_cast<std::size_t>(n);
      },
      std::size_t{0});
}

PdfObject PdfObject::at(std::size_t index) const {
  // The library takes an int index, and a larger value would change in the cast.
  if (kind() != PdfKind::Array || index > static_cast<std::size_t>(INT32_MAX)) return PdfObject();
  if (!library()) return index < items_->size() ? (*items_)[index] : PdfObject();
  return guarded(
      [&] {
        return PdfObjectAccess::wrap(
            const_cast<QPDFObjectHandle*>(slot(handle_))->getArrayItem(static_cast<int>(index)));
      },
      PdfObject());
}

// Adding to or removing from the returned vector leaves the array as it was. For a library array
// each item is wrapped anew, which raises the count of indirect objects.
std::vector<PdfObject> PdfObject::items() const {
  if (!owned_ && rep_ == Rep::Array) return *items_;
  std::vector<PdfObject> out;
  std::size_t n = size();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(at(i));
  return out;
}

// Does nothing, silently, on a non-array, a stream or an array reached by reference; callers get
// no sign of it.
void PdfObject::push_back(const PdfObject& item) {
  if (owned_ || kind() != PdfKind::Array || is_indirect()) return;
  if (!library()) {
    items_->push_back(item.owned_ ? PdfObject() : item);
    drop_handle();  // a handle made before no longer holds every item
    return;
  }
  guarded(
      [&] {
        slot(handle_)->appendItem(PdfObjectAccess::fresh_handle(item));
        return 0;
      },
      0);
}

// The dictionary of a dictionary or stream; null for anything else.
static QPDFObjectHandle dict_handle(const std::shared_ptr<const PdfObject::OwnedStream>& owned, bool library,
                                    const QPDFObjectHandle* handle) {
  if (owned) return owned->dict;
  if (!library) return QPDFObjectHandle::newNull();
  QPDFObjectHandle h = *handle;
  if (h.isStream()) return h.getDict();
  // May still be an array, a name or any other type, so callers test isDictionary before using it.
  return h;
}

// A missing key, or a value that has no dictionary, gives null, so lookups can be chained:
// get("Resources").get("Font") is null when either is absent.
PdfObject PdfObject::get(std::string_view key) const {
  return guarded(
      [&] {
        // The slot may be empty for a plain value; dict_handle reads it only when library() holds.
        QPDFObjectHandle d = dict_handle(owned_, library(), slot(handle_));
        if (!d.isDictionary()) return PdfObject();
        return PdfObjectAccess::wrap(d.getKey(slash(key)));
      },
      PdfObject());
}

bool PdfObject::has_key(std::string_view key) const {
  return guarded(
      [&] {
        QPDFObjectHandle d = dict_handle(owned_, library(), slot(handle_));
        return d.isDictionary() && d.hasKey(slash(key));
      },
      false);
}

// Sorted, as the library returns a set, and without the slash, so each key can be passed back to
// get.
std::vector<std::string> PdfObject::keys() const {
  return guarded(
      [&] {
        std::vector<std::string> out;
        QPDFObjectHandle d = dict_handle(owned_, library(), slot(handle_));
        if (!d.isDictionary()) return out;
        for (const std::string& k : d.getKeys()) out.push_back(k.size() > 0 && k[0] == '/' ? k.substr(1) : k);
        return out;
      },
      std::vector<std::string>());
}

// Edits direct dictionaries only and ignores the rest silently. To change one that is indirect or
// belongs to a stream, take a dict_copy first and edit that.
void PdfObject::set(std::string_view key, const PdfObject& value) {
  if (owned_ || !library() || is_indirect()) return;
  guarded(
      [&] {
        if (slot(handle_)->isDictionary()) {
          slot(handle_)->replaceKey(slash(key), PdfObjectAccess::fresh_handle(value));
        }
        return 0;
      },
      0);
}

void PdfObject::remove(std::string_view key) {
  if (owned_ || !library() || is_indirect()) return;
  guarded(
      [&] {
        if (slot(handle_)->isDictionary()) slot(handle_)->removeKey(slash(key));
        return 0;
      },
      0);
}

// The copy is a direct object even when the source is indirect, so set and remove accept it.
PdfObject PdfObject::dict_copy() const {
  return guarded(
      [&] {
        QPDFObjectHandle d = dict_handle(owned_, library(), slot(handle_));
        if (!d.isDictionary()) return PdfObject();
        return PdfObjectAccess::wrap(d.shallowCopy());
      },
      PdfObject());
}

// Gives the stream's own dictionary, not a copy, so an edit to the result changes the stream. A
// plain dictionary gives null here, unlike with get.
PdfObject PdfObject::stream_dict() const {
  if (owned_) return PdfObjectAccess::wrap(owned_->dict);
  if (!library()) return PdfObject();
  return guarded(
      [&] {
        QPDFObjectHandle h = *slot(handle_);
        if (!h.isStream()) return PdfObject();
        return PdfObjectAccess::wrap(h.getDict());
      },
      PdfObject());
}

// Zero for a library stream too, whatever its length.
std::size_t PdfObject::owned_raw_size() const { return owned_ ? owned_->raw.size() : 0; }

// The bytes as stored, with no filter undone. A value that is not a stream gives empty bytes
// rather than an error; only a failed read is reported, which is why guarded is not used here.
Result<Bytes> PdfObject::raw_bytes() const {
  if (owned_) return owned_->raw;
  if (!library()) return Bytes{};
  try {
    QPDFObjectHandle h = *slot(handle_);
    if (!h.isStream()) return Bytes{};
    std::shared_ptr<Buffer> buffer = h.getRawStreamData();
    const unsigned char* p = buffer->getBuffer();
    // Copied out, as p is valid only while buffer lives.
    return Bytes(p, p + buffer->getSize());
  } catch (const std::exception& e) {
    return library_error(e);
  } catch (...) {
    return ConvertError::pdf("invalid PDF: stream data could not be read");
  }
}

// A single name gives one entry, an array its names in order. Items that are not names are
// skipped, so an index in the result may differ from the one in Filter.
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

// Relabels the stream without touching its data: the caller must pass filters that match the raw
// bytes. Other keys, such as DecodeParms, are carried over unchanged.
Result<PdfObject> PdfObject::copy_with_filters(const std::vector<std::string>& filters) const {
  if (!is_stream()) return ConvertError::pdf("object is not a stream");
  LQ_ASSIGN_OR_RETURN(Bytes raw, raw_bytes());
  // The copy is what keeps the edits below off the source stream's dictionary.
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

// Identity, not equality. Streams built here match when they share the same data, library objects
// when their ids agree. Direct objects have no id, so one does not match even itself.
bool PdfObject::same_object(const PdfObject& other) const {
  if (owned_ || other.owned_) return owned_ == other.owned_;
  auto a = object_id();
  auto b = other.object_id();
  return a && b && *a == *b;
}

// Callable only on an expiring result, because the bytes are moved out. An error keeps its message
// and becomes a pdf error.
Result<Bytes> DecodeResult::into_result() && {
  if (error_) return ConvertError::pdf(error_->message);
  return std::move(bytes_);
}

}  // namespace lq::pdf
