/*
 * Turns the point clouds of an E57 file into rendered pages, at most one page for a cloud. The
 * fixed header leads to an XML section, whose tree gives each cloud its record count, field
 * layout, pose and limits; the binary section of a cloud is then walked packet by packet. XML and
 * points are read through one page reader that strips and checks the page checksums, so offsets
 * stored in the file as physical must be converted to logical ones first. Counts and limits are
 * checked before point data is decoded. A sample of the records becomes PLY text for the shared
 * point-cloud renderer, and warnings are gathered both for the page and for the whole result.
 */
#include "point_clouds/e57_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/point_cloud_finish.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/point_sample_budget.hpp"
#include "point_clouds/point_text_input.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

namespace {

using xml::XmlElement;

// This is 2 GiB; convert_e57_view lowers it further when the caller's max_input_bytes is smaller.
constexpr std::uint64_t kE57FileLimit = 2147483648ULL;
constexpr std::uint64_t kE57XmlLimit = 52428800;
constexpr std::uint64_t kE57CloudLimit = 10000;
constexpr std::size_t kE57FieldLimit = 128;
// Applies to the sum over the clouds of a file, as declared in the XML, whereas the field limit
// above applies to one cloud.
constexpr std::uint64_t kE57PointLimit = 20000000;
constexpr std::uint64_t kE57PageSize = 1024;
// The last four bytes of a 1024-byte page are its checksum, which leaves 1020 for data. Physical
// offsets count those four bytes and logical offsets do not.
constexpr std::uint64_t kE57PageData = 1020;
// Bytes a field's stream may run ahead of the slowest stream of its cloud.
constexpr std::size_t kE57StreamBacklog = 67108864;

// Goes from the highest byte down, so p[0] ends in the lowest bits: the bytes 01 02 followed by
// six zeros give 0x0201. Needs eight readable bytes.
std::uint64_t u64_le(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
  return v;
}
// Four bytes only: a 32-bit value may end its buffer.
std::uint32_t u32_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t u16_le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Built on the first call and shared afterwards. An entry is the effect of shifting one byte
// through the reflected Castagnoli polynomial, which lets crc32c work a byte at a time instead of
// a bit at a time.
const std::array<std::uint32_t, 256>& crc_table() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// The logical bytes of the file: every 1024-byte page holds 1020 data bytes and their
// checksum, verified when the page is first read.
class E57Pages {
 public:
  explicit E57Pages(PointFileView& view) : view_(view) {}

  // `size` logical bytes at logical offset `at`; a fault names the page.
  Status read(std::uint64_t at, std::uint8_t* out, std::size_t size) {
    // A request may span pages, so it is cut at page ends. Four bytes at logical offset 1019 take
    // one byte from page 0 at position 1019 and three from page 1 at position 0. On a fault, the
    // part of `out` before the failing page has already been written.
    while (size > 0) {
      const std::uint64_t page = at / kE57PageData;
      if (Status loaded = load(page); !loaded) return loaded;
      const std::size_t skip = static_cast<std::size_t>(at % kE57PageData);
      const std::size_t take = std::min<std::size_t>(size, kE57PageData - skip);
      std::memcpy(out, page_.data() + skip, take);
      out += take, at += take, size -= take;
    }
    return ok_status();
  }

  // Whole pages only: 2048 physical bytes give 2040 logical ones, and a trailing partial page
  // would add nothing.
  std::uint64_t logical_length() const { return view_.length() / kE57PageSize * kE57PageData; }

 private:
  Status load(std::uint64_t page) {
    // One page is kept, which makes the many small sequential reads of packet heads and bodies
    // cheap. UINT64_MAX stands for no page held.
    if (page == page_number_) return ok_status();
    if (page >= view_.length() / kE57PageSize) {
      return ConvertError::invalid("data ends before page " + std::to_string(page));
    }
    Result<std::size_t> got = view_.read_at(page * kE57PageSize, page_.data(), kE57PageSize);
    if (!got) return std::move(got).error();
    if (*got < kE57PageSize) return ConvertError::invalid("data ends inside page " + std::to_string(page));
    const std::uint8_t* stored = page_.data() + kE57PageData;
    // The checksum is stored with its highest byte first, unlike the little-endian numbers
    // elsewhere in the file, so u32_le cannot be used here.
    const std::uint32_t expected =
        std::uint32_t{stored[0]} << 24 | std::uint32_t{stored[1]} << 16 | std::uint32_t{stored[2]} << 8 | stored[3];
    if (crc32c(page_.data(), kE57PageData) != expected) {
      // The buffer has been overwritten by the failed page. Without this reset, a later read of
      // the page held before would match page_number_ and return the wrong bytes.
      page_number_ = UINT64_MAX;
      return ConvertError::invalid("checksum mismatch on page " + std::to_string(page));
    }
    page_number_ = page;
    return ok_status();
  }

  PointFileView& view_;
  std::array<std::uint8_t, kE57PageSize> page_{};
  std::uint64_t page_number_ = UINT64_MAX;
};

Result<std::uint64_t> physical_to_logical(std::uint64_t physical) {
  // Physical positions 1020 to 1023 of a page have no logical counterpart. Of the others, 1024
  // becomes 1020 and 1030 becomes 1026. The result is not compared with the file length;
  // E57Pages::load does that when the data is read.
  if (physical % kE57PageSize >= kE57PageData) return ConvertError::invalid("offset lies in a page checksum");
  return physical / kE57PageSize * kE57PageData + physical % kE57PageSize;
}

ConvertError prefixed(std::string_view prefix, const ConvertError& e) {
  // An I/O error passes through with its kind and text intact. An error of another kind comes back
  // as an invalid-input error with the prefix in front, so a limit error passed through here would
  // lose its kind.
  if (e.kind == ErrorKind::Io) return e;
  return ConvertError::invalid(std::string(prefix) + e.message);
}

// Looks at direct children and returns the first match, so a repeated element is ignored. The
// pointer refers into the tree and is valid no longer than the tree is.
const XmlElement* child(const XmlElement& e, std::string_view name) {
  for (const XmlElement& c : e.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::optional<double> element_number(const XmlElement* e) {
  if (e == nullptr) return std::nullopt;
  return parse_cad_number(e->text);
}

std::optional<std::int64_t> int_text(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_unicode_white_space(*text);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be one decimal integer in the 64-bit range: "12a", an empty text,
  // a leading plus sign and an overflowing number all give no value.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> float_attr(const XmlElement& e, std::string_view name) {
  const std::optional<std::string_view> text = xml::element_attr(e, name);
  if (!text) return std::nullopt;
  return parse_cad_number(*text);
}

// The enumerator values are array indexes: X is 0 and ColorInvalid is 13, matching the 14-element
// arrays of E57PointWalk. Other is 14 and must stay last and out of those arrays; a new role needs
// larger arrays as well.
enum class E57Role {
  X,
  Y,
  Z,
  CartesianState,
  Range,
  Azimuth,
  Elevation,
  SphericalState,
  Intensity,
  IntensityInvalid,
  Red,
  Green,
  Blue,
  ColorInvalid,
  Other
};

// Names must match exactly, including case. A field that maps to Other still keeps its place in
// the record, because its bytestream has to be consumed along with the rest.
E57Role role_of(std::string_view name) {
  static constexpr std::pair<std::string_view, E57Role> kRoles[] = {
      {"cartesianX", E57Role::X},
      {"cartesianY", E57Role::Y},
      {"cartesianZ", E57Role::Z},
      {"cartesianInvalidState", E57Role::CartesianState},
      {"sphericalRange", E57Role::Range},
      {"sphericalAzimuth", E57Role::Azimuth},
      {"sphericalElevation", E57Role::Elevation},
      {"sphericalInvalidState", E57Role::SphericalState},
      {"intensity", E57Role::Intensity},
      {"isIntensityInvalid", E57Role::IntensityInvalid},
      {"colorRed", E57Role::Red},
      {"colorGreen", E57Role::Green},
      {"colorBlue", E57Role::Blue},
      {"isColorInvalid", E57Role::ColorInvalid},
  };
  for (const auto& [n, r] : kRoles) {
    if (n == name) return r;
  }
  return E57Role::Other;
}

// One prototype field and its bytestream.
struct E57Field {
  E57Role role = E57Role::Other;
  enum class Kind { Float32, Float64, Integer } kind = Kind::Float64;
  // Width of one packed integer. Zero means that minimum equals maximum, so the value takes no
  // space in the stream.
  unsigned bits = 0;
  // Bounds of the raw integer, before scale and offset are applied. Packed values are stored as
  // the distance from the minimum.
  std::int64_t minimum = 0, maximum = 0;
  double scale = 1, offset = 0;
  std::vector<std::uint8_t> bytes;
  std::uint64_t bit_at = 0;  // read position in `bytes`, in bits

  // Counts the complete values not yet read; bits of an unfinished value are left until more bytes
  // arrive. A zero-width field reports UINT64_MAX so that it does not hold back the other fields.
  std::uint64_t available() const {
    const std::uint64_t left = bytes.size() * 8 - bit_at;
    if (kind == Kind::Float32) return left / 32;
    if (kind == Kind::Float64) return left / 64;
    return bits == 0 ? UINT64_MAX : left / bits;
  }

  // Does no bounds check: the caller must have seen from available() that a value is there. Float
  // values are returned as stored, without scale or offset.
  double next() {
    if (kind == Kind::Float32 || kind == Kind::Float64) {
      // The division is exact, since a float field advances by whole 4 or 8 bytes and compact()
      // removes whole bytes.
      const std::size_t at = static_cast<std::size_t>(bit_at / 8);
      bit_at += kind == Kind::Float32 ? 32 : 64;
      if (kind == Kind::Float32) return std::bit_cast<float>(u32_le(bytes.data() + at));
      return std::bit_cast<double>(u64_le(bytes.data() + at));
    }
    std::uint64_t raw = 0;
    // Integers are packed from the lowest bit up and may cross byte borders. With 12 bits and the
    // bytes AB CD, the first pass takes the 8 bits of AB, the second takes the low 4 bits of CD
    // and places them above, giving 0xDAB; the next value starts at bit 4 of CD.
    for (unsigned got = 0; got < bits;) {
      const std::size_t byte = static_cast<std::size_t>(bit_at / 8);
      const unsigned shift = static_cast<unsigned>(bit_at % 8);
      const unsigned take = std::min(8 - shift, bits - got);
      raw |= static_cast<std::uint64_t>((bytes[byte] >> shift) & ((1u << take) - 1)) << got;
      got += take, bit_at += take;
    }
    // The sum is made in unsigned arithmetic, which wraps, so a negative minimum works without
    // signed overflow: minimum -100 and raw 130 give 30.
    const double value = static_cast<double>(static_cast<std::int64_t>(raw + static_cast<std::uint64_t>(minimum)));
    return value * scale + offset;
  }

  // Drops the bytes read in full and keeps a partly read one. After 19 bits, two bytes go and
  // bit_at becomes 3.
  void compact() {
    const std::size_t used = static_cast<std::size_t>(bit_at / 8);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    bit_at -= used * 8;
  }
};

// `present` false means that values are used as they stand; minimum and maximum are then not
// consulted.
struct E57Limits {
  double minimum = 0, maximum = 1;
  bool present = false;
};

struct E57Cloud {
  std::uint64_t records = 0;
  std::uint64_t section = 0;  // physical offset of the CompressedVector section
  // In prototype order, which is also the order of the bytestreams in a data packet. Sorting or
  // filtering this list would attach streams to the wrong fields.
  std::vector<E57Field> fields;
  bool extra_attributes = false;
  std::array<double, 4> rotation{1, 0, 0, 0};  // w, x, y, z
  std::array<double, 3> translation{0, 0, 0};
  E57Limits intensity, red, green, blue;
};

Result<E57Field> prototype_field(const XmlElement& e) {
  E57Field field;
  field.role = role_of(e.name);
  const std::optional<std::string_view> type = xml::element_attr(e, "type");
  if (type == "Float") {
    // A Float field whose precision is missing or is something other than "single" is read as 64
    // bits wide.
    field.kind = xml::element_attr(e, "precision") == "single" ? E57Field::Kind::Float32 : E57Field::Kind::Float64;
    return field;
  }
  if (type != "Integer" && type != "ScaledInteger") {
    return ConvertError::invalid("prototype field '" + e.name + "' has unsupported type '" +
                                 std::string(type.value_or("")) + "'");
  }
  field.kind = E57Field::Kind::Integer;
  const std::optional<std::int64_t> minimum = int_text(xml::element_attr(e, "minimum"));
  const std::optional<std::int64_t> maximum = int_text(xml::element_attr(e, "maximum"));
  // Both bounds are required, because the width of the packed values is derived from them and a
  // wrong width would shift every later value of the stream.
  if (!minimum || !maximum || *maximum < *minimum) {
    return ConvertError::invalid("prototype field '" + e.name + "' has no valid integer range");
  }
  field.minimum = *minimum, field.maximum = *maximum;
  // Finds the smallest width that can number all values of the range: 0 to 255 has 256 values and
  // needs 8 bits, 0 to 256 needs 9, a single value needs none. The 128-bit type is needed because
  // the full 64-bit range has 2^64 values, which no 64-bit integer can hold.
  const unsigned __int128 span = static_cast<unsigned __int128>(static_cast<__int128>(*maximum) - *minimum) + 1;
  while (field.bits < 64 && (static_cast<unsigned __int128>(1) << field.bits) < span) ++field.bits;
  if (type == "ScaledInteger") {
    field.scale = float_attr(e, "scale").value_or(1);
    field.offset = float_attr(e, "offset").value_or(0);
  }
  return field;
}

E57Limits read_limits(const XmlElement* limits, std::string_view min_name, std::string_view max_name) {
  E57Limits out;
  if (limits == nullptr) return out;
  const std::optional<double> lo = element_number(child(*limits, min_name));
  const std::optional<double> hi = element_number(child(*limits, max_name));
  // Limits with a missing or unreadable end, or with a maximum not above the minimum, count as
  // absent. This keeps the later division by their difference from being a division by zero.
  if (lo && hi && *hi > *lo) out = {*lo, *hi, true};
  return out;
}

// The limits a channel is normalised by: the file's declared limits, else the field's
// integer range, else the values as they stand.
E57Limits channel_limits(E57Limits declared, const E57Field* field) {
  if (declared.present) return declared;
  if (field != nullptr && field->kind == E57Field::Kind::Integer && field->maximum > field->minimum) {
    // The bounds go through the same scale and offset as the decoded values, so both are on one
    // scale. For an integer field from 0 to 255 without declared limits, a value of 51 later
    // becomes 0.2.
    return {static_cast<double>(field->minimum) * field->scale + field->offset,
            static_cast<double>(field->maximum) * field->scale + field->offset, true};
  }
  return {0, 1, false};
}

Result<E57Cloud> read_cloud(const XmlElement& scan) {
  const XmlElement* points = child(scan, "points");
  if (points == nullptr || xml::element_attr(*points, "type") != "CompressedVector") {
    return ConvertError::invalid("a data3D entry has no CompressedVector points");
  }
  E57Cloud cloud;
  const std::optional<std::int64_t> count = int_text(xml::element_attr(*points, "recordCount"));
  const std::optional<std::int64_t> offset = int_text(xml::element_attr(*points, "fileOffset"));
  if (!count || *count < 0 || !offset || *offset < 0) {
    return ConvertError::invalid("a points vector has no valid recordCount or fileOffset");
  }
  cloud.records = static_cast<std::uint64_t>(*count);
  cloud.section = static_cast<std::uint64_t>(*offset);
  const XmlElement* prototype = child(*points, "prototype");
  if (prototype == nullptr) return ConvertError::invalid("a points vector has no prototype");
  if (prototype->children.size() > kE57FieldLimit) return cloud;  // the caller refuses it with the count
  for (const XmlElement& e : prototype->children) {
    Result<E57Field> field = prototype_field(e);
    if (!field) return std::move(field).error();
    cloud.extra_attributes = cloud.extra_attributes || field->role == E57Role::Other;
    cloud.fields.push_back(std::move(*field));
  }
  if (const XmlElement* pose = child(scan, "pose")) {
    if (const XmlElement* r = child(*pose, "rotation")) {
      const char* names[] = {"w", "x", "y", "z"};
      // A missing component takes its value from the identity rotation: 1 for w, 0 for the others.
      for (int k = 0; k < 4; ++k) cloud.rotation[k] = element_number(child(*r, names[k])).value_or(k == 0 ? 1 : 0);
      const double norm = std::sqrt(cloud.rotation[0] * cloud.rotation[0] + cloud.rotation[1] * cloud.rotation[1] +
                                    cloud.rotation[2] * cloud.rotation[2] + cloud.rotation[3] * cloud.rotation[3]);
      // The matrix built in E57PointWalk::deliver is a pure rotation only for a unit quaternion,
      // so (2, 0, 0, 0) is reduced to (1, 0, 0, 0). One of zero or non-finite length has no
      // direction and is replaced by the identity.
      if (std::isfinite(norm) && norm > 0) {
        for (double& q : cloud.rotation) q /= norm;
      } else {
        cloud.rotation = {1, 0, 0, 0};
      }
    }
    if (const XmlElement* t = child(*pose, "translation")) {
      const char* names[] = {"x", "y", "z"};
      for (int k = 0; k < 3; ++k) cloud.translation[k] = element_number(child(*t, names[k])).value_or(0);
    }
  }
  cloud.intensity = read_limits(child(scan, "intensityLimits"), "intensityMinimum", "intensityMaximum");
  const XmlElement* colors = child(scan, "colorLimits");
  cloud.red = read_limits(colors, "colorRedMinimum", "colorRedMaximum");
  cloud.green = read_limits(colors, "colorGreenMinimum", "colorGreenMaximum");
  cloud.blue = read_limits(colors, "colorBlueMinimum", "colorBlueMaximum");
  return cloud;
}

// A delivered point: position (valid or not), optional colour in 0..1.
struct E57Point {
  bool valid = false;
  double x = 0, y = 0, z = 0;
  bool has_color = false;
  float rgb[3] = {0, 0, 0};
};

// Reads the records of one cloud's binary section in order, packet by packet.
class E57PointWalk {
 public:
  // Holds references to the page reader and the cloud, which must both outlive the walk. Walking
  // uses up the fields' buffers and read positions, so a cloud is walked once.
  E57PointWalk(E57Pages& pages, E57Cloud& cloud) : pages_(pages), cloud_(cloud) {
    for (std::size_t i = 0; i < cloud.fields.size(); ++i) {
      const E57Role r = cloud.fields[i].role;
      // If two fields share a role, the later one wins. next() overwrites its values in the same
      // order, so limits and values come from the same field.
      if (r != E57Role::Other) slot_[static_cast<int>(r)] = static_cast<int>(i);
    }
    const auto limits_for = [&](E57Limits declared, E57Role role) {
      const int at = slot_[static_cast<int>(role)];
      return channel_limits(declared, at < 0 ? nullptr : &cloud.fields[static_cast<std::size_t>(at)]);
    };
    limits_[0] = limits_for(cloud.red, E57Role::Red);
    limits_[1] = limits_for(cloud.green, E57Role::Green);
    limits_[2] = limits_for(cloud.blue, E57Role::Blue);
    limits_[3] = limits_for(cloud.intensity, E57Role::Intensity);
  }

  Status open() {
    Result<std::uint64_t> logical = physical_to_logical(cloud_.section);
    if (!logical) return std::move(logical).error();
    std::uint8_t head[32];
    if (Status read = pages_.read(*logical, head, sizeof head); !read) return read;
    if (head[0] != 1) return ConvertError::invalid("the points vector does not start a CompressedVector section");
    const std::uint64_t length = u64_le(head + 8);
    // The subtraction cannot wrap: the 32 header bytes were just read, so the logical start lies
    // inside the file. The length includes those 32 bytes and is counted in logical bytes.
    if (length < 32 || length > pages_.logical_length() - *logical) {
      return ConvertError::invalid("the CompressedVector section length is outside the file");
    }
    section_end_ = *logical + length;
    // The data offset is physical like the section offset, so it is converted before it is
    // compared with the logical section bounds.
    Result<std::uint64_t> data = physical_to_logical(u64_le(head + 16));
    if (!data) return std::move(data).error();
    // An offset equal to the section end is accepted here; read_packet reports the missing data if
    // a record is then asked for.
    if (*data < *logical + 32 || *data > section_end_) {
      return ConvertError::invalid("the CompressedVector data offset is outside its section");
    }
    at_ = *data;
    return ok_status();
  }

  // The next record; a fault is the reader's text.
  Result<E57Point> next() {
    // A packet can complete no record at all, so reading goes on until at least one is ready.
    // Asking for more records than the cloud declares ends in a fault once the section is used up.
    while (ready_ == 0) {
      if (Status more = read_packet(); !more) return std::move(more).error();
    }
    --ready_;
    double values[14] = {};
    bool present[14] = {};
    // Fields without a known role are decoded too, because the streams must advance together by
    // one value per record.
    for (E57Field& field : cloud_.fields) {
      const double v = field.next();
      if (field.role != E57Role::Other) {
        values[static_cast<int>(field.role)] = v;
        present[static_cast<int>(field.role)] = true;
      }
    }
    // Compacting once per batch instead of once per record avoids moving the remaining bytes for
    // each point.
    if (ready_ == 0) {
      for (E57Field& field : cloud_.fields) field.compact();
    }
    return deliver(values, present);
  }

 private:
  E57Point deliver(const double* v, const bool* present) const {
    const auto has = [&](E57Role r) { return present[static_cast<int>(r)]; };
    const auto val = [&](E57Role r) { return v[static_cast<int>(r)]; };
    E57Point p;
    double local[3] = {0, 0, 0};
    // Cartesian coordinates take precedence, and spherical ones are used if one of x, y or z is
    // missing. With neither set complete the point stays invalid. A state field must be exactly 0
    // for the point to count as valid.
    if (has(E57Role::X) && has(E57Role::Y) && has(E57Role::Z)) {
      p.valid = !has(E57Role::CartesianState) || val(E57Role::CartesianState) == 0;
      local[0] = val(E57Role::X), local[1] = val(E57Role::Y), local[2] = val(E57Role::Z);
    } else if (has(E57Role::Range) && has(E57Role::Azimuth) && has(E57Role::Elevation)) {
      p.valid = !has(E57Role::SphericalState) || val(E57Role::SphericalState) == 0;
      const double r = val(E57Role::Range), az = val(E57Role::Azimuth), el = val(E57Role::Elevation);
      // Elevation is measured from the xy plane and azimuth from the x axis, in radians: range 2
      // with both angles 0 gives (2, 0, 0), and with elevation at a quarter turn gives (0, 0, 2).
      local[0] = r * std::cos(el) * std::cos(az);
      local[1] = r * std::cos(el) * std::sin(az);
      local[2] = r * std::sin(el);
    }
    const auto& q = cloud_.rotation;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    double placed[3];
    for (int a = 0; a < 3; ++a) {
      // The rotation comes first and the translation second; swapping them would rotate the
      // translation as well.
      placed[a] = m[a][0] * local[0] + m[a][1] * local[1] + m[a][2] * local[2] + cloud_.translation[a];
    }
    p.x = placed[0], p.y = placed[1], p.z = placed[2];
    const auto normalise = [&](double value, const E57Limits& l) {
      // Results are not clamped, so a value outside its limits leaves 0..1 and is caught and
      // counted by e57_point_color.
      return static_cast<float>(l.present ? (value - l.minimum) / (l.maximum - l.minimum) : value);
    };
    // Colour needs all three channels. If one is missing, or the record marks its colour invalid,
    // a usable intensity is shown as grey instead; failing that, the point has no colour.
    if (has(E57Role::Red) && has(E57Role::Green) && has(E57Role::Blue) &&
        !(has(E57Role::ColorInvalid) && val(E57Role::ColorInvalid) != 0)) {
      p.has_color = true;
      p.rgb[0] = normalise(val(E57Role::Red), limits_[0]);
      p.rgb[1] = normalise(val(E57Role::Green), limits_[1]);
      p.rgb[2] = normalise(val(E57Role::Blue), limits_[2]);
    } else if (has(E57Role::Intensity) && !(has(E57Role::IntensityInvalid) && val(E57Role::IntensityInvalid) != 0)) {
      p.has_color = true;
      p.rgb[0] = p.rgb[1] = p.rgb[2] = normalise(val(E57Role::Intensity), limits_[3]);
    }
    return p;
  }

  Status read_packet() {
    for (;;) {
      // at_ stays at or below section_end_, since open() checks the start and each step is checked
      // against what is left, so this unsigned difference does not wrap.
      if (section_end_ - at_ < 4) return ConvertError::invalid("the binary section ends before its last record");
      std::uint8_t head[6];
      if (Status read = pages_.read(at_, head, 4); !read) return read;
      // The stored length is one less than the real one: a stored 1023 means 1024 bytes, and the
      // largest packet is 65536 bytes.
      const std::uint64_t length = std::uint64_t{u16_le(head + 2)} + 1;
      if (length < 4 || length > section_end_ - at_) {
        return ConvertError::invalid("a packet runs past the end of its binary section");
      }
      if (head[0] == 0 || head[0] == 2) {  // index and empty packets carry no records
        at_ += length;
        continue;
      }
      if (head[0] != 1) return ConvertError::invalid("unknown packet type " + std::to_string(head[0]));
      packet_.resize(static_cast<std::size_t>(length));
      if (Status read = pages_.read(at_, packet_.data(), packet_.size()); !read) return read;
      at_ += length;
      const std::size_t streams = u16_le(packet_.data() + 4);
      if (streams != cloud_.fields.size() || 6 + 2 * streams > packet_.size()) {
        return ConvertError::invalid("a data packet holds " + std::to_string(streams) + " bytestreams; expected " +
                                     std::to_string(cloud_.fields.size()));
      }
      std::size_t data = 6 + 2 * streams;
      for (std::size_t k = 0; k < streams; ++k) {
        // The stream sizes form a table of 16-bit numbers from byte 6, followed by the streams
        // back to back. With three streams the table ends, and the first stream begins, at byte
        // 12.
        const std::size_t size = u16_le(packet_.data() + 6 + 2 * k);
        if (size > packet_.size() - data) return ConvertError::invalid("a bytestream runs past its data packet");
        E57Field& field = cloud_.fields[k];
        // Streams in one packet need not hold the same number of records, so the surplus of a fast
        // stream waits in its buffer. This bounds the memory used when one stream lags far behind.
        if (field.bytes.size() + size > kE57StreamBacklog) {
          return ConvertError::invalid("bytestreams of one record run too far apart");
        }
        field.bytes.insert(field.bytes.end(), packet_.begin() + static_cast<std::ptrdiff_t>(data),
                           packet_.begin() + static_cast<std::ptrdiff_t>(data + size));
        data += size;
      }
      // A record is complete when all its fields are, so the slowest field decides: with 100
      // values of x and 80 of y, 80 records are ready and 20 values of x wait for the next packet.
      std::uint64_t ready = UINT64_MAX;
      for (const E57Field& field : cloud_.fields) ready = std::min(ready, field.available());
      // The cap also hides padding. Ten records of a 1-bit field fill two bytes, which look like
      // 16 values, and the last 6 must not become points.
      ready_ = std::min(ready, cloud_.records - delivered_);
      if (ready_ > 0) {
        delivered_ += ready_;
        return ok_status();
      }
    }
  }

  E57Pages& pages_;
  E57Cloud& cloud_;
  int slot_[14] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  E57Limits limits_[4];
  std::uint64_t section_end_ = 0, at_ = 0;
  std::uint64_t ready_ = 0, delivered_ = 0;
  std::vector<std::uint8_t> packet_;
};

struct E57Header {
  std::uint64_t physical_length = 0, xml_offset = 0, xml_length = 0, page_size = 0;
};

// Reads through the view and not through E57Pages, because the page size that class relies on is
// confirmed here. Later code depends on these checks for the XML allocation and the page
// arithmetic.
Result<E57Header> read_e57_header(PointFileView& view, std::uint64_t cap) {
  if (view.length() > cap) {
    return ConvertError::limit("E57 input exceeds maximum limit of " + std::to_string(cap) + " bytes");
  }
  if (view.length() < 48) return ConvertError::invalid("E57 input is shorter than its 48-byte file header");
  std::uint8_t h[48];
  Result<std::size_t> got = view.read_at(0, h, sizeof h);
  if (!got) return std::move(got).error();
  if (*got < sizeof h) return ConvertError::io("the E57 file header could not be read");
  const auto fault = [](std::string_view text) {
    return ConvertError::invalid("invalid E57 header: " + std::string(text));
  };
  if (std::memcmp(h, "ASTM-E57", 8) != 0) return fault("file signature is not ASTM-E57");
  if (u32_le(h + 8) != 1) return fault("major version " + std::to_string(u32_le(h + 8)) + " is not 1");
  if (u32_le(h + 12) != 0) return fault("minor version " + std::to_string(u32_le(h + 12)) + " is not 0");
  E57Header out{u64_le(h + 16), u64_le(h + 24), u64_le(h + 32), u64_le(h + 40)};
  if (out.page_size != kE57PageSize) return fault("page size " + std::to_string(out.page_size) + " is not 1024");
  if (out.physical_length != view.length()) {
    return ConvertError::invalid("E57 header declares " + std::to_string(out.physical_length) +
                                 " physical bytes but the file contains " + std::to_string(view.length()));
  }
  if (out.xml_length == 0 || out.xml_length > kE57XmlLimit) {
    return ConvertError::limit("E57 XML section length " + std::to_string(out.xml_length) +
                               " is outside the supported range 1..=" + std::to_string(kE57XmlLimit));
  }
  // Must come before the sum in the next test, which could otherwise wrap round and appear to lie
  // inside the file.
  if (out.xml_offset > UINT64_MAX - out.xml_length) return ConvertError::invalid("E57 XML section offset overflowed");
  if (out.xml_offset < 48 || out.xml_offset + out.xml_length > view.length()) {
    return ConvertError::invalid("E57 XML section offset lies outside the file");
  }
  // With whole pages only, dividing the length by the page size in E57Pages covers the entire
  // file.
  if (view.length() % out.page_size != 0) {
    return ConvertError::invalid("E57 physical file length is not aligned to its CRC page size");
  }
  return out;
}

// Maps 0..1 to a byte by rounding, so 0.5 becomes 127.5 and then 128. The caller has already
// excluded NaN, which the clamp would not catch.
std::uint8_t unit_channel(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<double>(v) * 255), 0.0, 255.0));
}

}  // namespace

// The register starts with all bits set and is inverted at the end, as CRC-32C defines; an empty
// input therefore gives 0.
std::uint32_t crc32c(const std::uint8_t* data, std::size_t size) {
  const std::array<std::uint32_t, 256>& table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

ConvertResult convert_e57_file(const Path& path, const ConvertOptions& options, PageSink& sink) {
  Result<InputFile> file = InputFile::open(path);
  if (!file) return std::move(file).error();
  Result<PointFileView> view = PointFileView::open(*file);
  if (!view) return std::move(view).error();
  return convert_e57_view(*view, options, sink);
}

namespace {

// The XML section of the file, read through its pages.
Result<std::string> read_e57_xml(E57Pages& pages, const E57Header& header) {
  // The whole section is allocated before reading, which is acceptable because read_e57_header has
  // limited its length to 50 MiB.
  std::string xml_bytes(static_cast<std::size_t>(header.xml_length), '\0');
  Result<std::uint64_t> logical = physical_to_logical(header.xml_offset);
  if (!logical) return prefixed("invalid E57 XML section: ", logical.error());
  Status read = pages.read(*logical, reinterpret_cast<std::uint8_t*>(xml_bytes.data()), xml_bytes.size());
  if (!read) return prefixed("invalid E57 XML section: ", read.error());
  return xml_bytes;
}

// The point clouds the XML root declares under data3D, at most one per output page.
Result<std::vector<E57Cloud>> read_e57_clouds(const XmlElement& root, const ConvertOptions& options) {
  if (root.name != "e57Root") return ConvertError::invalid("invalid E57 file: the XML root is not e57Root");
  std::vector<E57Cloud> clouds;
  if (const XmlElement* data3d = child(root, "data3D")) {
    if (data3d->children.size() > kE57CloudLimit) {
      return ConvertError::limit("E57 point-cloud count exceeds " + std::to_string(kE57CloudLimit));
    }
    for (const XmlElement& scan : data3d->children) {
      Result<E57Cloud> cloud = read_cloud(scan);
      if (!cloud) return prefixed("invalid E57 file: ", cloud.error());
      clouds.push_back(std::move(*cloud));
    }
  }
  if (clouds.empty()) return ConvertError::unsupported("E57 file contains no point clouds");
  // Compares the declared clouds, including those that later yield no page because none of their
  // points can be used.
  if (clouds.size() > options.max_pages) {
    return ConvertError::limit("E57 contains " + std::to_string(clouds.size()) +
                               " point clouds; maximum output pages is " + std::to_string(options.max_pages));
  }
  return clouds;
}

// The record count of each cloud, after the attribute count of each and the total are checked.
Result<std::vector<std::uint64_t>> e57_point_counts(const XmlElement& root, const std::vector<E57Cloud>& clouds,
                                                    std::uint64_t& total) {
  total = 0;
  std::vector<std::uint64_t> counts;
  for (std::size_t c = 0; c < clouds.size(); ++c) {
    // Entry c matches clouds[c], because read_e57_clouds adds one cloud per data3D child in order.
    // The pointers are used without a null test since read_cloud has already refused entries
    // without points or a prototype.
    const XmlElement& scan = child(root, "data3D")->children[c];
    const XmlElement* prototype = child(*child(scan, "points"), "prototype");
    // For such a prototype read_cloud returned a cloud without fields, so this check has to run
    // before a cloud is walked.
    if (prototype->children.size() > kE57FieldLimit) {
      return ConvertError::limit("E57 point cloud has " + std::to_string(prototype->children.size()) +
                                 " attributes; maximum is " + std::to_string(kE57FieldLimit));
    }
    // Tested before adding, so the sum cannot wrap and slip under the limit below.
    if (clouds[c].records > UINT64_MAX - total) return ConvertError::limit("E57 total point count overflowed");
    total += clouds[c].records;
    counts.push_back(clouds[c].records);
  }
  if (total > kE57PointLimit) {
    return ConvertError::limit("E57 contains " + std::to_string(total) + " points; maximum decoded count is " +
                               std::to_string(kE57PointLimit));
  }
  return counts;
}

// The vertices of a cloud's sample as PLY body text, with the counts of what was left out.
struct E57Sample {
  std::string body;
  // `written` and `omitted` together make up the records picked for the sample; `bad_colors`
  // counts points that are still written.
  std::uint64_t written = 0, omitted = 0, bad_colors = 0;
};

// The colour of a point: its own where every channel lies in [0, 1], else the blue fallback
// (counted).
PointRgb e57_point_color(const E57Point& point, std::uint64_t& bad_colors) {
  PointRgb rgb{37, 99, 235};
  // A point without colour gets the fallback too, but it is not an error and is not counted.
  if (!point.has_color) return rgb;
  const bool ok = std::all_of(std::begin(point.rgb), std::end(point.rgb),
                              [](float v) { return std::isfinite(v) && v >= 0 && v <= 1; });
  if (ok) {
    rgb = {unit_channel(point.rgb[0]), unit_channel(point.rgb[1]), unit_channel(point.rgb[2])};
  } else {
    ++bad_colors;
  }
  return rgb;
}

// Walks every record of a cloud and keeps `s` of them, evenly spaced.
Result<E57Sample> sample_e57_cloud(E57Pages& pages, E57Cloud& cloud, std::uint64_t s, const std::string& cn) {
  E57PointWalk walk(pages, cloud);
  if (Status opened = walk.open(); !opened) return prefixed("invalid E57 point data: ", opened.error());
  E57Sample out;
  std::uint64_t taken = 0, next = 0;
  // The walk continues after the sample is full, so damage in a later record still makes the
  // conversion fail instead of going unnoticed.
  for (std::uint64_t p = 0; p < cloud.records; ++p) {
    Result<E57Point> point = walk.next();
    if (!point) {
      return prefixed("invalid E57 point " + std::to_string(p + 1) + " in cloud " + cn + ": ", point.error());
    }
    if (taken >= s || p != next) continue;
    ++taken;
    // Picks record floor(records * taken / s). With 10 records and s = 4 the picks are 0, 2, 5 and
    // 7. The caller must pass an s from 1 to the record count: zero would divide by zero, and a
    // larger one would make `next` fall behind p and end the picking early.
    next = static_cast<std::uint64_t>((static_cast<unsigned __int128>(cloud.records) * taken) / s);
    const bool usable = point->valid && std::isfinite(point->x) && std::isfinite(point->y) && std::isfinite(point->z) &&
                        std::fabs(point->x) <= 1e12 && std::fabs(point->y) <= 1e12 && std::fabs(point->z) <= 1e12;
    // An unusable record has already counted as taken and is not replaced by a neighbour, so fewer
    // than `s` vertices may be written.
    if (!usable) {
      ++out.omitted;
      continue;
    }
    const PointRgb rgb = e57_point_color(*point, out.bad_colors);
    if (!append_point_vertex(out.body, point->x, point->y, point->z, rgb.r, rgb.g, rgb.b)) {
      return ConvertError::limit("E57 cloud " + cn + " PLY intermediate exceeds " + std::to_string(kPointPlyBodyLimit) +
                                 " bytes");
    }
    ++out.written;
  }
  return out;
}

}  // namespace

ConvertResult convert_e57_view(PointFileView& view, const ConvertOptions& options, PageSink& sink) {
  Result<E57Header> header = read_e57_header(view, std::min(options.max_input_bytes, kE57FileLimit));
  if (!header) return std::move(header).error();
  if (options.max_pages == 0) {
    return ConvertError::limit("E57 conversion requires at least one output page, but max_pages is zero");
  }
  E57Pages pages(view);
  // Declared outside the block below so that the tree survives it while the XML text, up to 50
  // MiB, is released at its end.
  Result<XmlElement> root = XmlElement{};
  {
    Result<std::string> xml_bytes = read_e57_xml(pages, *header);
    if (!xml_bytes) return std::move(xml_bytes).error();
    const xml::XmlLimits limits{std::min<std::uint64_t>(options.max_xml_events, 1000000), 250000, 64, kE57XmlLimit};
    root = xml::parse_xml_tree(*xml_bytes, limits, "E57");
    if (!root) return std::move(root).error();
  }
  Result<std::vector<E57Cloud>> read = read_e57_clouds(*root, options);
  if (!read) return std::move(read).error();
  std::vector<E57Cloud>& clouds = *read;
  std::uint64_t total = 0;
  Result<std::vector<std::uint64_t>> counts = e57_point_counts(*root, clouds, total);
  if (!counts) return std::move(counts).error();
  // The clouds hold their own numbers, so the tree can go before the points are decoded. It must
  // not go earlier, because e57_point_counts still looks things up in it.
  root = XmlElement{};

  // Runs parallel to `clouds`: sizes[i] is the number of records to pick from clouds[i], and a
  // cloud given zero is skipped below.
  const std::vector<std::uint64_t> sizes = allocate_sample_budget(*counts, kPointPageLimit);
  Warnings base{
      "E57 image blobs, coordinate metadata and non-point objects are not rendered; point-cloud poses are applied"};
  if (total > kPointPageLimit) {
    base.push_back("E57 contains " + std::to_string(total) + " points; a deterministic sample of at most " +
                   std::to_string(kPointPageLimit) + " points was rendered");
  }
  Warnings result = base;
  std::uint64_t pages_emitted = 0, written_total = 0;
  for (std::size_t i = 0; i < clouds.size(); ++i) {
    if (sizes[i] == 0) continue;
    const std::uint64_t c = i + 1;
    const std::string cn = std::to_string(c);
    E57Cloud& cloud = clouds[i];
    // Every page starts from the warnings for the whole file. What `both` adds goes to this page
    // and to the overall result, but not to the pages of other clouds.
    Warnings page_warnings = base;
    const auto both = [&](std::string text) {
      page_warnings.push_back(text);
      result.push_back(std::move(text));
    };
    if (cloud.extra_attributes) {
      both(
          "E57 point cloud " + cn +
          " contains attributes beyond Cartesian/spherical position, intensity, and RGB; those attributes are omitted");
    }
    Result<E57Sample> sample = sample_e57_cloud(pages, cloud, sizes[i], cn);
    if (!sample) return std::move(sample).error();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The clouds live until the function returns, so leftover buffers would otherwise pile up.
    for (E57Field& field : cloud.fields) std::vector<std::uint8_t>().swap(field.bytes);
    if (sample->omitted > 0) {
      both(std::to_string(sample->omitted) + " invalid or out-of-range E57 points were omitted in cloud " + cn);
    }
    if (sample->bad_colors > 0) {
      both(std::to_string(sample->bad_colors) + " invalid E57 colors used a blue fallback in cloud " + cn);
    }
    if (sample->written == 0) continue;
    const std::string ply = point_ply_text(sample->body, sample->written);
    // The two numbers differ once a cloud has been skipped: pages are counted without gaps, while
    // `c` stays the position of the cloud in the file.
    PointCloudFinisher finisher(sink, page_warnings, finish_e57_page(pages_emitted + 1, c, sample->written));
    Result<Warnings> drawn = render_point_cloud(ply, finisher);
    if (!drawn) return std::move(drawn).error();
    ++pages_emitted;
    written_total += sample->written;
  }
  // Reached with nothing drawn, for example when the clouds declare no records or each picked
  // point was omitted; an empty result is reported as an error and not as success.
  if (written_total == 0) {
    return ConvertError::unsupported("E57 point clouds contain no finite, in-range Cartesian coordinates");
  }
  return result;
}

}  // namespace lq
