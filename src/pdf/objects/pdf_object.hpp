// The PDF object layer: our own value type over the object library's handles, the loaded
// document, and stream decoding under a byte limit.
//
// Nothing in this header throws, and no library type or exception crosses it. Every call
// into the library happens inside pdf_object.cpp / pdf_document.cpp / pdf_decode.cpp and
// is wrapped there; a library failure becomes either a neutral fallback (a getter answers
// "none", a lookup answers null) or a ConvertError of the Pdf kind carrying the library's
// own text.
//
// Ownership and threads: a PdfObject is a cheap shared handle into one PdfDocument (or a
// direct value that belongs to no document). Objects of one document must only be used on
// the thread that loaded it, and only while the document lives: the library's objects are
// not thread-safe. Each page worker therefore loads its own PdfDocument over the same
// shared bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq::pdf {

using Bytes = std::vector<std::uint8_t>;

// Object number and generation of an indirect object.
struct PdfObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
  friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

struct PdfObjectIdHash {
  std::size_t operator()(const PdfObjectId& id) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
  }
};

enum class PdfKind { Null, Bool, Int, Real, Name, String, Array, Dict, Stream };

class PdfDocument;

// One PDF value. A handle that came out of the document through an indirect reference
// remembers that reference (`object_id`); every other accessor sees the referenced object
// (references are followed transparently; a broken reference reads as null).
//
// Scalars and arrays made here (null, booleans, numbers, names, strings, arrays of them:
// every content operand) are held by value, without a library object; one is made from
// them only when such a value is put into a library dictionary. Copies of an array share
// its items, as copies of a document's array do.
//
// Streams come in two forms with one interface: streams of the document, and streams built
// here (inline images, copies with new filters), which own their dictionary and raw bytes.
class PdfObject {
 public:
  PdfObject();  // null
  PdfObject(const PdfObject& other);
  PdfObject(PdfObject&& other) noexcept
      : rep_(other.rep_),
        scalar_(other.scalar_),
        text_(std::move(other.text_)),
        items_(std::move(other.items_)),
        owned_(std::move(other.owned_)) {
    if (rep_ == Rep::Library) take_handle(other);
  }
  PdfObject& operator=(const PdfObject& other);
  PdfObject& operator=(PdfObject&& other) noexcept;
  ~PdfObject() {
    if (handle_live_) drop_handle();
  }

  // Constructors of direct values (no document needed), used by the content tokenizer and
  // the inline-image decoder.
  static PdfObject null();
  static PdfObject boolean(bool value);
  static PdfObject integer(std::int64_t value);
  static PdfObject real(double value);
  // A real from its token text as written (digits, one point, an optional sign); keeps the
  // exact digits without formatting the number again.
  static PdfObject real_from_text(std::string_view text);
  static PdfObject name(std::string_view bytes);    // without the leading slash
  static PdfObject string(std::string_view bytes);  // raw string bytes
  static PdfObject array(std::vector<PdfObject> items = {});
  static PdfObject dictionary();  // empty; fill with set()
  // A stream owned by this value: `dict` must be a dictionary (copied), `raw` its raw
  // (still encoded) data. Decoding applies the dictionary's Filter as usual.
  static PdfObject stream(const PdfObject& dict, Bytes raw);

  // Kind of the (referenced) value. Never throws; anything the library cannot read is Null.
  PdfKind kind() const;
  bool is_null() const { return kind() == PdfKind::Null; }
  bool is_bool() const { return kind() == PdfKind::Bool; }
  bool is_int() const { return kind() == PdfKind::Int; }
  bool is_real() const { return kind() == PdfKind::Real; }
  bool is_number() const;
  bool is_name() const { return kind() == PdfKind::Name; }
  bool is_string() const { return kind() == PdfKind::String; }
  bool is_array() const { return kind() == PdfKind::Array; }
  bool is_dict() const { return kind() == PdfKind::Dict; }
  bool is_stream() const { return kind() == PdfKind::Stream; }
  // A dictionary or the dictionary of a stream.
  bool has_dict() const;

  // The reference this handle was reached through, when it was an indirect reference.
  bool is_indirect() const;
  std::optional<PdfObjectId> object_id() const;

  // Typed getters: none for any other kind.
  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_int() const;
  // A real as the 32-bit value PDF readers keep, widened to 64 bits.
  std::optional<double> as_real() const;
  // An integer or a real, widened to a 64-bit float.
  std::optional<double> as_number() const;
  // Name bytes without the slash, # escapes decoded.
  std::optional<std::string> as_name() const;
  bool is_name(std::string_view bytes) const;
  std::optional<std::string> as_string() const;  // string bytes as stored (no text decoding)

  // Arrays: size 0 and null items for any other kind.
  std::size_t size() const;
  PdfObject at(std::size_t index) const;
  std::vector<PdfObject> items() const;
  void push_back(const PdfObject& item);  // only for direct arrays built here

  // Dictionaries (and a stream's dictionary): null for a missing key. Keys without slash.
  PdfObject get(std::string_view key) const;
  bool has_key(std::string_view key) const;
  // Keys in the library's order (ascending bytes), without slash.
  std::vector<std::string> keys() const;
  // Only for direct dictionaries built here (or copies): set or remove one entry.
  void set(std::string_view key, const PdfObject& value);
  void remove(std::string_view key);
  // A direct copy of a dictionary (or of a stream's dictionary) whose entries can be
  // changed without touching the document. Null for any other kind.
  PdfObject dict_copy() const;

  // Streams: the stream's dictionary (null for other kinds) and its raw bytes (empty for
  // other kinds; a raw read the library fails gives a Pdf error).
  PdfObject stream_dict() const;
  Result<Bytes> raw_bytes() const;
  // The length of the raw bytes of a stream built here (0 for any other value).
  std::size_t owned_raw_size() const;
  // The Filter names in order (a single name or an array of names; other elements are
  // skipped), without slashes.
  std::vector<std::string> filter_names() const;
  // A stream owned by the value, with the same raw data and a copy of the dictionary whose
  // Filter is replaced by `filters` (entry removed when empty). DecodeParms is kept.
  Result<PdfObject> copy_with_filters(const std::vector<std::string>& filters) const;

  // Identity of the underlying library object (same object, not equal content).
  bool same_object(const PdfObject& other) const;

 private:
  friend struct PdfObjectAccess;  // the layer's own files reach the library handle

 public:
  struct OwnedStream;  // defined in pdf_object.cpp

 private:
  // What the value is: the library's handle, or a scalar held here.
  enum class Rep : std::uint8_t { Library, Null, Bool, Int, Real, Name, String, Array };

  // The library handle of a scalar held here, made on first use.
  void make_handle() const;
  void drop_handle() noexcept;
  void take_handle(PdfObject& other) noexcept;  // moves other's library handle into this
  bool library() const { return rep_ == Rep::Library; }

  Rep rep_ = Rep::Null;
  mutable bool handle_live_ = false;  // handle_ holds a constructed library handle
  union Scalar {
    bool boolean;
    std::int64_t integer;
    double real;  // already the 32-bit value as_real answers
  } scalar_{};
  std::string text_;                               // name or string bytes; a real's digits as written (may be empty)
  std::shared_ptr<std::vector<PdfObject>> items_;  // the items of an array made here
  alignas(8) mutable std::byte handle_[16];        // the library's handle (a shared pointer), by value
  std::shared_ptr<const OwnedStream> owned_;       // set for streams built here
};

// Outcome of decoding a stream under a byte limit: the bytes, or an error that says
// whether the limit was the cause.
struct DecodeError {
  bool limit_hit = false;  // the decoded output would exceed the limit
  std::string message;     // the decoder's text (shown to the user as a Pdf error)
};

class [[nodiscard]] DecodeResult {
 public:
  DecodeResult(Bytes bytes) : bytes_(std::move(bytes)) {}
  DecodeResult(DecodeError error) : error_(std::move(error)) {}
  bool ok() const { return !error_.has_value(); }
  bool limit_hit() const { return error_ && error_->limit_hit; }
  Bytes& bytes() { return bytes_; }
  const DecodeError& error() const { return *error_; }
  // The bytes, or the error as a Pdf ConvertError with the decoder's text.
  Result<Bytes> into_result() &&;
  // The data ended before a filter's end of data (compressed data cut short): the bytes
  // are what was decoded before the cut.
  bool cut_short() const { return cut_short_; }
  void set_cut_short() { cut_short_ = true; }

 private:
  Bytes bytes_;
  std::optional<DecodeError> error_;
  bool cut_short_ = false;
};

// Decodes the stream's data through all of its filters (FlateDecode, LZWDecode,
// ASCII85Decode, ASCIIHexDecode, RunLengthDecode, with the Flate/LZW predictors of their
// DecodeParms). Output beyond `limit` bytes stops the decoder at once (limit_hit). An
// unsupported filter (DCT, JPX, CCITT, JBIG2, Crypt, unknown) or damaged data is an error
// with limit_hit false.
DecodeResult decode_stream(const PdfObject& stream, std::uint64_t limit);

// Decodes raw bytes through the named filters (without slashes) with the given DecodeParms
// (a dictionary, an array parallel to the filters, or null), under `limit`.
DecodeResult decode_with_filters(std::span<const std::uint8_t> raw, const std::vector<std::string>& filters,
                                 const PdfObject& decode_parms, std::uint64_t limit);

// One entry of the page list.
struct PdfPageRef {
  std::uint32_t number = 0;  // from 1
  PdfObjectId id;
};

// The refusal of an encrypted document, in the words of its kind: one locked with a user
// password (`needs_password`) cannot be opened without it; one whose user password is empty
// opens, but its owner password guards what may be done with it. Either way it is refused:
// access controls are not bypassed.
ConvertError encrypted_pdf_refusal(bool needs_password);

// A loaded document. Created by `load`; owns the library's document over shared bytes.
class PdfDocument {
 public:
  // Loads from memory with the library's own repair switched off and nothing printed.
  // `stream_limit` bounds every stream the library decodes for itself while reading
  // objects (object streams, cross-reference streams) on this thread. Failure: a Pdf error
  // with the library's text.
  static Result<std::unique_ptr<PdfDocument>> load(std::shared_ptr<const Bytes> bytes, std::uint64_t stream_limit);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  PdfObject trailer() const;
  PdfObject catalog() const;  // the trailer's Root
  bool is_encrypted() const;  // the library's encryption state
  // Pages in order: our own walk of the page tree (page_tree.hpp), or the library's where
  // ours leaves the tree to it; failure: Pdf error. With `stop_after`, our walk lists no
  // more than that many pages (the library's lists them all).
  Result<std::vector<PdfPageRef>> page_list(std::optional<std::size_t> stop_after = std::nullopt);
  // True when page_list came from our own walk: its ids are objects of the file, so a
  // fresh load of the same bytes holds every page of the list.
  bool page_list_is_own() const { return own_page_list_; }
  // The number of objects in the cross-reference table (after an own page list).
  std::size_t xref_entries() const { return xref_entries_; }
  // Indirect objects handed out on this thread since the document was loaded or taken by
  // this thread: a measure of what the library holds resolved for this document.
  std::uint64_t objects_reached() const;
  // The object with this id; null when the document does not hold it.
  PdfObject object(PdfObjectId id) const;
  // The ids of the objects of the cross-reference table, in ascending order; empty when the
  // library cannot list them.
  std::vector<PdfObjectId> object_ids() const;
  // The object with this id as the library fetches it; a failure is a Pdf error.
  Result<PdfObject> fetch(PdfObjectId id) const;
  // The page's content streams in order (Contents a stream or an array), as objects; a
  // missing or broken entry is left out.
  std::vector<PdfObject> page_contents(PdfObjectId page_id) const;
  // The page's font resources including inherited Resources: (resource name, font
  // dictionary), in key order. Failure: Pdf error.
  Result<std::vector<std::pair<std::string, PdfObject>>> page_fonts(PdfObjectId page_id) const;

  std::uint64_t stream_limit() const { return stream_limit_; }
  // Makes the calling thread the one that uses this document from now on: the library's
  // own stream decoding on it observes this document's stream limit. For a document
  // handed to another thread before that thread's first use (never used by two at once).
  void use_on_this_thread() const;
  const std::shared_ptr<const Bytes>& bytes() const { return bytes_; }
  // Parsed records the renderer keeps for this document while drawing one page (the PDF
  // function records of pdf_function.cpp); the thread using the document owns them.
  std::shared_ptr<void>& function_cache() const { return function_cache_; }
  // Images prepared for one page that later pages may take as they are (image_xobject.cpp);
  // the thread using the document owns them, and a fresh load starts without them.
  std::shared_ptr<void>& image_cache() const { return image_cache_; }
  // Font records loaded for one page that later pages take as they are (font_load.cpp);
  // owned likewise by the thread using the document, and gone with a fresh load.
  std::shared_ptr<void>& font_cache() const { return font_cache_; }

 private:
  PdfDocument() = default;
  Result<std::optional<std::vector<PdfPageRef>>> own_page_list(std::optional<std::size_t> stop_after);
  friend struct PdfObjectAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<const Bytes> bytes_;
  std::uint64_t stream_limit_ = 0;
  bool own_page_list_ = false;
  std::size_t xref_entries_ = 0;
  mutable std::uint64_t objects_reached_base_ = 0;
  mutable std::shared_ptr<void> function_cache_;
  mutable std::shared_ptr<void> image_cache_;
  mutable std::shared_ptr<void> font_cache_;
};

}  // namespace lq::pdf
