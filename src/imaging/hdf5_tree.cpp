/*
 * Lists the groups, datasets, named datatypes and links of an HDF5 file without reading any
 * dataset contents. The run starts at the superblock, takes the base address and the root's header
 * address from it, and walks depth first. For each object the header messages are gathered into
 * one record, and a group's links kept outside the header are then added from its symbol table or
 * fractal heap. Once the superblock is read, all bytes come through one bounded fetch that charges
 * a budget shared by the whole walk. A fault ends only the structure being read and becomes a
 * warning, so what was listed before it stays.
 */
#include "imaging/hdf5_tree.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/text_utf8.hpp"

namespace lq {
namespace hdf5_tree {
namespace {

// These limits bound the work a damaged or very large file can cause. Objects, bytes and tree
// nodes are counted over the whole walk, while header blocks, messages and attribute names are
// counted per object.
constexpr std::size_t kMaxObjects = 10000;
constexpr std::size_t kMaxDepth = 64;
constexpr std::uint64_t kMaxReadBytes = 67108864;
constexpr std::uint64_t kMaxOneRead = 4194304;
constexpr std::size_t kMaxHeaderBlocks = 64;
constexpr std::size_t kMaxMessages = 4096;
constexpr std::size_t kMaxTreeNodes = 100000;
constexpr std::size_t kMaxAttributeNames = 20;
constexpr std::size_t kMaxNameBytes = 1024;

using Bytes = std::vector<std::uint8_t>;

// A fault that ends the branch being read.
struct Fault {
  std::string reason;
};

// Reads a little-endian number, so the bytes 34 12 (hex) give 0x1234. Bytes past the eighth are
// ignored; the caller must have checked that the bytes exist.
std::uint64_t le(const std::uint8_t* p, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n && i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

struct Link {
  std::string name;
  enum class Kind { Hard, Soft, External, Other } kind = Kind::Hard;
  // Followed for hard links only; parse_link leaves it 0 for the other kinds.
  std::uint64_t address = 0;
};

// What the messages of one object header say.
struct ObjectInfo {
  // These flags record that a message was present even if its body could not be decoded; walk
  // picks the object's kind from them.
  bool has_dataspace = false, has_datatype = false, has_layout = false, has_links = false;
  std::string shape, type;
  std::vector<std::string> attributes;
  // Attributes beyond the first 20, counted but not named.
  std::size_t more_attributes = 0;
  bool dense_attributes = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> symbol_table;  // B-tree, local heap
  std::vector<Link> links;
  std::optional<std::uint64_t> link_heap;  // the fractal heap of dense links
};

// Keeps references to the reader and the superblock, so both must outlive it. The counters, the
// seen addresses and the result build up over a single run.
class TreeReader {
 public:
  TreeReader(const Hdf5ReadAt& read, std::uint64_t length, const Hdf5Superblock& sb)
      : read_(read), length_(length), sb_(sb), o_(sb.offset_width), l_(sb.length_width) {}

  Hdf5Tree run();

 private:
  // HDF5 marks an undefined address by setting all bits of the file's offset width: 0xFFFFFFFF at
  // width 4. Width 8 is handled apart because shifting a 64-bit value by 64 is undefined in C++.
  bool undefined(std::uint64_t address) const {
    return o_ >= 8 ? address == ~std::uint64_t{0} : address == (std::uint64_t{1} << (8 * o_)) - 1;
  }
  // `n` bytes at the relative address `address`, or a fault.
  std::optional<Bytes> fetch(std::uint64_t address, std::uint64_t n, Fault& fault);
  bool read_object(std::uint64_t address, ObjectInfo& info, Fault& fault);
  bool parse_messages(const std::uint8_t* p, std::size_t n, unsigned version, bool creation_order, ObjectInfo& info,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& continuations, std::size_t& count,
                      Fault& fault);
  void parse_message(unsigned type, unsigned flags, const std::uint8_t* d, std::size_t n, ObjectInfo& info,
                     std::vector<std::pair<std::uint64_t, std::uint64_t>>& continuations);
  bool symbol_table_links(std::uint64_t btree, std::uint64_t heap, std::vector<Link>& links, Fault& fault);
  bool dense_links(std::uint64_t heap, std::vector<Link>& links, Fault& fault);
  void walk(const std::string& path, std::uint64_t address, std::size_t depth);

  const Hdf5ReadAt& read_;
  std::uint64_t length_;
  const Hdf5Superblock& sb_;
  unsigned o_, l_;
  // Added to each address by fetch. It is set in run from the superblock, so nothing may be
  // fetched before that.
  std::uint64_t base_ = 0;
  std::uint64_t read_total_ = 0;
  // Counts group B-tree nodes, symbol nodes and fractal heap blocks together and is never reset,
  // so one cap covers all groups of the file.
  std::size_t tree_nodes_ = 0;
  // Set once a fetch would pass the byte budget; it makes the link loops in walk stop at every
  // level.
  bool budget_hit_ = false;
  // Object header address to the path under which the object was first reached.
  std::unordered_map<std::uint64_t, std::string> seen_;
  Hdf5Tree tree_;
};

std::optional<Bytes> TreeReader::fetch(std::uint64_t address, std::uint64_t n, Fault& fault) {
  if (undefined(address)) {
    fault.reason = "an address is undefined";
    return std::nullopt;
  }
  // An unsigned sum that wraps ends up below base_, which the first test catches. The length is
  // compared by subtraction so that it cannot wrap either: in a file of 1000 bytes, 16 bytes at
  // 990 fail because only 10 remain.
  const std::uint64_t at = base_ + address;
  if (at < base_ || at > length_ || n > length_ - at) {
    fault.reason = "an address lies outside the file";
    return std::nullopt;
  }
  // Tested before the buffer is allocated, so a damaged size field cannot ask for a huge block of
  // memory.
  if (n > kMaxOneRead) {
    fault.reason = "a structure exceeds " + std::to_string(kMaxOneRead) + " bytes";
    return std::nullopt;
  }
  if (read_total_ + n > kMaxReadBytes) {
    fault.reason = "the tree exceeds " + std::to_string(kMaxReadBytes) + " bytes of metadata";
    budget_hit_ = true;
    return std::nullopt;
  }
  // Charged before the read, so bytes fetched twice or not delivered count too.
  read_total_ += n;
  Bytes out(static_cast<std::size_t>(n));
  if (!read_(at, out)) {
    fault.reason = "the file cannot be read at an address";
    return std::nullopt;
  }
  return out;
}

std::string dataspace_shape(const std::uint8_t* d, std::size_t n, unsigned l) {
  if (n < 4) return "";
  const unsigned version = d[0], rank = d[1];
  // The dimension sizes follow a head of 8 bytes in version 1 and 4 bytes later. With version 2,
  // rank 2 and 8-byte lengths they sit at bytes 4 and 12.
  std::size_t at = version == 1 ? 8 : 4;
  // A null dataspace has no elements. It is tested before the rank, since with rank 0 it would
  // otherwise be called scalar.
  if (version >= 2 && d[3] == 2) return "null";
  if (rank == 0) return "scalar";
  std::string out;
  for (unsigned i = 0; i < rank; ++i) {
    if (at + l > n) return out;
    if (!out.empty()) out += " \u00d7 ";
    out += std::to_string(le(d + at, l));
    at += l;
  }
  return out;
}

// The low four bits of the first byte give the class, bytes 4 to 7 the size. For class 0, bit 0x08
// of the second byte means signed, so class 0 with that bit and size 4 gives "int32".
std::string datatype_name(const std::uint8_t* d, std::size_t n) {
  if (n < 8) return "";
  const unsigned cls = d[0] & 0x0F;
  const std::uint64_t size = le(d + 4, 4);
  const std::string bits = std::to_string(size * 8);
  const std::string bytes = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  const bool big = (d[1] & 1) != 0;
  switch (cls) {
    // Byte order means nothing for a single byte, so the suffix is left out at size 1.
    case 0: return std::string((d[1] & 0x08) != 0 ? "int" : "uint") + bits + (big && size > 1 ? " big-endian" : "");
    case 1: return "float" + bits + (big ? " big-endian" : "");
    case 2: return "time";
    case 3: return "string (" + bytes + ")";
    case 4: return "bitfield (" + bytes + ")";
    case 5: return "opaque (" + bytes + ")";
    case 6: return "compound (" + bytes + ")";
    case 7: return "reference";
    case 8: return "enum (" + bytes + ")";
    case 9: return (d[1] & 0x0F) == 1 ? "variable-length string" : "variable-length sequence";
    case 10: return "array";
    default: return "datatype class " + std::to_string(cls);
  }
}

// A name stored as bytes of a given size: up to its first NUL, in valid UTF-8, cut to the cap.
std::string stored_name(const std::uint8_t* p, std::size_t n) {
  std::size_t end = 0;
  while (end < n && p[end] != 0) ++end;
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(p), std::min(end, kMaxNameBytes)));
}

// A link message (type 6): its name, kind and the hard link's address. False when malformed.
bool parse_link(const std::uint8_t* d, std::size_t n, unsigned o, Link& link, std::size_t* used = nullptr) {
  if (n < 2 || d[0] != 1) return false;
  const unsigned flags = d[1];
  std::size_t at = 2;
  unsigned type = 0;
  if ((flags & 0x08) != 0) {
    if (at + 1 > n) return false;
    type = d[at++];
  }
  // The creation order and the character set are stepped over unread. The position may pass the
  // end here; the check after the width catches that before anything is read.
  if ((flags & 0x04) != 0) at += 8;
  if ((flags & 0x10) != 0) at += 1;
  // The two low flag bits choose a name length field of 1, 2, 4 or 8 bytes.
  const unsigned width = 1u << (flags & 3);
  if (at + width > n) return false;
  const std::uint64_t name_length = le(d + at, width);
  at += width;
  if (name_length == 0 || name_length > n - at) return false;
  link.name =
      utf8_lossy(std::string_view(reinterpret_cast<const char*>(d + at),
                                  static_cast<std::size_t>(std::min<std::uint64_t>(name_length, kMaxNameBytes))));
  // Moves on by the full stored length even when the name was cut to the cap, because the link's
  // target begins after the whole name.
  at += static_cast<std::size_t>(name_length);
  if (type == 0) {
    if (at + o > n) return false;
    link.kind = Link::Kind::Hard;
    link.address = le(d + at, o);
    at += o;
  } else {
    // Soft, external and user-defined links carry a two-byte length and a value. The value is
    // skipped, but its size must be counted so that dense_links finds the next link.
    if (at + 2 > n) return false;
    const std::uint64_t value = le(d + at, 2);
    at += 2;
    if (value > n - at) return false;
    at += static_cast<std::size_t>(value);
    link.kind = type == 1 ? Link::Kind::Soft : type == 64 ? Link::Kind::External : Link::Kind::Other;
  }
  // The bytes consumed: a hard link named "a" with no flags and 8-byte offsets takes 2 + 1 + 1 + 8
  // = 12.
  if (used != nullptr) *used = at;
  return true;
}

// A message too short for its fields is passed over without a fault, so one bad message does not
// cost the object its listing.
void TreeReader::parse_message(unsigned type, unsigned flags, const std::uint8_t* d, std::size_t n, ObjectInfo& info,
                               std::vector<std::pair<std::uint64_t, std::uint64_t>>& continuations) {
  // The body of a shared message is only a reference to where the real one is stored, so it must
  // not be decoded as the message itself.
  const bool shared = (flags & 0x02) != 0;
  switch (type) {
    case 0x0001:
      info.has_dataspace = true;
      if (!shared) info.shape = dataspace_shape(d, n, l_);
      break;
    case 0x0003:
      info.has_datatype = true;
      info.type = shared ? "shared datatype" : datatype_name(d, n);
      break;
    case 0x0008: info.has_layout = true; break;
    case 0x0002: {  // link info: dense links live in a fractal heap
      info.has_links = true;
      if (n < 2) break;
      // Flag bit 0 adds an 8-byte creation index before the heap address. An undefined address
      // means the group has no dense links.
      std::size_t at = 2 + ((d[1] & 1) != 0 ? 8 : 0);
      if (at + o_ > n) break;
      const std::uint64_t heap = le(d + at, o_);
      if (!undefined(heap)) info.link_heap = heap;
      break;
    }
    case 0x0006: {
      info.has_links = true;
      Link link;
      if (parse_link(d, n, o_, link)) info.links.push_back(std::move(link));
      break;
    }
    case 0x0011:
      if (n >= 2 * std::size_t{o_}) info.symbol_table = std::make_pair(le(d, o_), le(d + o_, o_));
      break;
    case 0x000C: {
      if (n < 8 || shared) break;
      const unsigned version = d[0];
      const std::size_t name_size = static_cast<std::size_t>(le(d + 2, 2));
      // The name follows 8 fixed bytes; version 3 inserts one more for the character set.
      const std::size_t at = version == 3 ? 9 : 8;
      if (at > n) break;
      if (info.attributes.size() >= kMaxAttributeNames) {
        ++info.more_attributes;
        break;
      }
      info.attributes.push_back(stored_name(d + at, std::min(name_size, n - at)));
      break;
    }
    case 0x0015: {  // attribute info: dense attributes
      if (n < 2) break;
      std::size_t at = 2 + ((d[1] & 1) != 0 ? 2 : 0);
      if (at + o_ <= n && !undefined(le(d + at, o_))) info.dense_attributes = true;
      break;
    }
    case 0x0010:
      // Only queued here; read_object reads the block after the current one has been parsed.
      if (n >= std::size_t{o_} + l_) continuations.emplace_back(le(d, o_), le(d + o_, l_));
      break;
    default: break;
  }
}

bool TreeReader::parse_messages(const std::uint8_t* p, std::size_t n, unsigned version, bool creation_order,
                                ObjectInfo& info, std::vector<std::pair<std::uint64_t, std::uint64_t>>& continuations,
                                std::size_t& count, Fault& fault) {
  std::size_t at = 0;
  // Version 1 heads hold type (2), size (2), flags (1) and 3 reserved bytes. Version 2 heads hold
  // type (1), size (2) and flags (1), plus 2 bytes of creation order when the object header tracks
  // it.
  const std::size_t head = version == 1 ? 8 : (creation_order ? 6 : 4);
  while (at + head <= n) {
    // The count is passed by reference through all blocks of one object header, so the cap holds
    // for the object and not per block.
    if (++count > kMaxMessages) {
      fault.reason = "an object header holds more than " + std::to_string(kMaxMessages) + " messages";
      return false;
    }
    unsigned type = 0, flags = 0;
    std::size_t size = 0;
    if (version == 1) {
      type = static_cast<unsigned>(le(p + at, 2));
      size = static_cast<std::size_t>(le(p + at + 2, 2));
      flags = p[at + 4];
    } else {
      type = p[at];
      size = static_cast<std::size_t>(le(p + at + 1, 2));
      flags = p[at + 3];
    }
    at += head;
    if (size > n - at) {
      fault.reason = "an object header message exceeds its block";
      return false;
    }
    parse_message(type, flags, p + at, size, info, continuations);
    at += size;
  }
  return true;
}

bool TreeReader::read_object(std::uint64_t address, ObjectInfo& info, Fault& fault) {
  // Sixteen bytes are enough to tell the versions apart, and they are the whole version 1 prefix
  // including its padding.
  std::optional<Bytes> prefix = fetch(address, 16, fault);
  if (!prefix) return false;
  const Bytes& h = *prefix;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> continuations;
  std::size_t count = 0;
  unsigned version = 0;
  bool creation_order = false;
  if (std::memcmp(h.data(), "OHDR", 4) == 0) {
    version = 2;
    const unsigned flags = h[5];
    creation_order = (flags & 0x04) != 0;
    // After signature, version and flags come optional times (16 bytes) and attribute limits (4
    // bytes), then the size field. Flags 0x21 put that field at byte 22 with width 2, so the
    // messages start at byte 24.
    std::size_t at = 6 + ((flags & 0x20) != 0 ? 16 : 0) + ((flags & 0x10) != 0 ? 4 : 0);
    const unsigned width = 1u << (flags & 3);
    std::optional<Bytes> more = fetch(address, at + width, fault);
    if (!more) return false;
    const std::uint64_t size = le(more->data() + at, width);
    at += width;
    std::optional<Bytes> block = fetch(address + at, size, fault);
    if (!block) return false;
    if (!parse_messages(block->data(), block->size(), 2, creation_order, info, continuations, count, fault))
      return false;
  } else if (h[0] == 1) {
    version = 1;
    const std::uint64_t size = le(h.data() + 8, 4);
    std::optional<Bytes> block = fetch(address + 16, size, fault);
    if (!block) return false;
    if (!parse_messages(block->data(), block->size(), 1, false, info, continuations, count, fault)) return false;
  } else {
    fault.reason = "an object header has an unknown version";
    return false;
  }
  // Indexed because parsing a block may append further continuations to the list being walked. A
  // block that points back to itself is stopped by the cap.
  for (std::size_t i = 0; i < continuations.size(); ++i) {
    if (i >= kMaxHeaderBlocks) {
      fault.reason = "an object header continues over more than " + std::to_string(kMaxHeaderBlocks) + " blocks";
      return false;
    }
    // Copied out of the vector, since an append during parsing may move its elements.
    const auto [at, size] = continuations[i];
    std::optional<Bytes> block = fetch(at, size, fault);
    if (!block) return false;
    std::size_t skip = 0, trim = 0;
    if (version == 2) {
      if (block->size() < 8 || std::memcmp(block->data(), "OCHK", 4) != 0) {
        fault.reason = "an object header continuation block has no signature";
        return false;
      }
      // Version 2 blocks begin with the signature and end in a 4-byte checksum. Without the trim
      // the checksum could be taken for a message head.
      skip = 4;
      trim = 4;
    }
    if (!parse_messages(block->data() + skip, block->size() - skip - trim, version, creation_order, info, continuations,
                        count, fault))
      return false;
  }
  return true;
}

bool TreeReader::symbol_table_links(std::uint64_t btree, std::uint64_t heap, std::vector<Link>& links, Fault& fault) {
  // The names: the local heap's data segment.
  std::optional<Bytes> heap_head = fetch(heap, 8 + 2 * std::uint64_t{l_} + o_, fault);
  if (!heap_head) return false;
  if (std::memcmp(heap_head->data(), "HEAP", 4) != 0) {
    fault.reason = "a group's local heap has no signature";
    return false;
  }
  // With 8-byte widths the segment's size is at byte 8 and its address at byte 24; the free-list
  // offset between them is not needed.
  const std::uint64_t data_size = le(heap_head->data() + 8, l_);
  const std::uint64_t data_address = le(heap_head->data() + 8 + 2 * l_, o_);
  std::optional<Bytes> names = fetch(data_address, data_size, fault);
  if (!names) return false;
  const auto name_at = [&](std::uint64_t offset) {
    // An offset outside the segment gives an empty name, and the entry is then dropped below.
    if (offset >= names->size()) return std::string();
    return stored_name(names->data() + offset, names->size() - static_cast<std::size_t>(offset));
  };
  // The B-tree, node by node, down to its symbol nodes.
  std::vector<std::uint64_t> pending{btree};
  // Name offset, header address, cache type (4), reserved (4) and scratch space (16): 40 bytes
  // with 8-byte offsets.
  const std::uint64_t entry_size = 2 * std::uint64_t{o_} + 24;
  while (!pending.empty()) {
    const std::uint64_t node = pending.back();
    pending.pop_back();
    // Besides bounding large trees, this ends the loop when damaged nodes point at each other.
    if (++tree_nodes_ > kMaxTreeNodes) {
      fault.reason = "the group B-trees exceed " + std::to_string(kMaxTreeNodes) + " nodes";
      return false;
    }
    std::optional<Bytes> head = fetch(node, 8, fault);
    if (!head) return false;
    // The signature alone decides whether this is a symbol node or a further tree node; the level
    // byte is not used.
    if (std::memcmp(head->data(), "SNOD", 4) == 0) {
      const std::uint64_t symbols = le(head->data() + 6, 2);
      std::optional<Bytes> entries = fetch(node + 8, symbols * entry_size, fault);
      if (!entries) return false;
      for (std::uint64_t i = 0; i < symbols; ++i) {
        const std::uint8_t* e = entries->data() + i * entry_size;
        Link link;
        link.name = name_at(le(e, o_));
        link.address = le(e + o_, o_);
        const std::uint32_t cache = static_cast<std::uint32_t>(le(e + 2 * o_, 4));
        // Cache type 2 marks a soft link; an entry with another value keeps the default, a hard
        // link.
        if (cache == 2) link.kind = Link::Kind::Soft;
        if (!link.name.empty()) links.push_back(std::move(link));
      }
      continue;
    }
    // Byte 4 is the node type, and 0 is the one used for groups.
    if (std::memcmp(head->data(), "TREE", 4) != 0 || (*head)[4] != 0) {
      fault.reason = "a group B-tree node has no signature";
      return false;
    }
    const std::uint64_t used = le(head->data() + 6, 2);
    // Two sibling addresses, then a key before each child and one closing key. With 8-byte widths
    // and 2 children that is 16 + 32 + 8 = 56 bytes, the children at 24 and 40.
    const std::uint64_t body = 2 * std::uint64_t{o_} + used * (l_ + o_) + l_;
    std::optional<Bytes> rest = fetch(node + 8, body, fault);
    if (!rest) return false;
    // Keys and children alternate after the two sibling addresses; a child is a node of the
    // next level down or, at level 0, a symbol node.
    for (std::uint64_t i = 0; i < used; ++i) pending.push_back(le(rest->data() + 2 * o_ + l_ + i * (l_ + o_), o_));
  }
  return true;
}

// The links of a dense group: the link messages stored back to back in the managed direct
// blocks of its fractal heap, whose blocks are found through the root's doubling table.
bool TreeReader::dense_links(std::uint64_t heap, std::vector<Link>& links, Fault& fault) {
  // Summed field by field up to the root's row count, which makes 142 bytes with 8-byte widths.
  // Fields after that are not read.
  const std::uint64_t header_size =
      4 + 1 + 2 + 2 + 1 + 4 + l_ + o_ + l_ + o_ + 8 * std::uint64_t{l_} + 2 + l_ + l_ + 2 + 2 + o_ + 2;
  std::optional<Bytes> h = fetch(heap, header_size, fault);
  if (!h) return false;
  if (std::memcmp(h->data(), "FRHP", 4) != 0) {
    fault.reason = "a group's fractal heap has no signature";
    return false;
  }
  const std::uint8_t* p = h->data();
  const std::uint64_t filters_length = le(p + 7, 2);
  const unsigned heap_flags = p[9];
  // Skips the heap's identifiers and statistics to reach the doubling table, at byte 110 with
  // 8-byte widths.
  std::size_t at = 4 + 1 + 2 + 2 + 1 + 4 + l_ + o_ + l_ + o_ + 8 * std::size_t{l_};
  const std::uint64_t width = le(p + at, 2);
  at += 2;
  const std::uint64_t start_size = le(p + at, l_);
  at += l_;
  const std::uint64_t max_direct = le(p + at, l_);
  at += l_;
  const std::uint64_t max_heap_bits = le(p + at, 2);
  at += 2 + 2;  // and the starting number of rows
  const std::uint64_t root = le(p + at, o_);
  at += o_;
  const std::uint64_t root_rows = le(p + at, 2);
  // Filtered blocks would have to be decoded before their links could be parsed, so the heap is
  // refused as a whole.
  if (filters_length != 0) {
    fault.reason = "a group's fractal heap is filtered";
    return false;
  }
  // A zero start size would keep the row count loop below from ending, and a direct block above
  // the single-read cap could not be fetched.
  if (width == 0 || width > 65536 || start_size == 0 || max_direct < start_size || max_heap_bits > 64 ||
      max_direct > kMaxOneRead) {
    fault.reason = "a group's fractal heap has an invalid doubling table";
    return false;
  }
  // Block offsets are stored in as few bytes as the heap's address bits need: 32 bits take 4, 33
  // take 5. Flag bit 2 adds a checksum to direct blocks.
  const std::uint64_t offset_bytes = (max_heap_bits + 7) / 8;
  const std::uint64_t direct_head = 4 + 1 + o_ + offset_bytes + ((heap_flags & 2) != 0 ? 4 : 0);
  // The first two rows share the start size and each later row doubles it. From 512 to 65536 there
  // are seven doublings, so 9 rows hold direct blocks and row 8 is the last.
  std::uint64_t max_direct_rows = 2;
  for (std::uint64_t s = start_size; s < max_direct; s *= 2) ++max_direct_rows;
  const auto row_size = [&](std::uint64_t row) { return row == 0 ? start_size : start_size << (row - 1); };

  // Direct blocks to read, with their sizes; indirect blocks with their row counts.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> direct;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> indirect;
  // With no rows the root is itself a direct block of the start size.
  if (root_rows == 0) {
    direct.emplace_back(root, start_size);
  } else {
    indirect.emplace_back(root, root_rows);
  }
  while (!indirect.empty()) {
    const auto [address, rows] = indirect.back();
    indirect.pop_back();
    if (++tree_nodes_ > kMaxTreeNodes || rows > 64) {
      fault.reason = "a group's fractal heap has too many blocks";
      return false;
    }
    const std::uint64_t direct_rows = std::min(rows, max_direct_rows);
    const std::uint64_t entries = rows * width;
    const std::uint64_t head = 4 + 1 + o_ + offset_bytes;
    std::optional<Bytes> block = fetch(address, head + entries * o_, fault);
    if (!block) return false;
    if (std::memcmp(block->data(), "FHIB", 4) != 0) {
      fault.reason = "a fractal heap indirect block has no signature";
      return false;
    }
    for (std::uint64_t r = 0; r < rows; ++r)
      for (std::uint64_t c = 0; c < width; ++c) {
        const std::uint64_t child = le(block->data() + head + (r * width + c) * o_, o_);
        // An undefined entry is a block that was never allocated, which is normal and no fault.
        if (undefined(child)) continue;
        if (r < direct_rows) {
          direct.emplace_back(child, row_size(r));
        } else {
          // A child indirect block of row r spans rows up to that row's size.
          std::uint64_t child_rows = 0;
          // An indirect block covers start size times width with one row, and each further row
          // doubles that. With start 512 and width 4, a child in row 9 covers 131072 bytes;
          // doubling from 2048 reaches that at the seventh step, so it has 7 rows.
          for (std::uint64_t s = row_size(r), t = start_size * width; t <= s && child_rows < 64; t *= 2) ++child_rows;
          indirect.emplace_back(child, child_rows);
        }
      }
  }
  for (const auto& [address, size] : direct) {
    if (++tree_nodes_ > kMaxTreeNodes) {
      fault.reason = "a group's fractal heap has too many blocks";
      return false;
    }
    std::optional<Bytes> block = fetch(address, size, fault);
    if (!block) return false;
    if (std::memcmp(block->data(), "FHDB", 4) != 0) {
      fault.reason = "a fractal heap direct block has no signature";
      return false;
    }
    std::size_t at2 = static_cast<std::size_t>(direct_head);
    while (at2 < block->size()) {
      Link link;
      std::size_t used = 0;
      // Ends the block at the first bytes that are no link message, such as zeros, whose version
      // byte is not 1. Each parsed link consumes bytes, so the loop always moves on.
      if (!parse_link(block->data() + at2, block->size() - at2, o_, link, &used)) break;
      links.push_back(std::move(link));
      at2 += used;
    }
  }
  return true;
}

// Gives one cell such as "a, b, and 3 more"; dense attributes are only mentioned, because their
// names are not read.
std::string join_attributes(const ObjectInfo& info) {
  std::string out;
  for (const std::string& name : info.attributes) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  if (info.more_attributes > 0) out += ", and " + std::to_string(info.more_attributes) + " more";
  if (info.dense_attributes) out += out.empty() ? "(stored densely, not listed)" : " (more stored densely)";
  return out;
}

void TreeReader::walk(const std::string& path, std::uint64_t address, std::size_t depth) {
  if (tree_.objects.size() >= kMaxObjects) return;
  const auto seen = seen_.find(address);
  // An address met before is listed as a link to its first path and not entered again, which keeps
  // cycles from recursing without end.
  if (seen != seen_.end()) {
    tree_.objects.push_back({path, "hard link to " + seen->second, "", "", ""});
    return;
  }
  // Recorded before the object is read, so a link from inside the group back to it is already
  // recognised.
  seen_.emplace(address, path);
  ObjectInfo info;
  Fault fault;
  if (!read_object(address, info, fault)) {
    // Without its root group there is no tree to list, only the superblock.
    if (depth == 0) {
      tree_.warnings.push_back("HDF5 root group could not be read: " + fault.reason);
      return;
    }
    tree_.objects.push_back({path, "unreadable object", "", "", ""});
    tree_.warnings.push_back("HDF5 object " + path + " could not be read: " + fault.reason);
    return;
  }
  // A header without dataspace and datatype also counts as a group, so a group with no link
  // messages is not taken for a named datatype.
  const bool group = info.symbol_table || info.has_links || (!info.has_dataspace && !info.has_datatype);
  if (!group) {
    const std::string kind = info.has_dataspace ? "dataset" : "datatype";
    tree_.objects.push_back({path, kind, info.shape, info.type, join_attributes(info)});
    return;
  }
  tree_.objects.push_back({path, "group", "", "", join_attributes(info)});
  // Starts from the links found in the header itself; info.links must not be used after this move.
  std::vector<Link> links = std::move(info.links);
  bool ok = true;
  if (info.symbol_table) ok = symbol_table_links(info.symbol_table->first, info.symbol_table->second, links, fault);
  if (ok && info.link_heap) ok = dense_links(*info.link_heap, links, fault);
  // The links collected before the fault are kept and listed below, along with the warning.
  if (!ok) tree_.warnings.push_back("HDF5 group " + path + " could not be read whole: " + fault.reason);
  // Storage order depends on how the B-tree and heap blocks were visited, so sorting by name gives
  // a steady listing. Links of equal name stay in the order read.
  std::stable_sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.name < b.name; });
  // The root already ends in a slash, so its children become "/a" and not "//a".
  const std::string prefix = path == "/" ? "/" : path + "/";
  for (const Link& link : links) {
    // Checked for each link because the walk of the previous child may have used up either limit.
    if (tree_.objects.size() >= kMaxObjects || budget_hit_) return;
    const std::string child = prefix + link.name;
    switch (link.kind) {
      case Link::Kind::Hard:
        // Bounds the recursion, and with it the stack, at 64 levels below the root.
        if (depth + 1 > kMaxDepth) {
          tree_.warnings.push_back("HDF5 groups nest deeper than " + std::to_string(kMaxDepth) +
                                   "; the deeper objects are not listed");
          return;
        }
        walk(child, link.address, depth + 1);
        break;
      case Link::Kind::Soft: tree_.objects.push_back({child, "soft link (not followed)", "", "", ""}); break;
      case Link::Kind::External: tree_.objects.push_back({child, "external link (not followed)", "", "", ""}); break;
      case Link::Kind::Other: tree_.objects.push_back({child, "user-defined link (not followed)", "", "", ""}); break;
    }
  }
}

Hdf5Tree TreeReader::run() {
  if (!sb_.supported) return {};
  // The root group's object header and the base address, from the superblock itself.
  const std::uint64_t sig = sb_.signature_offset;
  // The inner min keeps the subtraction from wrapping when the signature offset lies past the end.
  // The read uses the absolute offset directly, since the base address is not known yet.
  const std::uint64_t want = std::min<std::uint64_t>(length_ - std::min(length_, sig), 256);
  Bytes sb(static_cast<std::size_t>(want));
  Hdf5Tree cut;
  cut.warnings.emplace_back("HDF5 root group could not be read: the superblock ends before the root group's address");
  if (want < 12 || !read_(sig, sb)) return cut;
  std::uint64_t root = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> root_table;
  // The fixed part is 24 bytes in version 0 and 28 in version 1, followed by four addresses and
  // the root entry. Version 0 with 8-byte offsets has the entry at byte 56 and the root's header
  // address at byte 64.
  if (sb_.version <= 1) {
    const std::size_t at = sb_.version == 0 ? 24 : 28;
    // Base, free-space, end-of-file and driver addresses, then the root symbol table entry.
    const std::size_t entry = at + 4 * std::size_t{o_};
    if (entry + 2 * std::size_t{o_} + 24 > sb.size()) return cut;
    base_ = le(sb.data() + at, o_);
    root = le(sb.data() + entry + o_, o_);
    if (le(sb.data() + entry + 2 * o_, 4) == 1)
      root_table = std::make_pair(le(sb.data() + entry + 2 * o_ + 8, o_), le(sb.data() + entry + 3 * o_ + 8, o_));
  } else {
    // Later versions have 12 fixed bytes and then four addresses, the last being the root's: byte
    // 36 with 8-byte offsets.
    if (12 + 4 * std::size_t{o_} > sb.size()) return cut;
    base_ = le(sb.data() + 12, o_);
    root = le(sb.data() + 12 + 3 * o_, o_);
  }
  // Without a defined base, addresses count from the start of the file.
  if (undefined(base_)) base_ = 0;
  (void)root_table;  // the root's own header names its symbol table too
  walk("/", root, 0);
  if (tree_.objects.size() >= kMaxObjects)
    tree_.warnings.push_back("HDF5 file holds more than " + std::to_string(kMaxObjects) + " objects; the first " +
                             std::to_string(kMaxObjects) + " are listed");
  if (budget_hit_)
    tree_.warnings.push_back("HDF5 object tree exceeds " + std::to_string(kMaxReadBytes) +
                             " bytes of metadata; the objects read before are listed");
  // Keeps the first 64 distinct messages in the order they arose, which also bounds the linear
  // search for duplicates.
  std::vector<std::string> unique;
  for (std::string& w : tree_.warnings)
    if (std::find(unique.begin(), unique.end(), w) == unique.end() && unique.size() < 64)
      unique.push_back(std::move(w));
  tree_.warnings = std::move(unique);
  // The move is needed since a member, unlike a local, is not moved on return. It leaves the
  // reader emptied, so it cannot run again.
  return std::move(tree_);
}

}  // namespace
}  // namespace hdf5_tree

// The reader lives only for this expression, so the references it holds stay valid throughout.
Hdf5Tree read_hdf5_tree(const Hdf5ReadAt& read, std::uint64_t file_length, const Hdf5Superblock& superblock) {
  return hdf5_tree::TreeReader(read, file_length, superblock).run();
}

}  // namespace lq
