// MEDIT binary meshes: a header and a chain of keyword records, each naming the byte
// position of the next. Vertices and the element sections are read in place; every other
// record is jumped over by its next position.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "simulation/medit_mesh.hpp"

namespace lq {

namespace {

// Decodes a binary MEDIT mesh held in memory into a Mesh, and offers a cheap header test that
// tells whether bytes look like one. parse_medit_binary settles byte order and version, then
// MeshbReader walks the record chain and draws its numbers through MeshbCursor, which keeps the
// read position and the field widths that follow from the version. Vertices have to come before
// the element sections, because element indexes are checked against the points stored so far. The
// first error ends the parse, and a mesh comes out only once the End record has been reached.
constexpr std::uint64_t kMeshbMaxCount = 1000000;
// Tested before a record is read, so after a million records even an End record is refused.
constexpr std::uint64_t kMeshbMaxRecords = 1000000;
// Bounds the drawn primitives, not the elements: hexahedra, counted by their six faces, stop at
// 333333 elements, since one more would make 2000004.
constexpr std::size_t kMeshbMaxCells = 2000000;
constexpr std::int32_t kMeshbEnd = 54;

class MeshbCursor {
 public:
  // The widths vary separately: version 3 pairs 4-byte integers with 8-byte file positions, and
  // only version 4 has 8-byte integers. Reals are 4 bytes in version 1 and 8 in the others.
  MeshbCursor(std::span<const std::uint8_t> bytes, std::uint32_t version, bool swap)
      : bytes_(bytes),
        swap_(swap),
        real_(version == 1 ? 4 : 8),
        int_(version == 4 ? 8 : 4),
        pos_width_(version >= 3 ? 8 : 4) {}

  std::uint64_t pos() const { return pos_; }
  void seek(std::uint64_t pos) { pos_ = pos; }
  std::uint64_t size() const { return bytes_.size(); }

  // Keyword codes take 4 bytes in every version, so this does not use int_.
  Result<std::int64_t> code(std::string_view label) { return signed_of(4, label); }
  // A signed 32-bit word, whatever the version's integer width.
  Result<std::int64_t> word(std::string_view label) { return signed_of(4, label); }
  Result<std::int64_t> integer(std::string_view label) { return signed_of(int_, label); }

  // Read as signed, so a set top bit gives an error instead of a huge offset. With 4-byte
  // positions the largest one accepted is 2147483647.
  Result<std::uint64_t> position(std::string_view label) {
    LQ_ASSIGN_OR_RETURN(const std::int64_t v, signed_of(pos_width_, label));
    if (v < 0) return ConvertError::invalid("MEDIT binary " + std::string(label) + " is negative");
    return static_cast<std::uint64_t>(v);
  }

  // take() hands back the bit pattern as an integer, so it is reinterpreted, not converted:
  // 0x3F800000 in a 4-byte real becomes 1.0, which then widens to double without loss.
  Result<double> real(std::string_view label) {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t raw, take(real_, label));
    double v = 0;
    if (real_ == 4) {
      v = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    } else {
      v = std::bit_cast<double>(raw);
    }
    // The finite test is needed beside the magnitude test, because a NaN compares false with 1e12
    // and would pass.
    if (!std::isfinite(v) || std::fabs(v) > 1e12) {
      return ConvertError::invalid("MEDIT binary " + std::string(label) + " is non-finite or outside ±1e12");
    }
    return v;
  }

  // Callers reserve memory and loop by this value, so it is capped before they see it. The
  // negative test comes first, or -1 would turn into a huge unsigned count and be reported as a
  // limit error.
  Result<std::uint64_t> count(std::string_view label) {
    LQ_ASSIGN_OR_RETURN(const std::int64_t v, integer(label));
    if (v < 0) return ConvertError::invalid("invalid MEDIT binary " + std::string(label));
    if (static_cast<std::uint64_t>(v) > kMeshbMaxCount) {
      return ConvertError::limit("MEDIT binary " + std::string(label) + " count exceeds " +
                                 std::to_string(kMeshbMaxCount));
    }
    return static_cast<std::uint64_t>(v);
  }

  // Vertex numbers start at 1, so zero is refused here. The upper end is left to the caller, which
  // looks the number up in the stored points.
  Result<std::uint64_t> index(std::string_view label) {
    LQ_ASSIGN_OR_RETURN(const std::int64_t v, integer(label));
    if (v <= 0) return ConvertError::invalid("MEDIT binary " + std::string(label) + " must be positive");
    return static_cast<std::uint64_t>(v);
  }

 private:
  // Moves pos_ only on success. Comparing pos_ with the size first keeps the unsigned subtraction
  // from wrapping; seek() itself checks nothing.
  Result<std::uint64_t> take(std::size_t width, std::string_view label) {
    if (pos_ > bytes_.size() || bytes_.size() - pos_ < width) {
      return ConvertError::invalid("MEDIT binary " + std::string(label) + " is truncated");
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // Bytes are folded in from the most significant down, whatever the host's own order. The
      // little-endian word 03 00 00 00 is read at offsets 3, 2, 1, 0 and gives 3; with swap_ set
      // the offsets run 0 to 3.
      const std::uint8_t b = bytes_[static_cast<std::size_t>(pos_) + (swap_ ? i : width - 1 - i)];
      v = (v << 8) | b;
    }
    pos_ += width;
    return v;
  }

  Result<std::int64_t> signed_of(std::size_t width, std::string_view label) {
    LQ_ASSIGN_OR_RETURN(const std::uint64_t raw, take(width, label));
    // The step through int32_t extends the sign: FFFFFFFF becomes -1, where a direct widening
    // would give 4294967295.
    if (width == 4) return static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)));
    return static_cast<std::int64_t>(raw);
  }

  std::span<const std::uint8_t> bytes_;
  bool swap_;  // big-endian file
  std::size_t real_, int_, pos_width_;
  std::uint64_t pos_ = 0;
};

// The 32-bit word at `at` in the file's byte order.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t at, bool big) {
  // Makes no bounds test, so callers first have to know that four bytes exist at `at`.
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | bytes[at + (big ? i : 3 - i)];
  return v;
}

// Tells three cases apart: false for a little-endian 1, true for a big-endian 1, and nothing when
// the first word is neither.
std::optional<bool> code_word_order(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0) return false;
  if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1) return true;
  return std::nullopt;
}

// Good for one run() only, since finish() moves the mesh out. The sections it reads must end
// exactly at their next position, which ties the declared counts to the record chain.
class MeshbReader {
 public:
  MeshbReader(std::span<const std::uint8_t> bytes, std::uint32_t version, bool big) : cursor_(bytes, version, big) {}

  Result<Mesh> run() {
    // Skips the code word and the version, which parse_medit_binary has already read.
    cursor_.seek(8);
    LQ_ASSIGN_OR_RETURN(const std::int64_t first, cursor_.code("dimension keyword"));
    if (first != 3) return ConvertError::invalid("MEDIT binary header is missing the Dimension keyword");
    LQ_ASSIGN_OR_RETURN(const std::uint64_t next, cursor_.position("Dimension next-keyword offset"));
    // Writers store the dimension as a 32-bit word even where integers are 64-bit (version
    // 4): the record's next position, right after the word, tells the two apart.
    const bool word_dimension = next == cursor_.pos() + 4;
    // In version 4 the value starts at byte 20, so a next position of 24 means a 4-byte word and
    // 28 an 8-byte one. In versions 1 to 3 both branches read 4 bytes.
    LQ_ASSIGN_OR_RETURN(const std::int64_t dimension,
                        word_dimension ? cursor_.word("dimension") : cursor_.integer("dimension"));
    if (dimension < 0) return ConvertError::invalid("invalid MEDIT binary dimension");
    if (dimension != 2 && dimension != 3) {
      return ConvertError::unsupported("MEDIT dimension " + std::to_string(dimension) +
                                       " is unsupported; use dimension 2 or 3");
    }
    dimension_ = dimension;
    if (next < cursor_.pos() || next > cursor_.size()) {
      return ConvertError::invalid("MEDIT binary Dimension next-keyword offset is outside the input");
    }
    cursor_.seek(next);
    std::uint64_t records = 0;
    while (cursor_.pos() < cursor_.size()) {
      if (records == kMeshbMaxRecords) {
        return ConvertError::limit("MEDIT binary input exceeds " + std::to_string(kMeshbMaxRecords) +
                                   " keyword sections");
      }
      LQ_ASSIGN_OR_RETURN(const std::int64_t code, cursor_.code("keyword code"));
      LQ_ASSIGN_OR_RETURN(const std::uint64_t following, cursor_.position("next-keyword offset"));
      if (code < 1) return ConvertError::invalid("MEDIT binary keyword code must be positive");
      // End is handled before the zero test below, because it is the one record whose next
      // position must be 0.
      if (code == kMeshbEnd) {
        if (following != 0) return ConvertError::invalid("MEDIT binary End keyword has a nonzero next offset");
        if (cursor_.pos() != cursor_.size()) {
          return ConvertError::invalid("MEDIT binary file contains data after its End keyword");
        }
        return finish();
      }
      if (following == 0) return ConvertError::invalid("MEDIT binary keyword chain ended before End");
      // The next position may not lie before the end of this record's header, so each turn moves
      // forward and the walk cannot loop. A position equal to the file size passes, and the loop
      // then ends in the missing End error.
      if (following > cursor_.size() || following < cursor_.pos()) {
        return ConvertError::invalid("MEDIT binary keyword " + std::to_string(code) +
                                     " has a backward or out-of-file offset");
      }
      Status status;
      if (code == 4) {
        status = read_vertices(following);
      } else if (const MeditElementKind* kind = element_of(code)) {
        status = read_elements(*kind, following);
      } else if (code < 13 || code > 18) {
        // Codes 13 to 18 are passed over silently; other unread codes lead to the single warning
        // added in finish().
        skipped_ = true;
      }
      if (!status) return std::move(status).error();
      ++records;
      // Sections that were read already stand at this position, so the jump matters for the
      // skipped ones.
      cursor_.seek(following);
    }
    return ConvertError::invalid("MEDIT binary file is missing the End keyword");
  }

 private:
  // Code 9 is in the table twice. The first row wins, which is harmless as the two rows differ
  // only in their text keyword.
  static const MeditElementKind* element_of(std::int64_t code) {
    for (const MeditElementKind& kind : kMeditElements) {
      if (kind.code == code) return &kind;
    }
    return nullptr;
  }

  // Points are keyed by their 1-based place in the section, the number that elements use. A 2-D
  // file stores no Z, so z stays 0.
  Status read_vertices(std::uint64_t following) {
    if (vertices_read_) return ConvertError::invalid("MEDIT binary file contains multiple Vertices sections");
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, cursor_.count("vertex"));
    mesh_.points.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 1; i <= n; ++i) {
      LQ_ASSIGN_OR_RETURN(const double x, cursor_.real("vertex X coordinate"));
      LQ_ASSIGN_OR_RETURN(const double y, cursor_.real("vertex Y coordinate"));
      double z = 0;
      if (dimension_ == 3) {
        LQ_ASSIGN_OR_RETURN(z, cursor_.real("vertex Z coordinate"));
      }
      // Read to step over the reference and to notice truncation; the value is not kept.
      if (Result<std::int64_t> ref = cursor_.integer("vertex reference"); !ref) return std::move(ref).error();
      mesh_.points[i] = MeshPoint{x, y, std::nullopt, z};
    }
    if (cursor_.pos() != following) {
      return ConvertError::invalid("MEDIT binary Vertices records do not match their next-keyword offset");
    }
    vertices_read_ = true;
    return {};
  }

  Status read_elements(const MeditElementKind& kind, std::uint64_t following) {
    // Tests the flag, not the number of points: after a Vertices section with count 0 this passes,
    // and the first vertex index then fails.
    if (!vertices_read_) return ConvertError::invalid("MEDIT binary element section appears before Vertices");
    const std::string name(kind.name);
    LQ_ASSIGN_OR_RETURN(const std::uint64_t n, cursor_.count(name + " element"));
    if (elements_ > std::numeric_limits<std::uint64_t>::max() - n) {
      return ConvertError::limit("MEDIT element count overflowed");
    }
    elements_ += n;
    // The cap covers all element sections together: two sections of 600000 each pass count() but
    // fail here.
    if (elements_ > kMeshbMaxCount) {
      return ConvertError::limit("MEDIT element count exceeds " + std::to_string(kMeshbMaxCount));
    }
    const std::string index_label = name + " vertex index";
    const std::string reference_label = name + " reference";
    // Eight slots fit Hexahedra, the widest row of the table; a wider kind would need a larger
    // array.
    std::array<std::uint64_t, 8> ids{};
    for (std::uint64_t e = 1; e <= n; ++e) {
      for (std::size_t k = 0; k < kind.nodes; ++k) {
        LQ_ASSIGN_OR_RETURN(ids[k], cursor_.index(index_label));
        if (!mesh_.points.contains(ids[k])) {
          return ConvertError::invalid("MEDIT " + name + " element " + std::to_string(e) +
                                       " references unknown vertex " + std::to_string(ids[k]));
        }
      }
      if (Result<std::int64_t> ref = cursor_.integer(reference_label); !ref) return std::move(ref).error();
      // The cap counts the cells drawn, a 3-D cell (held whole) by its faces.
      if (drawn_ + cell_edge_count(kind.cell_type, kind.nodes) > kMeshbMaxCells) {
        return ConvertError::limit("MEDIT rendered primitive count exceeds " + std::to_string(kMeshbMaxCells));
      }
      append_cell_edges(mesh_.cells, kind.cell_type, std::span<const std::uint64_t>(ids.data(), kind.nodes),
                        std::nullopt);
      drawn_ += cell_edge_count(kind.cell_type, kind.nodes);
    }
    if (cursor_.pos() != following) {
      return ConvertError::invalid("MEDIT binary " + name + " records do not match their next-keyword offset");
    }
    return {};
  }

  // A mesh without points or without cells is an error, even when the record chain itself was
  // sound.
  Result<Mesh> finish() {
    if (mesh_.points.empty() || mesh_.cells.empty()) {
      return ConvertError::unsupported("MEDIT file has no supported Vertices and element sections");
    }
    if (skipped_) mesh_.warnings.push_back("MEDIT binary non-rendered, high-order, or solution sections were skipped");
    mesh_.name = "MEDIT binary finite-element mesh";
    return std::move(mesh_);
  }

  MeshbCursor cursor_;
  std::int64_t dimension_ = 0;
  std::uint64_t elements_ = 0;
  bool vertices_read_ = false;
  bool skipped_ = false;
  // Nothing is sampled, so the 3-D cells are held whole (see keep_solids_whole) and counted
  // here by the faces they draw.
  Mesh mesh_ = [] {
    Mesh mesh;
    mesh.cells.keep_solids_whole();
    return mesh;
  }();
  std::uint64_t drawn_ = 0;
};

}  // namespace

// Looks at the header alone; render_medit_file sends bytes that fail here to the text reader. The
// 20-byte minimum covers the fixed reads up to byte 19, and the later reads test the size again.
bool is_medit_binary(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 20) return false;
  const std::optional<bool> big = code_word_order(bytes);
  if (!big) return false;
  const std::uint32_t version = word_at(bytes, 4, *big);
  if (version < 1 || version > 4 || word_at(bytes, 8, *big) != 3) return false;
  // The next position starts at byte 12 and takes 4 bytes up to version 2 and 8 bytes after that,
  // so the dimension follows at 16 or 20.
  const std::size_t at = version <= 2 ? 16 : 20;
  // Version 4 integers are 64-bit: the dimension is the whole 8-byte word, whose low half
  // comes second in a big-endian file, unless the next record starts right after a 32-bit
  // dimension word, as writers store it.
  const bool word_dimension =
      version == 4 && word_at(bytes, 12, *big) == (*big ? 0u : 24u) && word_at(bytes, 16, *big) == (*big ? 24u : 0u);
  if (version == 4 && !word_dimension) {
    if (bytes.size() < at + 8) return false;
    // Joins two words into the 64-bit value, so a stray high half makes the dimension test fail
    // instead of being ignored.
    const std::uint64_t dimension =
        *big ? (std::uint64_t{word_at(bytes, at, true)} << 32) | word_at(bytes, at + 4, true)
             : (std::uint64_t{word_at(bytes, at + 4, false)} << 32) | word_at(bytes, at, false);
    return dimension == 2 || dimension == 3;
  }
  if (bytes.size() < at + 4) return false;
  const std::uint32_t dimension = word_at(bytes, at, *big);
  return dimension == 2 || dimension == 3;
}

// Repeats the marker and version tests of is_medit_binary, so it can be called without that test
// and can say which part of the header is wrong.
Result<Mesh> parse_medit_binary(std::span<const std::uint8_t> bytes) {
  const std::optional<bool> big = code_word_order(bytes);
  if (!big) return ConvertError::invalid("MEDIT binary mesh has an invalid endian marker");
  if (bytes.size() < 8) return ConvertError::invalid("MEDIT binary version is truncated");
  const std::uint32_t version = word_at(bytes, 4, *big);
  if (version < 1 || version > 4) {
    return ConvertError::unsupported("MEDIT binary version " + std::to_string(version) +
                                     " is unsupported; versions 1–4 are supported");
  }
  return MeshbReader(bytes, version, *big).run();
}

}  // namespace lq
