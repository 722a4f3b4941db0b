// The "xml" format: its content sniffer and its converter entry, the generic outline of any
// XML document that no vocabulary reader claims: one line per element (addressed by a path
// of names with sibling indexes), attribute and non-blank text, and the namespaces listed
// with generated prefixes. Nothing is resolved or fetched; values of attributes whose names
// hold a secret word are masked.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_writer.hpp"
#include "base/query_redaction.hpp"
#include "base/text_utf8.hpp"
#include "core/option_caps.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

namespace lq {
bool sniff_xml(std::span<const std::uint8_t> head) {
  const std::string decoded = head_text(head);
  const std::string_view rest = skip_bom_and_white_space(decoded);
  if (rest.starts_with("<?xml") || rest.starts_with("<!--")) return true;
  if (rest.size() < 2) return false;
  if (rest.starts_with("<!")) return true;
  return rest[0] == '<' && (is_ascii_letter(rest[1]) || rest[1] == ':' || rest[1] == '_');
}

namespace xml_outline {
namespace {

using xml::XmlElement;

constexpr std::uint64_t kOutlineMaxInput = 16777216;
constexpr std::uint64_t kOutlineMaxLines = 100000;
constexpr std::size_t kOutlineMaxBlocks = 200000;
constexpr std::uint64_t kOutlineMaxTextBytes = 33554432;
constexpr std::size_t kOutlineMaxPathBytes = 4096;
constexpr std::uint64_t kOutlineMaxLevel = 80;
constexpr std::string_view kOutlineDocument = "XML document";

// Whether the text holds anything but white space, as trimming it would tell.
bool has_visible_text(std::string_view text) { return !trim_start_unicode_white_space(text).empty(); }

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The namespaces met on elements, named ns1, ns2, ... in the order they first occur.
struct NamespacePrefixes {
  std::vector<std::pair<std::string, std::string>> ordered;  // (prefix, URI)
  std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> by_uri;
};

// Lines one after the other in one text, for passing many from thread to thread: each
// thread allocates and frees only its own memory.
struct PackedLines {
  std::string text;
  std::vector<std::size_t> ends;
  void add(std::string_view line) {
    text += line;
    ends.push_back(text.size());
  }
  void clear() {
    text.clear();
    ends.clear();
  }
};

// The sibling indexes of one element's children by display name, as outline_element counts
// them: looked up along a short list, the name last seen first (siblings of one name mostly
// follow each other), and through a table once there are many names. The strings are kept
// as the element closes, so that the next element's children take them again.
class SiblingIndexes {
 public:
  // The index of the next child named `name`: 1 for the first.
  std::uint64_t next(std::string_view name) {
    if (last_ < used_ && entries_[last_].name == name) return bumped(last_);
    if (!table_.empty()) {
      if (const auto found = table_.find(name); found != table_.end()) return bumped(last_ = found->second);
    } else {
      for (std::size_t i = 0; i < used_; ++i) {
        if (entries_[i].name == name) return bumped(last_ = i);
      }
    }
    if (used_ == entries_.size()) entries_.emplace_back();
    Entry& entry = entries_[used_];
    entry.name.assign(name);
    entry.count = 0;
    last_ = used_++;
    if (used_ > kListed) {
      if (table_.empty()) {
        for (std::size_t i = 0; i < used_; ++i) table_.emplace(entries_[i].name, i);
      } else {
        table_.emplace(entry.name, last_);
      }
    }
    return bumped(last_);
  }
  void clear() {
    used_ = 0;
    last_ = 0;
    if (!table_.empty()) table_.clear();
  }

 private:
  static constexpr std::size_t kListed = 16;
  struct Entry {
    std::string name;
    std::uint64_t count = 0;
  };
  std::uint64_t bumped(std::size_t i) {
    xml_kit::bump(entries_[i].count);
    return entries_[i].count;
  }
  std::vector<Entry> entries_;
  std::size_t used_ = 0;
  std::size_t last_ = 0;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> table_;
};

struct XmlOutline {
  // The row and text caps: fixed, or grown with max_xml_events (then a refusal names it).
  std::uint64_t max_blocks = kOutlineMaxBlocks;
  std::uint64_t max_text_bytes = kOutlineMaxTextBytes;
  std::string_view raise;
  // Where the lines go: kept in `blocks` (after the heading), laid out at once by `stream`,
  // or, with `count_only`, counted without any cap (OutlineCounter; `too_deep` then tells
  // of an element past the level limit, whose subtree is not counted).
  std::vector<DocumentBlock> blocks;
  ListingStream* stream = nullptr;
  PackedLines* packed = nullptr;
  bool count_only = false;
  bool too_deep = false;
  std::uint64_t lines = 0;
  std::uint64_t text_bytes = 0;
  std::uint64_t cut_paths = 0;
  std::uint64_t masked_values = 0;
  // The sorted attributes of the element being listed.
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  // The line being made.
  std::string line;
  // For each level of outline_element, made once and taken again by every element at that
  // level: its path, the display name of the child being listed and the sibling indexes of
  // its children. Sized to the level limit at once, so that no string moves while a deeper
  // level views it.
  std::vector<std::string> paths;
  std::vector<std::string> names;
  std::vector<SiblingIndexes> siblings;
};

// Lines are counted, not measured: a document on one long line reads as any other.
Status outline_line_scan_up_to(std::string_view bytes, std::uint64_t max_lines, std::string_view raise) {
  std::uint64_t lines = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = bytes.find('\n', start);
    if (++lines > max_lines) {
      return ConvertError::limit("XML input exceeds " + std::to_string(max_lines) + " lines" + std::string(raise));
    }
    if (lf == std::string_view::npos) return {};
    start = lf + 1;
  }
}

void name_namespace(std::string_view uri, NamespacePrefixes& prefixes) {
  if (prefixes.by_uri.contains(uri)) return;
  std::string prefix = "ns" + std::to_string(prefixes.ordered.size() + 1);
  prefixes.by_uri.emplace(std::string(uri), prefix);
  prefixes.ordered.emplace_back(std::move(prefix), std::string(uri));
}

void name_namespace(const XmlElement& element, NamespacePrefixes& prefixes) {
  if (element.namespace_uri) name_namespace(*element.namespace_uri, prefixes);
}

// Also returns an upper bound of the outline's lines below its heading: one per element, per
// attribute and per element with any text, and one per namespace.
std::uint64_t collect_namespace_prefixes(const XmlElement& root, NamespacePrefixes& prefixes) {
  std::uint64_t lines = 0;
  xml::for_each_in_preorder(root, [&](const XmlElement& element) {
    lines += 1 + element.attributes.size() + (element.text.empty() ? 0 : 1);
    name_namespace(element, prefixes);
  });
  return lines + prefixes.ordered.size();
}

// The element's name as shown below its parent: the name itself, or (for an element in a
// namespace other than its parent's) the generated prefix and the name, built in `buffer`.
std::string_view outline_display_name(std::string_view name, std::optional<std::string_view> ns,
                                      std::optional<std::string_view> parent_ns, const NamespacePrefixes& prefixes,
                                      std::string& buffer) {
  if (ns && (!parent_ns || *parent_ns != *ns)) {
    const auto it = prefixes.by_uri.find(*ns);
    const std::string_view prefix = it == prefixes.by_uri.end() ? std::string_view("ns?") : it->second;
    buffer.assign(prefix);
    buffer += ':';
    buffer += name;
    return buffer;
  }
  return name;
}

std::optional<std::string_view> namespace_of(const XmlElement& element) {
  if (!element.namespace_uri) return std::nullopt;
  return std::string_view(*element.namespace_uri);
}

std::string_view outline_display_name(const XmlElement& element, const std::string* parent_ns,
                                      const NamespacePrefixes& prefixes, std::string& buffer) {
  std::optional<std::string_view> parent;
  if (parent_ns != nullptr) parent = *parent_ns;
  return outline_display_name(element.name, namespace_of(element), parent, prefixes, buffer);
}

Status push_outline_line(XmlOutline& outline, std::string_view line) {
  if (outline.count_only) {
    ++outline.lines;
    xml_kit::bump(outline.text_bytes, line.size());
    return {};
  }
  // The heading is the first row.
  if (outline.lines + 1 >= outline.max_blocks) {
    return ConvertError::limit("XML preview exceeds " + std::to_string(outline.max_blocks) + " rendered rows" +
                               std::string(outline.raise));
  }
  std::uint64_t total = outline.text_bytes;
  xml_kit::bump(total, line.size());
  if (total > outline.max_text_bytes) {
    return ConvertError::limit("XML preview text exceeds " + std::to_string(outline.max_text_bytes) + " bytes" +
                               std::string(outline.raise));
  }
  outline.text_bytes = total;
  ++outline.lines;
  if (outline.packed != nullptr) {
    outline.packed->add(line);
    return {};
  }
  DocumentBlock block{DocumentBlock::Paragraph{std::string(line), true}};
  if (outline.stream != nullptr) return outline.stream->add(std::move(block));
  outline.blocks.push_back(std::move(block));
  return {};
}

Status outline_namespaces(const NamespacePrefixes& prefixes, XmlOutline& outline) {
  for (const auto& [prefix, uri] : prefixes.ordered) {
    std::string line = "namespace " + prefix + " = ";
    append_json_string(line, uri);
    LQ_TRY(push_outline_line(outline, line));
  }
  return {};
}

// Appends a child's step ("/name", or "/name[k]" for a later sibling of the same name) to
// the parent's path held in `path`, and cuts the result to the path limit, counting the cut.
void append_outline_step(std::string& path, std::string_view display_name, std::uint64_t sibling_index,
                         std::uint64_t& cut_paths) {
  path += '/';
  path += display_name;
  if (sibling_index > 0) {
    char digits[24];
    digits[0] = '[';
    char* end = std::to_chars(digits + 1, digits + sizeof digits - 1, sibling_index).ptr;
    *end++ = ']';
    path.append(digits, end);
  }
  if (path.size() > kOutlineMaxPathBytes) {
    path.resize(utf8_prefix_length(path, kOutlineMaxPathBytes));
    xml_kit::bump(cut_paths);
  }
}

// The element's path below its parent's, cut to the path limit, made in `path`.
void outline_path_into(std::string& path, std::string_view parent_path, std::string_view display_name,
                       std::uint64_t sibling_index, XmlOutline& outline) {
  path.assign(parent_path);
  append_outline_step(path, display_name, sibling_index, outline.cut_paths);
}

// The counts of an element's lines as outline_own_lines makes them: the element's line and
// its attributes' (the order of the attributes changes no count), then its text's.
void count_outline_line(XmlOutline& outline, std::uint64_t length) {
  ++outline.lines;
  xml_kit::bump(outline.text_bytes, length);
}

template <typename IsSecret>
void count_element_lines(const xml::XmlVisitedElement& element, std::size_t path_size, XmlOutline& outline,
                         IsSecret&& is_secret) {
  count_outline_line(outline, path_size + std::string_view(" (element)").size());
  for (const auto& [name, value] : element.attributes) {
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    const bool secret = is_secret(name);
    if (secret) xml_kit::bump(outline.masked_values);
    count_outline_line(outline, path_size + name.size() + std::string_view("/@ = \"\"").size() +
                                    json_string_length(secret ? std::string_view("***") : value));
  }
}

void count_text_line(const xml::XmlVisitedElement& element, std::size_t path_size, XmlOutline& outline) {
  if (has_visible_text(element.text)) {
    count_outline_line(outline, path_size + std::string_view("/text = \"\"").size() + json_string_length(element.text));
  }
}

// The element's own lines: the element, its attributes in name order and its text.
Status outline_own_lines(const XmlElement& element, std::string_view path, XmlOutline& outline) {
  std::string& line = outline.line;
  line.assign(path);
  line += " (element)";
  LQ_TRY(push_outline_line(outline, line));

  // One list for every element: it is done with before the children are visited.
  auto& attributes = outline.attributes;
  attributes.clear();
  for (const auto& [key, value] : element.attributes) attributes.emplace_back(key, value);
  std::sort(attributes.begin(), attributes.end());
  for (const auto& [name, value] : attributes) {
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    line.assign(path);
    line += "/@";
    line += name;
    line += " = ";
    if (holds_secret_word(name)) {
      append_json_string(line, "***");
      xml_kit::bump(outline.masked_values);
    } else {
      append_json_string(line, value);
    }
    LQ_TRY(push_outline_line(outline, line));
  }

  if (has_visible_text(element.text)) {
    line.assign(path);
    line += "/text = ";
    append_json_string(line, element.text);
    LQ_TRY(push_outline_line(outline, line));
  }
  return {};
}

Status outline_element(const XmlElement& element, std::string_view parent_path, std::string_view display_name,
                       std::uint64_t sibling_index, const NamespacePrefixes& prefixes, std::uint64_t depth,
                       XmlOutline& outline) {
  // The root is level 1 at depth 0: the 81st level is refused.
  if (depth >= kOutlineMaxLevel) return ConvertError::limit("XML nesting exceeds 80 levels");
  if (outline.paths.empty()) {
    outline.paths.resize(kOutlineMaxLevel);
    outline.names.resize(kOutlineMaxLevel);
    outline.siblings.resize(kOutlineMaxLevel);
  }
  std::string& path = outline.paths[depth];
  outline_path_into(path, parent_path, display_name, sibling_index, outline);
  LQ_TRY(outline_own_lines(element, path, outline));
  if (element.children.empty()) return {};

  // Sibling indexes by display name: the children's own names, or the prefixed names made
  // in `name` (for a child in a namespace other than this element's).
  SiblingIndexes& seen = outline.siblings[depth];
  seen.clear();
  std::string& buffer = outline.names[depth];
  const std::string* ns = element.namespace_uri ? &*element.namespace_uri : nullptr;
  for (const XmlElement& child : element.children) {
    const std::string_view name = outline_display_name(child, ns, prefixes, buffer);
    LQ_TRY(outline_element(child, path, name, seen.next(name), prefixes, depth + 1, outline));
  }
  return {};
}

Status outline_line_scan(std::string_view bytes) { return outline_line_scan_up_to(bytes, kOutlineMaxLines, {}); }

std::vector<std::string> outline_notices(const XmlOutline& outline) {
  std::vector<std::string> notices;
  if (outline.cut_paths > 0) {
    notices.push_back(std::to_string(outline.cut_paths) +
                      " XML element path(s) were truncated to 4096 bytes for display");
  }
  if (outline.masked_values > 0) {
    notices.push_back(std::to_string(outline.masked_values) +
                      " XML attribute value(s) with secret-like names were masked");
  }
  return notices;
}

Result<xml_kit::SummaryPages> build_xml_outline(const XmlElement& root, const ConvertOptions& options) {
  NamespacePrefixes prefixes;
  const std::uint64_t lines = collect_namespace_prefixes(root, prefixes);
  XmlOutline outline;
  outline.max_blocks = preview_cap(kOutlineMaxBlocks, options);
  outline.max_text_bytes = preview_cap(kOutlineMaxTextBytes, options);
  outline.raise = kRaiseXmlEvents;
  // Reserved once: growing the list would move every block made so far. Past the row
  // limit the outline fails anyway.
  outline.blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(lines + 1, outline.max_blocks)));
  outline.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"XML document", 1}});
  LQ_TRY(outline_namespaces(prefixes, outline));
  std::string root_name;
  LQ_TRY(outline_element(root, "", outline_display_name(root, nullptr, prefixes, root_name), 0, prefixes, 0, outline));
  xml_kit::SummaryPages pages;
  pages.notices = outline_notices(outline);
  if (options.max_pages == 0) {
    return ConvertError::limit("XML conversion requires at least one page; max_pages is zero");
  }
  LQ_TRY(check_listing_pages(outline.blocks, options, kOutlineDocument));
  pages.blocks = std::move(outline.blocks);
  return pages;
}

// The lines of an outline made on one thread and laid out on another pass in batches of
// kBatchLines, a few waiting at most; so do the elements the counting reads.
constexpr std::size_t kBatchLines = 512;

template <typename Batch, std::size_t kWaiting>
class Batches {
 public:
  // On the making thread: hands the batch over once there is room; false once the taking
  // thread has stopped taking them.
  bool hand_over(Batch& lines) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kWaiting || stopped_; });
    if (stopped_) return false;
    queue_.push_back(std::move(lines));
    // A batch the taking thread is done with is filled again, so its storage is not made
    // anew for every batch.
    if (!spent_.empty()) {
      lines = std::move(spent_.back());
      spent_.pop_back();
    }
    lines.clear();
    lock.unlock();
    ready_.notify_one();
    return true;
  }
  // On the making thread, last: how the making ended.
  void end(Status status, std::exception_ptr fault) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      status_ = std::move(status);
      fault_ = fault;
    }
    ready_.notify_one();
  }
  // On the taking thread: the next batch, or nothing once the making has ended and every
  // batch was taken.
  std::optional<Batch> next() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty() || ended_; });
    if (queue_.empty()) return std::nullopt;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    room_.notify_one();
    return batch;
  }
  // On the taking thread: a batch taken and done with, kept for the making thread to fill
  // again (a few at most; the rest are let go).
  void give_back(Batch&& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spent_.size() < kWaiting && !stopped_) spent_.push_back(std::move(batch));
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      queue_.clear();
    }
    room_.notify_all();
  }
  // After the making thread was joined: its failure, or a fault it met thrown again here.
  Status result() {
    if (fault_) std::rethrow_exception(fault_);
    return status_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Batch> queue_;
  std::vector<Batch> spent_;
  bool stopped_ = false;
  bool ended_ = false;
  Status status_ = ok_status();
  std::exception_ptr fault_;
};

using LineBatches = Batches<PackedLines, 4>;

struct JoinOnExit {
  JoinOnExit(LineBatches& batches, std::thread& thread) : batches(batches), thread(thread) {}
  LineBatches& batches;
  std::thread& thread;
  JoinOnExit(const JoinOnExit&) = delete;
  JoinOnExit& operator=(const JoinOnExit&) = delete;
  ~JoinOnExit() {
    batches.stop();
    if (thread.joinable()) thread.join();
  }
};

// A child of the root, outlined below the root's path: its display name and sibling index
// as outline_element gives them to the children of any element (the names are kept, the
// children go once outlined).
Status outline_root_child(const XmlElement& root, const XmlElement& child, const std::string& root_path,
                          const NamespacePrefixes& prefixes, SiblingIndexes& seen, XmlOutline& outline) {
  std::string buffer;
  const std::string* ns = root.namespace_uri ? &*root.namespace_uri : nullptr;
  const std::string_view name = outline_display_name(child, ns, prefixes, buffer);
  return outline_element(child, root_path, name, seen.next(name), prefixes, 1, outline);
}

// Counts the outline's lines, their text and its notices from the reader's elements as they
// open and close, keeping no tree: one frame per open level with the length of the element's
// path, its namespace and the sibling indexes of its children so far. The paths of the open
// levels are prefixes of one another (a cut path is a prefix of the whole one), so they are
// kept in one text. An element's and its attributes' lines are counted as it opens, its
// text's as it closes; the sums are those of the whole outline, whose order changes no count.
// The namespaces are named in the order the elements open, which is the order of the whole
// tree's walk. Elements past the level limit are not counted (`too_deep` tells of them).
class OutlineCounter final : public xml::XmlElementVisitor {
 public:
  OutlineCounter(XmlOutline& count, NamespacePrefixes& prefixes) : count_(count), prefixes_(prefixes) {}

  Status open(const xml::XmlVisitedElement& element, std::size_t depth) override {
    if (depth >= kOutlineMaxLevel) {
      count_.too_deep = true;
      return {};
    }
    if (element.namespace_uri) {
      // The URI of the element before is most often the same one, already named.
      if (!named_any_ || *element.namespace_uri != last_uri_) {
        name_namespace(*element.namespace_uri, prefixes_);
        last_uri_.assign(*element.namespace_uri);
        named_any_ = true;
      }
    }
    while (frames_.size() <= depth) frames_.emplace_back();
    Frame& frame = frames_[depth];
    frame.in_namespace = element.namespace_uri.has_value();
    if (frame.in_namespace) frame.namespace_uri.assign(*element.namespace_uri);
    if (depth == 0) {
      path_.clear();
      extend_path(outline_display_name(element.name, element.namespace_uri, std::nullopt, prefixes_, buffer_), 0);
      root_path_ = path_;
    } else {
      Frame& parent = frames_[depth - 1];
      std::optional<std::string_view> parent_ns;
      if (parent.in_namespace) parent_ns = parent.namespace_uri;
      const std::string_view name =
          outline_display_name(element.name, element.namespace_uri, parent_ns, prefixes_, buffer_);
      const std::uint64_t index = parent.children.next(name);
      path_.resize(parent.path_size);
      extend_path(name, index);
    }
    frame.path_size = path_.size();
    count_element_lines(element, frame.path_size, count_, [this](std::string_view name) { return secret(name); });
    return {};
  }

  Status close(const xml::XmlVisitedElement& element, std::size_t depth) override {
    if (depth >= kOutlineMaxLevel) return {};
    Frame& frame = frames_[depth];
    count_text_line(element, frame.path_size, count_);
    frame.children.clear();
    return {};
  }

  // The root's path as outline_element gives it.
  const std::string& root_path() const { return root_path_; }

 private:
  // The path of a child, made from its parent's at the end of `path_` as outline_path_into
  // makes it.
  void extend_path(std::string_view display_name, std::uint64_t sibling_index) {
    append_outline_step(path_, display_name, sibling_index, count_.cut_paths);
  }

  // Whether an attribute name holds a secret word, worked out once per name: a document uses
  // a few names over and over.
  bool secret(std::string_view name) {
    if (const auto it = secret_names_.find(name); it != secret_names_.end()) return it->second;
    const bool secret = holds_secret_word(name);
    if (secret_names_.size() < kRememberedNames) secret_names_.emplace(std::string(name), secret);
    return secret;
  }
  static constexpr std::size_t kRememberedNames = 1024;

  struct Frame {
    std::size_t path_size = 0;
    bool in_namespace = false;
    std::string namespace_uri;
    SiblingIndexes children;
  };
  XmlOutline& count_;
  NamespacePrefixes& prefixes_;
  // Kept as the levels close, so that their strings and tables are taken again.
  std::vector<Frame> frames_;
  std::string path_;
  std::string buffer_;
  std::string root_path_;
  std::string last_uri_;  // the URI last named, once `named_any_`
  bool named_any_ = false;
  std::unordered_map<std::string, bool, NameHash, std::equal_to<>> secret_names_;
};

// The elements a reading shows, one batch passed from the reading thread to the counting
// one. What is a view of the input stays a view (the input outlives both threads); the rest
// (texts of several pieces, unescaped values and namespaces) is copied into `copies`.
struct ElementBatch {
  struct Piece {
    std::size_t at = 0;  // in the input, or in `copies` when `copied`
    std::size_t size = 0;
    bool copied = false;
  };
  struct Step {
    bool open = false;
    std::size_t depth = 0;
    Piece name;
    bool in_namespace = false;
    Piece namespace_uri;
    std::size_t first_attribute = 0;
    std::size_t attributes = 0;
    Piece text;
  };
  std::vector<Step> steps;
  std::vector<std::pair<Piece, Piece>> attributes;
  std::string copies;
  void clear() {
    steps.clear();
    attributes.clear();
    copies.clear();
  }
};

// The reading may run ahead of the count by many batches (under a loaded machine the counting
// thread may wait long for a core), each a few hundred KiB.
constexpr std::size_t kBatchElements = 4096;
using ElementBatches = Batches<ElementBatch, 16>;

// The reading's side of a count made on another thread: each element opened or closed is
// put in the batch, handed over as it fills.
class ElementFeed final : public xml::XmlElementVisitor {
 public:
  ElementFeed(std::string_view input, ElementBatches& batches) : input_(input), batches_(batches) {}

  Status open(const xml::XmlVisitedElement& element, std::size_t depth) override {
    ElementBatch::Step& step = batch_.steps.emplace_back();
    step.open = true;
    step.depth = depth;
    step.name = piece(element.name);
    step.in_namespace = element.namespace_uri.has_value();
    if (step.in_namespace) step.namespace_uri = piece(*element.namespace_uri);
    step.first_attribute = batch_.attributes.size();
    step.attributes = element.attributes.size();
    for (const auto& [name, value] : element.attributes) batch_.attributes.emplace_back(piece(name), piece(value));
    return ok_status();
  }

  Status close(const xml::XmlVisitedElement& element, std::size_t depth) override {
    ElementBatch::Step& step = batch_.steps.emplace_back();
    step.depth = depth;
    step.text = piece(element.text);
    if (batch_.steps.size() >= kBatchElements && !batches_.hand_over(batch_)) {
      return ConvertError::invalid("XML count stopped");
    }
    return ok_status();
  }

  // The last batch, after the reading.
  void flush() {
    if (!batch_.steps.empty()) (void)batches_.hand_over(batch_);
  }

 private:
  ElementBatch::Piece piece(std::string_view text) {
    // Compared as integer addresses: a view from elsewhere is copied.
    const auto base = reinterpret_cast<std::uintptr_t>(input_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    if (at >= base && at - base <= input_.size() && text.size() <= input_.size() - (at - base)) {
      return {static_cast<std::size_t>(at - base), text.size(), false};
    }
    const std::size_t start = batch_.copies.size();
    batch_.copies.append(text);
    return {start, text.size(), true};
  }

  std::string_view input_;
  ElementBatches& batches_;
  ElementBatch batch_;
};

// The counting side: every element of every batch shown to the counter, in order.
void count_batches(std::string_view input, ElementBatches& batches, OutlineCounter& counter) {
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  while (std::optional<ElementBatch> batch = batches.next()) {
    const auto view = [&](const ElementBatch::Piece& piece) {
      return piece.copied ? std::string_view(batch->copies).substr(piece.at, piece.size)
                          : input.substr(piece.at, piece.size);
    };
    for (const ElementBatch::Step& step : batch->steps) {
      xml::XmlVisitedElement element;
      if (step.open) {
        element.name = view(step.name);
        if (step.in_namespace) element.namespace_uri = view(step.namespace_uri);
        attributes.clear();
        for (std::size_t i = step.first_attribute; i < step.first_attribute + step.attributes; ++i) {
          attributes.emplace_back(view(batch->attributes[i].first), view(batch->attributes[i].second));
        }
        element.attributes = attributes;
        (void)counter.open(element, step.depth);
      } else {
        element.text = view(step.text);
        (void)counter.close(element, step.depth);
      }
    }
    batches.give_back(std::move(*batch));
  }
}

// The first reading with its count made on a thread of its own, side by side with the reading
// (the counter never fails); where no thread can be started, the counter is told of each
// element as it is read.
Result<XmlElement> read_and_count(std::string_view text, const xml::XmlLimits& limits, std::string_view label,
                                  const xml::XmlTreeOptions& tree_options, OutlineCounter& counter) {
  ElementBatches batches;
  ElementFeed feed(text, batches);
  std::exception_ptr fault;
  std::thread counting;
  try {
    counting = std::thread([&] {
      try {
        count_batches(text, batches, counter);
      } catch (...) {
        fault = std::current_exception();
        batches.stop();
      }
    });
  } catch (const std::system_error&) {
    return xml::visit_xml_elements(text, limits, label, tree_options, counter);
  }
  Result<XmlElement> read = [&]() -> Result<XmlElement> {
    // However the reading ends, the counting thread is told and waited for.
    struct EndOnExit {
      ElementBatches& batches;
      std::thread& thread;
      ~EndOnExit() {
        batches.end(ok_status(), nullptr);
        thread.join();
      }
    } end_on_exit{batches, counting};
    Result<XmlElement> root = xml::visit_xml_elements(text, limits, label, tree_options, feed);
    if (root.ok()) feed.flush();
    return root;
  }();
  if (fault) std::rethrow_exception(fault);
  return read;
}

// The outline of a document laid out as it is read, a child of the root at a time, so that
// neither the whole tree nor the whole list of lines is ever held. The document is read
// twice: first to name the namespaces (their lines come first), count the lines and their
// text and gather the notices every page carries; then to lay the lines out. A document
// the first reading refuses is refused with its message, as the whole tree's reading would
// refuse it; one whose outline would pass one of the outline's caps is converted whole as
// before, which refuses it with the same message.
ConvertResult convert_xml_listing(const xml_kit::XmlSummaryReader& reader, std::string_view text,
                                  const ConvertOptions& options, PageSink& sink) {
  const auto whole = [&] { return xml_kit::convert_xml_summary_bytes(reader, text, options, sink); };
  if (text.size() > std::min(options.max_input_bytes, reader.input_cap) || options.max_pages == 0) return whole();
  const xml::XmlLimits limits = xml_kit::effective_limits(reader, options);

  NamespacePrefixes prefixes;
  XmlOutline count;
  count.count_only = true;
  std::vector<std::string> tree_notices;
  xml::XmlTreeOptions tree_options = reader.tree_options;
  tree_options.notices = &tree_notices;
  OutlineCounter counter(count, prefixes);
  // Counting fails nothing, so a failure of this reading is the whole tree's own.
  Result<XmlElement> first = read_and_count(text, limits, reader.xml_label, tree_options, counter);
  if (!first.ok()) return std::move(first).error();
  const XmlElement root = std::move(first).value();
  const std::string root_path = counter.root_path();
  LQ_TRY(outline_namespaces(prefixes, count));
  const std::uint64_t max_blocks = preview_cap(kOutlineMaxBlocks, options);
  const std::uint64_t max_text_bytes = preview_cap(kOutlineMaxTextBytes, options);
  if (count.too_deep || count.lines >= max_blocks || count.text_bytes > max_text_bytes) return whole();
  LQ_TRY(check_listing_page_count(count.lines, options, kOutlineDocument));

  std::vector<std::string> notices = outline_notices(count);
  for (std::string& notice : tree_notices) notices.push_back(std::move(notice));
  FormatNotice notice = xml_kit::notice_wrapper(reader, sink, notices);
  ListingStream stream(notice, options);
  XmlOutline outline;
  outline.max_blocks = max_blocks;
  outline.max_text_bytes = max_text_bytes;
  outline.raise = kRaiseXmlEvents;
  outline.stream = &stream;
  LQ_TRY(stream.add(DocumentBlock{DocumentBlock::Heading{"XML document", 1}}));
  LQ_TRY(outline_namespaces(prefixes, outline));
  LQ_TRY(outline_own_lines(root, root_path, outline));
  SiblingIndexes seen;
  std::vector<std::string> notices_again;
  tree_options.notices = &notices_again;

  // The lines are made on a thread of their own and laid out on this one, which alone uses
  // the sink; where no thread can be started they are laid out as they are made.
  XmlOutline made;
  made.max_blocks = max_blocks;
  made.max_text_bytes = max_text_bytes;
  made.raise = kRaiseXmlEvents;
  made.lines = outline.lines;
  made.text_bytes = outline.text_bytes;
  PackedLines packed;
  made.packed = &packed;
  LineBatches batches;
  const xml::TakeRootChild make_child = [&](const XmlElement& parent, XmlElement&& child) -> Status {
    LQ_TRY(outline_root_child(parent, child, root_path, prefixes, seen, made));
    if (packed.ends.size() >= kBatchLines && !batches.hand_over(packed)) {
      return ConvertError::invalid("XML outline stopped");
    }
    return {};
  };
  std::thread maker;
  try {
    maker = std::thread([&] {
      Status status = ok_status();
      std::exception_ptr fault;
      try {
        Result<XmlElement> read = xml::parse_xml_tree(text, limits, reader.xml_label, tree_options, make_child);
        if (!read.ok()) {
          status = std::move(read).error();
        } else if (!packed.ends.empty()) {
          (void)batches.hand_over(packed);
        }
      } catch (...) {
        fault = std::current_exception();
      }
      batches.end(std::move(status), fault);
    });
  } catch (const std::system_error&) {
    const xml::TakeRootChild list_child = [&](const XmlElement& parent, XmlElement&& child) -> Status {
      return outline_root_child(parent, child, root_path, prefixes, seen, outline);
    };
    LQ_TRY(xml::parse_xml_tree(text, limits, reader.xml_label, tree_options, list_child));
    LQ_TRY(stream.finish());
    return notices;
  }
  Status laid = ok_status();
  {
    // However this thread leaves, the maker is stopped and waited for first.
    const JoinOnExit join{batches, maker};
    while (laid.ok()) {
      std::optional<PackedLines> batch = batches.next();
      if (!batch) break;
      std::size_t begin = 0;
      for (const std::size_t end : batch->ends) {
        const std::string_view line = std::string_view(batch->text).substr(begin, end - begin);
        begin = end;
        Status added = stream.add_paragraph(line, true);
        if (!added.ok()) {
          laid = std::move(added);
          break;
        }
      }
    }
  }
  LQ_TRY(laid);
  LQ_TRY(batches.result());
  LQ_TRY(stream.finish());
  return notices;
}

}  // namespace

// The parser's depth allows a little more than the outline's 80 levels, so that a document
// a few levels too deep is refused with the outline's own message.
constexpr xml_kit::XmlSummaryReader kXmlOutlineReader{
    .format_id = "xml",
    .kind_label = "XML document",
    .description = "",
    .input_label = "XML input",
    .xml_label = "XML",
    .input_cap = kOutlineMaxInput,
    .limits = {400000, 200000, 128, 33554432},
    .fixed_events = true,
    .pre_scan = outline_line_scan,
    .build = build_xml_outline,
};

}  // namespace xml_outline

const xml_kit::XmlSummaryReader& xml_outline_reader() { return xml_outline::kXmlOutlineReader; }

// The outline's fixed caps (lines, events, elements, rows, text) grow with max_xml_events,
// and a refusal at one of them names the option.
ConvertResult convert_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  xml_kit::XmlSummaryReader reader = xml_outline::kXmlOutlineReader;
  reader.limits.max_events = preview_cap(reader.limits.max_events, options);
  reader.limits.max_nodes = preview_cap(reader.limits.max_nodes, options);
  reader.pre_scan = nullptr;
  // The 16 MiB input cap is a default that max_input_bytes raises; the text of a document
  // can then be as long as the document.
  reader.input_cap = input_cap(reader.input_cap, options);
  reader.limits.max_text_bytes = std::max(reader.limits.max_text_bytes, reader.input_cap);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_under_option(input_path, options, xml_outline::kOutlineMaxInput, reader.input_label));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  LQ_TRY(
      xml_outline::outline_line_scan_up_to(text, preview_cap(xml_outline::kOutlineMaxLines, options), kRaiseXmlEvents));
  ConvertResult result = xml_outline::convert_xml_listing(reader, text, options, sink);
  if (!result && result.error().kind == ErrorKind::LimitExceeded &&
      (result.error().message.ends_with(" XML events") ||
       result.error().message.ends_with(" node/depth limit exceeded"))) {
    result.error().message += kRaiseXmlEvents;
  }
  if (!result) return listing_pages_error(std::move(result).error(), options, xml_outline::kOutlineDocument);
  return result;
}

}  // namespace lq
