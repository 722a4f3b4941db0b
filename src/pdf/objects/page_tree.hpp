// The page list by a walk of our own over the file's bytes: only the catalog, the page-tree
// nodes and the page dictionaries are read, each by a scanner that looks at the entries
// the walk needs (Pages, Kids, Parent) and passes over the rest, so that a page's
// annotations, resources and contents are never parsed for the list. Objects in object
// streams are found through the stream's header; each object stream is decoded once.
//
// The walk gives the pages in the library's order and by the library's rules (a kid that
// is not a dictionary is passed over, a dictionary with a non-null Kids entry is a node,
// every other dictionary a page, a page listed twice is two pages). Forms of tree it does
// not read itself (a kid written as a direct dictionary, a root that names a Parent, an
// object it cannot parse) give no answer, and the caller asks the library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "pdf/objects/pdf_object.hpp"

namespace lq::pdf {

// Where the cross-reference table puts an object: at a byte offset of the file (type 1) or
// as the index-th object of an object stream (type 2).
struct XrefPlace {
  enum class Kind : std::uint8_t { Offset, InStream };
  Kind kind = Kind::Offset;
  std::uint64_t offset = 0;         // Offset
  std::uint32_t stream_number = 0;  // InStream
};

// An object stream's decoded data with its N and First entries.
struct ObjectStreamData {
  Bytes data;
  std::uint64_t count = 0;
  std::uint64_t first = 0;
};

struct PageTreeSource {
  std::span<const std::uint8_t> file;
  PdfObjectId root;  // the trailer's Root reference
  // Where an object is; nothing for an object the table does not have (it reads as null).
  std::function<std::optional<XrefPlace>(PdfObjectId)> locate;
  // An object stream by number; nothing when it cannot be read.
  std::function<std::optional<ObjectStreamData>(std::uint32_t)> object_stream;
};

// Upper bound of the decoded object streams kept at once by one walk.
inline constexpr std::uint64_t kPageTreeStreamCacheBytes = 8u << 20;

// The pages in order, or nothing when the library must walk this tree; a node reached
// twice is the error "invalid PDF: page tree contains a cycle (object N)", N the node listed again.
// With `stop_after`, the walk ends once it has listed that many pages (the first pages of a
// longer tree), reading nothing of the tree beyond them.
Result<std::optional<std::vector<PdfPageRef>>> walk_page_tree(const PageTreeSource& source,
                                                              std::optional<std::size_t> stop_after = std::nullopt);

}  // namespace lq::pdf
