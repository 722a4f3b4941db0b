// The page-tree walk over the file's bytes (see page_tree.hpp): an object scanner that
// reads a dictionary's Pages, Kids and Parent entries and passes over every other value,
// the object-stream index, and the walk itself on an explicit stack.
#include "pdf/objects/page_tree.hpp"

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"

namespace lq::pdf {

namespace {

constexpr std::size_t kMaxScanNesting = 256;  // deeper values: the library reads the object

ConvertError cycle_error(PdfObjectId repeated) {
  return ConvertError::pdf("invalid PDF: page tree contains a cycle (object " + std::to_string(repeated.number) + ")");
}

bool tree_white(std::uint8_t c) { return is_pdf_white_space(static_cast<char>(c)); }
bool tree_delimiter(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
bool tree_regular(std::uint8_t c) { return !tree_white(c) && !tree_delimiter(c); }

// One value as the walk sees it.
struct ValueSummary {
  enum class Kind : std::uint8_t { Null, Ref, Array, Dict, Other };
  Kind kind = Kind::Other;
  PdfObjectId ref;
  std::vector<ValueSummary> items;  // an array's items (their own items are not kept)
};

// What the walk needs of one object.
struct ObjectSummary {
  enum class Kind : std::uint8_t { Null, Dict, Other };
  Kind kind = Kind::Null;
  std::optional<ValueSummary> kids, parent, pages;  // present entries only
};

// A forward scanner over one object's bytes. Any syntax it does not follow sets failed().
class ObjectScanner {
 public:
  explicit ObjectScanner(std::span<const std::uint8_t> data, std::size_t at = 0) : d_(data), p_(at) {}

  bool failed() const { return failed_; }
  std::size_t position() const { return p_; }

  void skip_white() {
    while (p_ < d_.size()) {
      if (tree_white(d_[p_])) {
        ++p_;
      } else if (d_[p_] == '%') {
        while (p_ < d_.size() && d_[p_] != '\n' && d_[p_] != '\r') ++p_;
      } else {
        break;
      }
    }
  }

  // A run of regular characters (a number or keyword), or empty.
  std::string_view word() {
    skip_white();
    std::size_t start = p_;
    while (p_ < d_.size() && tree_regular(d_[p_])) ++p_;
    return {reinterpret_cast<const char*>(d_.data()) + start, p_ - start};
  }

  // "number generation obj", checked against the expected id.
  bool object_header(PdfObjectId id) {
    auto number = unsigned_word();
    auto generation = unsigned_word();
    return number && generation && *number == id.number && *generation == id.generation && word() == "obj";
  }

  // One whole value; an array's items are summarised one level deep when asked.
  ValueSummary value(bool keep_items) {
    ValueSummary out;
    skip_white();
    if (p_ >= d_.size()) return fail();
    const std::uint8_t c = d_[p_];
    if (c == '<' && peek(1) == '<') {
      out.kind = ValueSummary::Kind::Dict;
      skip_container();
    } else if (c == '[') {
      out.kind = ValueSummary::Kind::Array;
      if (keep_items) {
        ++p_;
        while (!failed_) {
          skip_white();
          if (p_ >= d_.size()) return fail();
          if (d_[p_] == ']') {
            ++p_;
            break;
          }
          out.items.push_back(value(false));
        }
      } else {
        skip_container();
      }
    } else if (c == '(') {
      skip_literal_string();
    } else if (c == '<') {
      skip_hex_string();
    } else if (c == '/') {
      name();
    } else if (tree_regular(c)) {
      std::size_t start = p_;
      std::string_view w = word();
      if (w == "null") {
        out.kind = ValueSummary::Kind::Null;
      } else if (auto number = as_unsigned(w)) {
        // "n g R" is a reference; otherwise the number stands alone.
        std::size_t after_number = p_;
        auto generation = unsigned_word();
        if (generation && word() == "R") {
          if (*number > 0xFFFFFFFFu || *generation > 0xFFFFu) return fail();
          out.kind = ValueSummary::Kind::Ref;
          out.ref = PdfObjectId{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation)};
        } else {
          p_ = after_number;
        }
      } else if (w.empty() || w == "R" || w == "obj" || w == "endobj" || w == "stream" || w == "endstream") {
        p_ = start;
        return fail();
      }
    } else {
      return fail();  // a stray closing bracket
    }
    return out;
  }

  // The object that starts here: a dictionary (with its entries of interest), a stream, or
  // another value.
  ObjectSummary object() {
    ObjectSummary out;
    skip_white();
    if (!(p_ + 1 < d_.size() && d_[p_] == '<' && d_[p_ + 1] == '<')) {
      ValueSummary v = value(false);
      out.kind = v.kind == ValueSummary::Kind::Null ? ObjectSummary::Kind::Null : ObjectSummary::Kind::Other;
      return out;
    }
    p_ += 2;
    out.kind = ObjectSummary::Kind::Dict;
    while (!failed_) {
      skip_white();
      if (p_ + 1 < d_.size() && d_[p_] == '>' && d_[p_ + 1] == '>') {
        p_ += 2;
        break;
      }
      if (p_ >= d_.size() || d_[p_] != '/') {
        fail();
        break;
      }
      std::string key = name();
      // The last of repeated keys holds, as in the library.
      std::optional<ValueSummary>* slot = key == "Kids"     ? &out.kids
                                          : key == "Parent" ? &out.parent
                                          : key == "Pages"  ? &out.pages
                                                            : nullptr;
      ValueSummary v = value(slot == &out.kids);
      if (slot != nullptr) *slot = std::move(v);
    }
    // A dictionary followed by "stream" is a stream, which is not a dictionary to the walk.
    if (!failed_) {
      std::size_t before = p_;
      if (word() == "stream") out.kind = ObjectSummary::Kind::Other;
      p_ = before;
    }
    return out;
  }

 private:
  std::uint8_t peek(std::size_t ahead) const { return p_ + ahead < d_.size() ? d_[p_ + ahead] : 0; }

  ValueSummary fail() {
    failed_ = true;
    return {};
  }

  static std::optional<std::uint64_t> as_unsigned(std::string_view w) {
    if (w.empty() || w.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char ch : w) {
      if (ch < '0' || ch > '9') return std::nullopt;
      v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return v;
  }

  std::optional<std::uint64_t> unsigned_word() { return as_unsigned(word()); }

  // A name after its slash, # escapes decoded.
  std::string name() {
    ++p_;
    std::string out;
    while (p_ < d_.size() && tree_regular(d_[p_])) {
      if (d_[p_] == '#' && p_ + 2 < d_.size() && ascii_hex_value(d_[p_ + 1]) >= 0 && ascii_hex_value(d_[p_ + 2]) >= 0) {
        out.push_back(static_cast<char>(ascii_hex_value(d_[p_ + 1]) * 16 + ascii_hex_value(d_[p_ + 2])));
        p_ += 3;
      } else {
        out.push_back(static_cast<char>(d_[p_++]));
      }
    }
    return out;
  }

  void skip_literal_string() {
    ++p_;
    std::size_t open = 1;
    while (p_ < d_.size()) {
      const std::uint8_t c = d_[p_++];
      if (c == '\\') {
        if (p_ < d_.size()) ++p_;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        return;
      }
    }
    fail();
  }

  void skip_hex_string() {
    ++p_;
    while (p_ < d_.size() && d_[p_] != '>') {
      if (!tree_white(d_[p_]) && ascii_hex_value(d_[p_]) < 0) {
        fail();
        return;
      }
      ++p_;
    }
    if (p_ >= d_.size()) {
      fail();
      return;
    }
    ++p_;
  }

  // A whole array or dictionary, its brackets matched on an explicit stack.
  void skip_container() {
    std::vector<bool> open;  // true: dictionary
    do {
      skip_white();
      if (p_ >= d_.size()) {
        fail();
        return;
      }
      const std::uint8_t c = d_[p_];
      if (c == '[' || (c == '<' && peek(1) == '<')) {
        if (open.size() >= kMaxScanNesting) {
          fail();
          return;
        }
        open.push_back(c == '<');
        p_ += c == '[' ? 1 : 2;
      } else if (c == ']' || (c == '>' && peek(1) == '>')) {
        if (open.empty() || open.back() != (c == '>')) {
          fail();
          return;
        }
        open.pop_back();
        p_ += c == ']' ? 1 : 2;
      } else if (c == '(') {
        skip_literal_string();
      } else if (c == '<') {
        skip_hex_string();
      } else if (c == '/') {
        name();
      } else if (tree_regular(c)) {
        std::string_view w = word();
        if (w == "obj" || w == "endobj" || w == "stream" || w == "endstream") {
          fail();
          return;
        }
      } else {
        fail();
        return;
      }
    } while (!failed_ && !open.empty());
  }

  std::span<const std::uint8_t> d_;
  std::size_t p_ = 0;
  bool failed_ = false;
};

// Object streams' indexes (object number → offset of the object in the decoded data),
// kept while their decoded data stays within kPageTreeStreamCacheBytes.
class ObjectReader {
 public:
  explicit ObjectReader(const PageTreeSource& source) : source_(source) {}

  // The object, or nothing when it cannot be read here.
  std::optional<ObjectSummary> read(PdfObjectId id) {
    std::optional<XrefPlace> place = source_.locate(id);
    if (!place) return ObjectSummary{};  // not in the table: null
    if (place->kind == XrefPlace::Kind::Offset) {
      if (place->offset >= source_.file.size()) return std::nullopt;
      ObjectScanner scanner(source_.file, static_cast<std::size_t>(place->offset));
      if (!scanner.object_header(id)) return std::nullopt;
      return checked(scanner);
    }
    const IndexedStream* stream = indexed(place->stream_number);
    if (stream == nullptr) return std::nullopt;
    auto at = stream->offsets.find(id.number);
    if (at == stream->offsets.end()) return std::nullopt;
    ObjectScanner scanner(stream->data.data, at->second);
    return checked(scanner);
  }

 private:
  struct IndexedStream {
    ObjectStreamData data;
    std::unordered_map<std::uint32_t, std::size_t> offsets;
  };

  static std::optional<ObjectSummary> checked(ObjectScanner& scanner) {
    ObjectSummary summary = scanner.object();
    if (scanner.failed()) return std::nullopt;
    return summary;
  }

  const IndexedStream* indexed(std::uint32_t number) {
    if (auto it = streams_.find(number); it != streams_.end()) return it->second.get();
    std::optional<ObjectStreamData> data = source_.object_stream(number);
    if (!data || data->first > data->data.size()) return nullptr;
    auto stream = std::make_unique<IndexedStream>();
    stream->data = std::move(*data);
    stream->data.data.shrink_to_fit();  // a decoder's output may hold a large spare capacity
    const auto& bytes = stream->data.data;
    ObjectScanner header(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(stream->data.first)));
    for (std::uint64_t i = 0; i < stream->data.count; ++i) {
      std::string_view n = header.word();
      std::string_view off = header.word();
      std::uint32_t object_number = 0;
      std::uint64_t offset = 0;
      if (!parse_unsigned(n, object_number) || !parse_unsigned(off, offset)) return nullptr;
      auto at = checked_add(offset, stream->data.first);
      if (!at || *at >= bytes.size()) return nullptr;
      // Two entries for one number: the library's reading is left to the library.
      if (!stream->offsets.emplace(object_number, static_cast<std::size_t>(*at)).second) return nullptr;
    }
    if (cached_bytes_ + bytes.size() > kPageTreeStreamCacheBytes) {
      streams_.clear();
      cached_bytes_ = 0;
    }
    cached_bytes_ += bytes.size();
    const IndexedStream* out = stream.get();
    streams_.emplace(number, std::move(stream));
    return out;
  }

  template <class T>
  static bool parse_unsigned(std::string_view w, T& out) {
    if (w.empty() || w.size() > 19) return false;
    std::uint64_t v = 0;
    for (char ch : w) {
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    if (v > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v);
    return true;
  }

  const PageTreeSource& source_;
  std::unordered_map<std::uint32_t, std::unique_ptr<IndexedStream>> streams_;
  std::uint64_t cached_bytes_ = 0;
};

// A Kids value as the list of its items: an array, or a reference to one. Nothing when
// the reference cannot be read here.
std::optional<std::vector<ValueSummary>> kid_items(const ValueSummary& kids) {
  if (kids.kind == ValueSummary::Kind::Array) return kids.items;
  if (kids.kind != ValueSummary::Kind::Ref) return std::vector<ValueSummary>{};
  // An indirect Kids array: read with its items.
  return std::nullopt;
}

bool is_null_entry(ObjectReader& reader, const std::optional<ValueSummary>& entry, bool& unreadable) {
  if (!entry || entry->kind == ValueSummary::Kind::Null) return true;
  if (entry->kind != ValueSummary::Kind::Ref) return false;
  std::optional<ObjectSummary> target = reader.read(entry->ref);
  if (!target) {
    unreadable = true;
    return false;
  }
  return target->kind == ObjectSummary::Kind::Null;
}

}  // namespace

Result<std::optional<std::vector<PdfPageRef>>> walk_page_tree(const PageTreeSource& source,
                                                              std::optional<std::size_t> stop_after) {
  using Answer = std::optional<std::vector<PdfPageRef>>;
  ObjectReader reader(source);
  std::optional<ObjectSummary> catalog = reader.read(source.root);
  if (!catalog || catalog->kind != ObjectSummary::Kind::Dict || !catalog->pages ||
      catalog->pages->kind != ValueSummary::Kind::Ref) {
    return Answer{};
  }
  const PdfObjectId root_id = catalog->pages->ref;
  std::optional<ObjectSummary> root = reader.read(root_id);
  if (!root || root->kind != ObjectSummary::Kind::Dict) return Answer{};
  bool unreadable = false;
  // A root that names a Parent, or has no Kids, is the library's to mend or refuse.
  if (!is_null_entry(reader, root->parent, unreadable) || unreadable) return Answer{};
  if (is_null_entry(reader, root->kids, unreadable) || unreadable) return Answer{};

  struct Frame {
    std::vector<ValueSummary> kids;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::unordered_set<std::uint64_t> nodes;  // node ids visited
  enum class Kid : std::uint8_t { Skip, Page };
  std::unordered_map<std::uint64_t, Kid> leaves;  // kids already read that are not nodes
  auto key = [](PdfObjectId id) { return (std::uint64_t{id.number} << 16) | id.generation; };

  auto enter = [&](PdfObjectId id, const ObjectSummary& node) -> Result<bool> {
    if (!nodes.insert(key(id)).second) return cycle_error(id);
    std::optional<std::vector<ValueSummary>> items = kid_items(*node.kids);
    if (!items) return false;
    stack.push_back(Frame{std::move(*items), 0});
    return true;
  };
  LQ_ASSIGN_OR_RETURN(bool entered, enter(root_id, *root));
  if (!entered) return Answer{};

  std::vector<PdfPageRef> pages;
  while (!stack.empty()) {
    if (stop_after && pages.size() >= *stop_after) break;
    Frame& frame = stack.back();
    if (frame.next >= frame.kids.size()) {
      stack.pop_back();
      continue;
    }
    const ValueSummary kid = frame.kids[frame.next++];
    if (kid.kind == ValueSummary::Kind::Dict) return Answer{};  // a direct page or node
    if (kid.kind != ValueSummary::Kind::Ref) continue;          // not a dictionary: passed over
    if (auto known = leaves.find(key(kid.ref)); known != leaves.end()) {
      if (known->second == Kid::Page) {
        pages.push_back(PdfPageRef{static_cast<std::uint32_t>(pages.size() + 1), kid.ref});
      }
      continue;
    }
    if (nodes.count(key(kid.ref)) != 0) return cycle_error(kid.ref);
    std::optional<ObjectSummary> object = reader.read(kid.ref);
    if (!object) return Answer{};
    if (object->kind != ObjectSummary::Kind::Dict) {
      leaves.emplace(key(kid.ref), Kid::Skip);
      continue;
    }
    bool kids_unreadable = false;
    if (is_null_entry(reader, object->kids, kids_unreadable)) {
      if (kids_unreadable) return Answer{};
      if (pages.size() >= 0xFFFFFFFFu) return Answer{};
      leaves.emplace(key(kid.ref), Kid::Page);
      pages.push_back(PdfPageRef{static_cast<std::uint32_t>(pages.size() + 1), kid.ref});
      continue;
    }
    LQ_ASSIGN_OR_RETURN(bool node_entered, enter(kid.ref, *object));
    if (!node_entered) return Answer{};
  }
  return Answer{std::move(pages)};
}

}  // namespace lq::pdf
