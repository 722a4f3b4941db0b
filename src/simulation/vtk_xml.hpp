// The parts of the VTK XML reader: the document walk (vtk_xml_document.cpp), the data
// arrays (vtk_xml_arrays.cpp) and the piece geometry (vtk_xml_piece.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "simulation/sim_mesh.hpp"
#include "simulation/vtk_numbers.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

using VtkExtent = std::array<std::int64_t, 6>;

struct VtkImageGeometry {
  VtkExtent whole_extent{};
  std::array<double, 3> origin{0, 0, 0};
  std::array<double, 3> spacing{1, 1, 1};
  std::array<double, 9> direction{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

enum class VtkArrayFormat { Ascii, Binary, Appended };

// Text gathered from the text events of an element: a single run is borrowed from the
// document, which outlives it; text broken up by other markup is joined into a copy.
class VtkText {
 public:
  std::string_view view() const { return joined_.empty() ? borrowed_ : std::string_view(joined_); }
  void append(std::string_view content);

 private:
  std::string_view borrowed_;
  std::string joined_;
};

struct VtkDataArray {
  std::string container;
  VtkArrayFormat format = VtkArrayFormat::Ascii;
  VtkNumberType number_type = VtkNumberType::Float32;
  std::uint64_t components = 1;
  std::optional<std::uint64_t> offset;
  std::optional<std::string> name;
  VtkText text;
};

struct VtkXmlPiece {
  std::optional<std::uint64_t> number_of_points;
  std::optional<std::uint64_t> number_of_cells;
  std::optional<VtkExtent> extent;
  std::map<std::string, std::uint64_t> poly_counts;
  std::optional<std::vector<double>> points;
  std::vector<std::vector<double>> coordinates;
  std::optional<std::vector<std::uint64_t>> connectivity, offsets, types;
  // The largest connectivity index, when the array was checked as it was read.
  std::optional<std::uint64_t> connectivity_high;
  std::map<std::string, std::vector<std::uint64_t>> poly_connectivity, poly_offsets;
  std::optional<std::string> point_scalars_name, cell_scalars_name;
  std::optional<std::vector<double>> point_scalars, cell_scalars;
  std::vector<VtkDataArray> pending_appended;
  std::vector<std::string> warnings;
};

// The settings of the VTKFile root that binary arrays are decoded with.
struct VtkBinarySettings {
  bool big_endian = false;
  bool wide_headers = false;
  std::optional<std::string> compressor;
};

bool is_vtk_array_container(std::string_view name);

Result<VtkDataArray> parse_data_array_tag(const xml::XmlTag& tag, std::string_view container);
// Decodes a finished ASCII or inline binary array into the piece, or queues an appended one;
// the number of values stored.
Result<std::uint64_t> decode_data_array(VtkXmlPiece& piece, VtkDataArray array, const VtkBinarySettings& settings);
Result<std::uint64_t> store_data_array(VtkXmlPiece& piece, const VtkDataArray& array,
                                       std::optional<std::span<const std::uint8_t>> bytes, bool big_endian);
// Whether store_data_array reads the values of the array, or leaves them (it then only adds
// its warnings): arrays it leaves are decoded only as far as their faults show.
bool vtk_array_values_used(const VtkXmlPiece& piece, const VtkDataArray& array);
// Decodes an appended array from its offset on in the payload (raw bytes, or the Base64
// runs with their white space removed) and stores it as store_data_array does.
Result<std::uint64_t> store_appended_array(VtkXmlPiece& piece, const VtkDataArray& array,
                                           std::span<const std::uint8_t> from_offset, bool raw,
                                           const VtkBinarySettings& settings);

// Where the decoder writes the decoded bytes of a binary array. It asks for room once, when
// the header has told the decoded size and before any data is decoded; a target that gives
// none only has the array checked: its blocks are inflated into scratch and dropped.
class VtkBlockTarget {
 public:
  virtual ~VtkBlockTarget() = default;
  virtual std::uint8_t* room(std::size_t bytes) = 0;
};

// Room that is written before it is read, so it is allocated without being cleared.
class VtkByteRoom final : public VtkBlockTarget {
 public:
  std::uint8_t* room(std::size_t bytes) override;
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

struct VtkBinaryBlock {
  std::size_t size = 0;  // bytes written to the target
  std::size_t consumed = 0;
  // False when the Base64 text held bytes past the block.
  bool exact = true;
};
Result<VtkBinaryBlock> decode_vtk_binary_block(std::span<const std::uint8_t> bytes, const VtkBinarySettings& settings,
                                               VtkBlockTarget& target);
// A binary block written as Base64 (white space removed): its header and data may be one
// run or two separately padded runs, as VTK's writers make them. `consumed` counts characters.
Result<VtkBinaryBlock> decode_vtk_base64_block(std::string_view text, const VtkBinarySettings& settings,
                                               std::string_view label, VtkBlockTarget& target);
// Base64 with every TAB, LF, FF, CR and space removed.
std::string strip_base64_space(std::string_view text);
// The same as a view: `text` itself when it holds none of them, else the stripped copy kept
// in `storage`.
std::string_view compact_base64(std::string_view text, std::string& storage);
Result<std::vector<std::uint8_t>> decode_vtk_base64(std::string_view compact, std::string_view label);

Result<VtkExtent> parse_vtk_extent(std::string_view text, std::string_view label);
Result<std::array<std::uint64_t, 3>> extent_dimensions(const VtkExtent& extent);
Result<std::vector<double>> image_data_points(const VtkExtent& extent, const VtkImageGeometry& geometry);

// `only_piece`: the document has no other piece, so that a piece whose cells cannot reach
// the sampling budget holds its 3-D cells whole.
Status add_vtk_xml_piece(VtkXmlPiece piece, std::string_view dataset_type,
                         const std::optional<VtkImageGeometry>& geometry, std::optional<VtkExtent> whole_extent,
                         Mesh& mesh, bool only_piece = false);

}  // namespace lq
