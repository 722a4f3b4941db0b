// Private pieces of the PostScript page converter: the objects of the language, the token
// scanner, and the interpreter with its graphics state. The interpreter is our own: it runs
// procedures, dictionaries, loops and the path, colour and transform operators of the
// program under an operation budget, stack bounds and a memory bound; it opens no file,
// runs nothing outside the program, reads its own text through file objects and decoding
// filters, draws text in generic faces and images as embedded pictures.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/converter.hpp"
#include "core/page.hpp"
#include "core/text_layer.hpp"

namespace lq::postscript {

inline constexpr std::uint64_t kMaxInputBytes = 67108864;
inline constexpr std::uint64_t kMaxOperations = 50000000;
// A long program may run this many operations for each byte of its text, where that is more:
// a document's pages cost in proportion to their text, so its last pages are not cut off.
inline constexpr std::uint64_t kOperationsPerProgramByte = 16;
inline constexpr std::size_t kMaxOperandDepth = 100000;
inline constexpr std::size_t kMaxExecDepth = 10000;
inline constexpr std::size_t kMaxDictDepth = 1000;
inline constexpr std::size_t kMaxGraphicsDepth = 1000;
inline constexpr std::uint64_t kMaxMemoryBytes = 268435456;
// Paths painted on one page.
inline constexpr std::uint64_t kMaxPaths = 200000;
inline constexpr std::uint64_t kMaxClips = 200000;
// Clips set one within another without a rectangle to merge them; each nesting is a group
// around every node drawn under it, so deeper ones are not applied (with a warning).
inline constexpr std::uint32_t kMaxClipNesting = 32;
inline constexpr double kMaxCoordinate = 1000000;
// Text nodes and glyph outline nodes of a page.
inline constexpr std::uint64_t kMaxTextRuns = 500000;
inline constexpr double kMaxPageSide = 20000;

struct EpsBoundingBox {
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

// The first bounding-box comment line with four finite numbers and a positive area.
std::optional<EpsBoundingBox> find_bounding_box(std::string_view text);
// "%%DocumentMedia: name width height ...": the size it names.
std::optional<std::pair<double, double>> media_size(std::string_view line);

// ---- objects ----

struct Object;
struct ArrayBody;
using ArrayRef = std::shared_ptr<ArrayBody>;
using StringRef = std::shared_ptr<std::string>;
struct DictBody;
using DictRef = std::shared_ptr<DictBody>;
struct FileBody;
using FileRef = std::shared_ptr<FileBody>;

enum class Op : std::uint16_t {
#define X(id, name, group) id,
#include "postscript/ps_operators.def"
#undef X
};

struct Null {};
struct Mark {};
struct Name {
  std::string text;
  bool executable = false;
};
// A string, or a part of one (getinterval's, readline's): the part shares the string's
// bytes, so what is written into either shows in both.
struct StringObj {
  StringRef text;
  bool executable = false;
  std::size_t offset = 0;
  std::size_t length = std::string::npos;  // to the string's end

  std::string_view view() const { return std::string_view(*text).substr(std::min(offset, text->size()), length); }
  std::size_t size() const { return view().size(); }
  char* data() const { return text->data() + std::min(offset, text->size()); }
};
struct ArrayObj {
  ArrayRef items;
  bool executable = false;  // a procedure
};
struct DictObj {
  DictRef dict;
};
struct OperatorObj {
  Op op;
};
// The state that save returns and restore takes: the number of its snapshot.
struct SaveObj {
  std::uint64_t id = 0;
};
// A file: the program's own text (currentfile), a string read as a file, or a decoding
// filter over another file. No file of the file system is ever one.
struct FileObj {
  FileRef file;
  bool executable = false;
};

struct Object {
  std::variant<Null, bool, double, Name, StringObj, ArrayObj, DictObj, OperatorObj, Mark, SaveObj, FileObj> v;
  bool is_number() const { return std::holds_alternative<double>(v); }

  Object() = default;
  // An object is made from any of its kinds.
  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<T>, Object>>>
  Object(T&& value) : v(std::forward<T>(value)) {}
  Object(const Object&) = default;
  Object(Object&&) noexcept = default;
  Object& operator=(const Object&) = default;
  Object& operator=(Object&&) noexcept = default;
  // The last reference to an array or dictionary hands its composite members to a work list
  // that is emptied in a loop, so freeing a chain nested a million deep (which a program can
  // build without ever storing into an object) takes no deeper C stack than freeing one.
  ~Object();
};

// Composite objects nest at most this deep (an array holding a dictionary holding an array
// is three deep), checked where a program builds or stores into one.
inline constexpr std::uint32_t kMaxCompositeDepth = 1000;

// An array that shares elements with another (a part getinterval took of it, or the array it
// was taken of): element i of the one holding it is element i + offset of `array`.
struct ArrayBody;
struct ArrayShare {
  std::weak_ptr<ArrayBody> array;
  std::ptrdiff_t offset = 0;
};

struct ArrayBody : std::vector<Object> {
  using std::vector<Object>::vector;
  explicit ArrayBody(std::vector<Object>&& items) : std::vector<Object>(std::move(items)) {}
  std::uint32_t depth = 1;              // of the deepest composite member plus one, as far as stores show it
  mutable std::uint64_t walk_mark = 0;  // the memory count that counted it last
  // The arrays sharing its elements (ps_array_intervals.cpp), none for most arrays.
  std::unique_ptr<std::vector<ArrayShare>> shares;
};

// Dictionary keys hash as their text; a name looked up through the dictionary stack is
// hashed once and its hash carried to each dictionary.
struct HashedName {
  std::string_view text;
  std::size_t hash = 0;
};
// The hash is not declared noexcept, so the table keeps each entry's hash beside it: a lookup
// and a growth of the table then hash no stored key again, which a dictionary of millions
// of keys would otherwise do at every step of a bucket's chain.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  std::size_t operator()(const HashedName& name) const { return name.hash; }
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  bool operator()(const HashedName& a, std::string_view b) const noexcept { return a.text == b; }
  bool operator()(std::string_view a, const HashedName& b) const noexcept { return a == b.text; }
};
using DictEntries = std::unordered_map<std::string, Object, NameHash, NameEqual>;

// What one dictionary entry holds in memory: its node (key, value, cached hash and link), its
// share of the bucket table, the allocator's overhead, and a key too long to live in place.
inline constexpr std::uint64_t dict_entry_bytes(std::size_t key_size) {
  return sizeof(DictEntries::value_type) + 4 * sizeof(void*) + 16 + (key_size > 15 ? key_size + 1 : 0);
}

struct DictBody {
  DictEntries entries;
  std::uint32_t depth = 1;
  mutable std::uint64_t walk_mark = 0;  // the memory count that counted it last
};

// A dictionary's entry, and a number entry with its default.
inline const Object* dict_entry(const DictRef& d, std::string_view key) {
  if (!d) return nullptr;
  const auto found = d->entries.find(key);
  return found == d->entries.end() ? nullptr : &found->second;
}
inline double dict_number(const DictRef& d, std::string_view key, double fallback) {
  const Object* o = dict_entry(d, key);
  return o && o->is_number() ? std::get<double>(o->v) : fallback;
}

// How deep an object nests (0 for a simple object), and the depth a container of `members`
// takes; a container deeper than kMaxCompositeDepth is refused with the limit's message.
std::uint32_t composite_depth(const Object& object);
Status nest_into(std::uint32_t& container_depth, std::uint32_t member_depth);
Status set_depth_from_members(ArrayBody& array);

// Parts of arrays (ps_array_intervals.cpp): getinterval's part of an array holds the same
// elements as the array, so that what is written into either shows in both. Each holds its
// own copy of them, and every write into an array that shares its elements is copied on to
// the arrays that share the elements written (and to those that share theirs).
struct Interpreter;
void share_interval(const ArrayRef& whole, const ArrayRef& part, std::size_t offset);
void share_array_writes(Interpreter& in, const ArrayRef& array, std::size_t from, std::size_t count);

// The key under which an object is stored in a dictionary: names and strings by their text,
// numbers and other objects by a fixed spelling.
std::string dict_key(const Object& key);

// ---- scanner (ps_tokens.cpp) ----

// Reads the next object of the program from `text` at `at`: numbers, names, literal names,
// strings (literal and hexadecimal), procedures as executable arrays, and the delimiters
// [ ] << >> as executable names. Nothing when only white space and comments are left.
struct TokenScan {
  std::optional<Object> object;
  std::size_t bytes = 0;  // bytes allocated for it, counted against the memory bound
};
// The object a name stands for on the interpreter's dictionary stack (ps_interpreter.cpp).
const Object* lookup_name(const Interpreter& in, const std::string& key);
// With an interpreter, a name written as //name is replaced by what it stands for on the
// dictionary stack as it is read (a name it does not find is read as the literal name, as is
// every such name without one).
Result<TokenScan> next_token(std::string_view text, std::size_t& at, const Interpreter* names = nullptr);
// A binary token begins with a byte 128 to 159 (ps_binary_tokens.cpp); reading one moves
// `at` past it.
bool is_binary_token_start(char c);
Result<Object> read_binary_token(std::string_view text, std::size_t& at);
// The bytes of hexadecimal digits from `at` to their closing '>' (white space between them
// skipped; an odd last digit is followed by 0), `at` moved past the '>'.
Result<std::string> hex_data(std::string_view text, std::size_t& at);

// ---- interpreter (ps_interpreter.cpp, ps_operators.cpp, ps_graphics.cpp) ----

using Matrix = std::array<double, 6>;

struct Interpreter;

// ---- files (ps_files.cpp) and decoding filters (ps_filters.cpp) ----

// Bytes read in order: the program text, or a string read as a file; `at` is the next byte.
struct TextSource {
  StringRef text;
  std::size_t at = 0;
};

// A decoding filter's state. fill() reads what it needs from `source` and appends a bounded
// run of decoded bytes to `out`; it answers false once the filter's data has ended.
class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) = 0;
};

inline constexpr std::size_t kMaxFilterChain = 64;

struct FileBody {
  std::shared_ptr<TextSource> text;  // read directly; otherwise a filter of `source`
  ArrayRef procedure;                // or, a data source: the procedure giving its next string
  FileRef source;
  std::unique_ptr<Decoder> decoder;
  std::string name;     // the filter's name, for messages
  std::string pending;  // decoded and not yet read
  std::size_t pending_at = 0;
  std::size_t chain = 1;  // files in the chain down to the text, this one included
  bool ended = false;     // a filter whose data has ended
  bool closed = false;
  mutable std::uint64_t walk_mark = 0;  // the memory count that counted it last
};

FileRef text_file(StringRef text);
// The next byte (-1 at the end of the file), and up to `n` bytes appended to `out`.
Result<int> file_read_byte(Interpreter& in, FileBody& file);
Result<std::size_t> file_read(Interpreter& in, FileBody& file, std::string& out, std::size_t n);
// Reads what is left of a filter into memory, so the file is read on as text from then on
// (a filter run as program, or scanned by token).
Status file_to_text(Interpreter& in, FileBody& file);
// The decoding filter of that name over `source`, its parameters taken from the operand stack
// as the filter operator finds them; nothing for a name that is no decoding filter.
Result<FileRef> make_decode_filter(Interpreter& in, std::string_view name, FileRef source, const DictRef& params,
                                   std::vector<Object>& extra);
// The CCITTFaxDecode filter's decoder for its parameters (ps_fax_filter.cpp).
Result<std::unique_ptr<Decoder>> make_fax_decoder(const DictRef& params);

// The current colour space, as far as drawing needs it: the family, the operands of a colour
// in it, and for an indexed space its base, highest index and table.
enum class SpaceFamily : std::uint8_t { Gray, Rgb, Cmyk, Indexed, Separation, Pattern };
struct ColorSpace {
  SpaceFamily family = SpaceFamily::Gray;
  int components = 1;
  SpaceFamily base = SpaceFamily::Gray;
  int base_components = 1;
  int hival = 0;
  std::shared_ptr<const std::string> lookup;  // (hival + 1) * base_components bytes
  std::shared_ptr<const Object> array;        // what currentcolorspace gives back
};
// A colour in a device family (gray, RGB or CMYK components, each 0 to 1) as RGB.
std::array<double, 3> device_rgb(SpaceFamily family, const double* c);
// A colour of `space` (its components) as RGB.
std::array<double, 3> space_rgb(const ColorSpace& space, const double* c);

struct GraphicsState {
  Matrix ctm = {1, 0, 0, 1, 0, 0};
  Paint fill = PaintSolid{"#000000", 1};
  Paint stroke = PaintSolid{"#000000", 1};
  std::array<double, 3> rgb = {0, 0, 0};  // the colour last set, for currentrgbcolor and currentgray
  std::vector<double> components = {0};   // its operands in the current space, for currentcolor
  DictRef pattern;                        // the pattern of a Pattern space's colour
  double line_width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 10;
  std::vector<double> dash;
  double dash_offset = 0;
  double flat = 1;
  std::string path;  // device space, SVG path data
  bool path_has_segments = false;
  std::optional<std::pair<double, double>> current;  // device space
  DictRef font;                                      // setfont's; none before the first
  ColorSpace space;
  std::int64_t clip = -1;                // the clip in force (an index of Interpreter::clips), none for the page
  std::vector<std::int64_t> clip_saves;  // clipsave's stack
};

// A clip the program set: its outline in device space and rule, and the clip it was
// intersected with (-1 for none). Two rectangles clipped one within the other are held as
// their intersection, so the nested clips of a page of boxes stay one deep.
struct ClipDef {
  std::string d;
  bool evenodd = false;
  std::int64_t parent = -1;
  std::uint32_t nesting = 1;                      // clips in its chain, itself included
  std::optional<std::array<double, 4>> rect;      // x0, y0, x1, y1 when the outline is an upright rectangle
  std::optional<std::pair<double, double>> last;  // the path's current point, for clippath
};

// The last text node drawn, which the next string on its baseline may join (ps_text.cpp).
struct OpenText {
  std::uint64_t page = 0;
  std::size_t node = 0;
  Transform t{};  // text space to device
  std::string family;
  bool bold = false, italic = false;
  double size = 0;
  std::string fill;
  double fill_opacity = 1;
  double end_x = 0;                   // text space
  std::vector<double> first_offsets;  // its characters' places, for the join that needs them
  std::int64_t clip = -1;
};

// The last outlined string's text-layer run, which the next outlined string on its baseline
// may join (ps_text.cpp): the page, the node that holds it and the outline it was recorded
// under, its text space and where its last glyph's advance ends there.
struct OpenLayer {
  std::uint64_t page = 0;
  std::size_t node = 0;
  std::string outline_id;
  Transform t{};
  double size = 0;
  double end_x = 0;
  std::int64_t clip = -1;
};

// The text of the outlines charpath appended to the current path: the node that paints
// that path (its data beginning with the `path_size` bytes whose hash is `path_hash`) takes
// it as its text layer.
struct CharpathLayer {
  TextLayerRun run;
  std::size_t path_size = 0;
  std::size_t path_hash = 0;
  std::uint64_t page = 0;
};

// A pattern makepattern made: a tiling pattern's cell (in pattern space, `matrix` taking it
// to the page) or a shading pattern's gradient.
struct StoredPattern {
  Matrix matrix{1, 0, 0, 1, 0, 0};
  double x = 0, y = 0, width = 0, height = 0;
  std::vector<Node> nodes;
  bool uncolored = false;
  std::optional<Paint> shading;
};
// A pattern cell whose PaintProc is running: its pattern, the first page node it drew, and
// the dictionary makepattern answers with.
struct OpenCell {
  std::size_t id = 0;
  std::size_t first_node = 0;
  DictRef dict;
};

// A string of a Type 3 font being shown: each glyph is drawn by the font's BuildGlyph (or
// BuildChar) procedure in a graphics state of its own, character space at the current
// point; the current point then moves by the width the procedure set (setcachedevice,
// setcharwidth) and the show's spacing, or by the displacement xyshow gave the glyph.
struct Type3Show {
  DictRef font;
  Matrix matrix{};  // character space to user space, from the string's start
  std::vector<std::uint32_t> codes;
  std::vector<std::string> names;                    // each code's glyph name (BuildGlyph)
  std::vector<std::pair<double, double>> displaced;  // user space, one per code when given
  double ax = 0, ay = 0, cx = 0, cy = 0;
  int c = -1;
  std::size_t at = 0;
  std::size_t gstack_depth = 0;
  std::pair<double, double> width{0, 0};  // character space, of the glyph being drawn
  // What the procedures draw is grouped as the string, labelled with its known text: the
  // page and its first node.
  std::string text;
  std::uint64_t page = 0;
  std::size_t first_node = 0;
  // The string's text space where it starts (ps_text.cpp), for its text layer.
  std::optional<Transform> layer_t;
  double layer_size = 0;
  std::string layer_family;
};
// The embedded font programs of one conversion (ps_font_programs.cpp), opaque here.
struct FontProgramTable;

// Glyph outlines drawn on the current page, counted against the page's outline budget.
struct OutlineBudget {
  std::uint64_t page = 0;  // the page counted
  std::uint64_t glyphs = 0;
  std::uint64_t bytes = 0;
};

// ---- memory (ps_memory.cpp) ----

// What a shared body holds besides its own bytes: the reference count block and allocator.
inline constexpr std::uint64_t kSharedBodyBytes = 32;

// Counts the bytes the program's objects and state hold: each array, dictionary and file
// once (marked with the count's own number), strings a share at each holder; the bodies
// found are expanded by finish() on a stack of its own.
class MemoryWalk {
 public:
  MemoryWalk() : mark_(next_mark()) {}
  void object(const Object& o);
  void array(const ArrayBody* a);
  void dict(const DictBody* d);
  void file(const FileBody* f);
  void string(const StringRef& s);
  void entries(const DictEntries& e);
  void state(const GraphicsState& gs);
  void bytes(std::uint64_t n) { total_ += n; }
  void finish();
  std::uint64_t total() const { return total_; }
  std::uint64_t members() const { return members_; }

 private:
  static std::uint64_t next_mark();
  std::uint64_t mark_;
  std::uint64_t total_ = 0;
  std::uint64_t members_ = 0;
  std::vector<const ArrayBody*> arrays_;
  std::vector<const DictBody*> dicts_;
  std::vector<const FileBody*> files_;
};

struct PageSetup {
  double llx = 0, lly = 0;
  double width = 612, height = 792;
  bool fixed = false;  // an EPS file's bounding box, which page device requests do not change
  // A document's bounding box, which is its page until it asks for a medium that holds it.
  std::optional<EpsBoundingBox> box;
};
// Whether a medium of that size, its corner at the origin, holds the box.
bool medium_holds(const EpsBoundingBox& box, double width, double height);

struct Interpreter {
  std::vector<Object> operands;
  std::vector<DictRef> dicts;
  std::vector<GraphicsState> gstack;
  GraphicsState gs;
  DictRef systemdict, userdict, statusdict;
  // The built-in encodings of the Symbol and ZapfDingbats fonts, for the fonts findfont makes
  // of them (ps_text.cpp): their codes are Greek letters and dingbats, not StandardEncoding's.
  Object symbol_encoding, dingbats_encoding;
  PageSetup setup;
  std::uint64_t operations = 0;
  std::uint64_t max_operations = kMaxOperations;  // the program's budget (run_program sets it)
  std::uint64_t memory = 0;
  std::uint64_t path_count = 0;
  std::uint64_t text_count = 0;
  // The counts when the current page began (finish_page sets them): the path, text run and
  // image budgets are each page's, so a long document is not refused for its length.
  std::uint64_t page_first_path = 0, page_first_text = 0, page_first_image = 0;
  std::optional<OpenText> open_text;
  // What the current page's outlined strings read as (core/text_layer.hpp), placed beside
  // their outlines when the page is done.
  TextLayer text_layer;
  std::optional<OpenLayer> open_layer;
  std::optional<CharpathLayer> charpath_layer;
  std::uint64_t max_pages = 0;
  // Pages are handed to the sink as the next one finishes, so the last page finished is held
  // (an error that ends the program may still add its warning to it); `pages_finished`
  // counts them all.
  PageSink* sink = nullptr;
  std::vector<Page> finished_pages;
  std::uint64_t pages_finished = 0;
  Page current_page;
  // What save took and restore brings back: the definitions of userdict and the graphics
  // state with the depth of its stack (other dictionaries and objects keep their changes).
  struct SaveSnapshot {
    std::uint64_t id = 0;
    DictEntries userdict;
    GraphicsState gs;
    std::size_t gstack_depth = 0;
  };
  std::vector<SaveSnapshot> saves;
  // Every clip the program set, and the clip paths of the current page made from them
  // (a clip's id on the page, by index), added when something is first drawn under one.
  std::vector<ClipDef> clips;
  std::unordered_map<std::string, std::int64_t> clip_lookup;  // (parent, rule, outline) to its clip
  std::unordered_map<std::int64_t, std::string> page_clips;
  // Clips set on the current page (the clip budget is each page's), and how many clips were
  // kept when the last page was done (ps_clips.cpp).
  std::uint64_t page_clip_count = 0;
  std::size_t clips_kept_at_compaction = 0;
  std::uint64_t next_save_id = 1;
  // A procedure an operator asks to run next (the interpreter's own, built from the operands:
  // a form's or a pattern's PaintProc with what follows it, cshow's calls).
  ArrayRef scheduled;
  std::vector<StoredPattern> patterns;
  std::vector<OpenCell> open_cells;
  std::unordered_set<std::string> page_patterns;  // the patterns the current page holds
  std::uint32_t rand_seed = 1;
  std::shared_ptr<FontProgramTable> font_programs;  // made at the first program
  OutlineBudget outlines;
  // The outline data of strings drawn from font programs, by program and glyph places, and
  // the bytes it holds (ps_glyph_outlines.cpp; bounded there).
  std::unordered_map<std::string, std::pair<std::uint64_t, std::string>> outline_data_seen;
  std::size_t outline_data_bytes = 0;
  std::vector<Type3Show> type3_shows;  // the Type 3 strings being drawn, innermost last
  // The glyphs shown in each Type 3 font and their advances (in their strings' text space),
  // whose mean judges the em of fonts whose matrix makes glyphs one unit tall (dvips' bitmap
  // fonts are in device pixels; ps_text.cpp).
  struct Type3Widths {
    double advance = 0, glyphs = 0;
  };
  std::unordered_map<const DictBody*, Type3Widths> type3_ems;
  // The bitmap fonts dvips's comments say the program defines, in their order: the TeX font
  // each is made of and its count of glyphs ("%DVIPSBitmapFont: Fa cmr10 10 16"), and how
  // many of them the fonts defined so far took (ps_text.cpp).
  struct DvipsBitmapFont {
    std::string tex_name;
    std::uint32_t glyphs = 0;
  };
  std::vector<DvipsBitmapFont> dvips_bitmap_fonts;
  std::size_t dvips_bitmap_fonts_taken = 0;
  // Calls a filter's data procedure for its next string (set while the program runs), and
  // how deep such calls nest now.
  std::function<Result<std::string>(const ArrayRef&)> data_procedure;
  int data_procedure_depth = 0;
  std::vector<std::string> warnings;
  std::uint64_t image_count = 0;
  // The resources the program defined (defineresource), by category and key.
  std::unordered_map<std::string, Object> resources;
  // The error that ended the program before its end, if one did.
  std::optional<ConvertError> stop_error;
  // The undefined name skipped last, and the operation count then.
  std::string last_undefined;
  std::uint64_t last_undefined_at = 0;
  // Arrays and dictionaries that had an array or dictionary stored into them after they were
  // made. Every reference cycle a program builds runs through one of them (an object made
  // from others can only point at older ones), so emptying them when the interpreter ends
  // frees the cycles, reachable or long dropped.
  std::unordered_map<const void*, std::weak_ptr<ArrayBody>> stored_into_arrays;
  std::unordered_map<const void*, std::weak_ptr<DictBody>> stored_into_dicts;
  std::size_t stored_into_sweep_at = 1024;
  // Counts what the frames being run hold (set while the program runs).
  std::function<void(MemoryWalk&)> walk_frames;

  Interpreter() = default;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter();
};

// Records that a composite object was stored into `array` or `dict` (see stored_into_*).
void note_stored_into(Interpreter& in, const ArrayRef& array);
void note_stored_into(Interpreter& in, const DictRef& dict);
bool is_composite(const Object& object);

Status run_program(Interpreter& in, std::string_view text);
// bind (ps_bind.cpp): the names in `procedure` and its nested procedures that stand for
// operators now become those operators.
Status bind_procedure(Interpreter& in, const ArrayRef& procedure);
// Notes the bitmap fonts a dvips program's comments name, for the fonts it defines.
Status note_dvips_bitmap_fonts(Interpreter& in, std::string_view text);
// The status dictionary (ps_statusdict.cpp): the product, revision and the printer settings.
DictRef make_statusdict();
// The user parameters (currentuserparams) or the system parameters (currentsystemparams), each
// call a dictionary of its own: setting them changes nothing.
DictRef make_parameters(bool system);
void init_interpreter(Interpreter& in, const PageSetup& setup, std::uint64_t max_pages);

// Operator table (ps_operators.cpp): the operator of a name, and running one.
std::optional<Op> find_operator(std::string_view name);
std::string_view operator_name(Op op);

// Charges an allocation to the memory count; past the bound the count is taken again from
// what the program keeps (ps_memory.cpp), and only if that is past it too is it refused.
Status charge_memory(Interpreter& in, std::uint64_t bytes);
// The error of a program past its operation budget.
ConvertError operations_exceeded(const Interpreter& in);
// What the program keeps now, and the bytes the embedded font programs opened hold.
std::uint64_t kept_memory(Interpreter& in);
std::uint64_t font_program_memory(const Interpreter& in);
ConvertError type_error(std::string_view op);
Result<double> pop_number(Interpreter& in, std::string_view op);
Result<Object> pop_any(Interpreter& in, std::string_view op);
Status push(Interpreter& in, Object object);
void warn(Interpreter& in, std::string_view text);

// The graphics operators by group (ps_graphics.cpp), each run for the operators that
// ps_operators.def gives its group, and the font and text operators (ps_text.cpp), which
// returns true when it knew the operator.
Status run_path_operator(Interpreter& in, Op op);
Status run_paint_operator(Interpreter& in, Op op);
Status run_colour_operator(Interpreter& in, Op op);
Status run_line_operator(Interpreter& in, Op op);
Status run_matrix_operator(Interpreter& in, Op op);
Status run_graphics_state_operator(Interpreter& in, Op op);
Result<bool> run_text_operator(Interpreter& in, Op op);
// arcto, arct, reversepath, strokepath and setbbox (ps_path_edits.cpp); shfill (ps_shading.cpp);
// the user path operators (ps_user_paths.cpp); forms and patterns (ps_patterns.cpp).
Status run_path_edit_operator(Interpreter& in, Op op);
Status run_shading_operator(Interpreter& in, Op op);
Status run_user_path_operator(Interpreter& in, Op op);
Status run_pattern_operator(Interpreter& in, Op op);
// setcolor in a Pattern space: the pattern dictionary (with the colour's components before it
// for an uncoloured pattern) becomes the fill and stroke paint.
Status set_pattern_color(Interpreter& in);
// A pattern paint's tile added to the current page the first time the page uses it.
Status ensure_page_pattern(Interpreter& in, const Paint& paint);
// A shading dictionary as a paint in the current matrix (ps_shading.cpp): a gradient for the
// axial and radial types, with their coordinates and ends, else one colour.
struct ShadingPaint {
  Paint paint = PaintNone{};
  int type = 0;
  std::vector<double> coords;
  bool extend0 = false, extend1 = false;
};
Result<ShadingPaint> shading_paint(Interpreter& in, const Object& shading);

// A six-number array as a matrix (ps_text.cpp).
std::optional<Matrix> font_matrix_of(const Object& o);
// One run of a shown string in one base font (ps_composite_fonts.cpp): a composite (Type 0)
// font's string is cut where its descendant changes, and each run carries the descendant's
// FontMatrix composed under the composite fonts above it; any other font's string is one run.
struct FontRun {
  DictRef font;  // none before the first setfont
  Matrix matrix{};
  std::string bytes;
};
Result<std::vector<FontRun>> split_font_runs(Interpreter& in, const DictRef& font, std::string_view bytes);

// ---- embedded font programs (ps_font_programs.cpp) ----

// A font program the page embeds, opened for drawing: a Type 1 program read at its eexec
// section, or the TrueType data of a Type 42 (or CIDFontType 2) font's sfnts. The
// interpreter's table owns it for the whole conversion.
struct FontProgram;

// The glyph a shown code selects in a font's program: its index and its advance in
// character space.
struct ProgramGlyph {
  std::uint32_t index = 0;
  double advance = 0;
};

// The program a base font draws from (a Type 42 font's opened at its first use); none for a
// font without one or whose program does not open.
const FontProgram* font_program(Interpreter& in, const DictRef& font);
// Whether a font is a CIDFont, whose shown codes are two-byte CIDs.
bool is_cid_font(const DictRef& font);
// The glyph of a code: by its glyph name through the font's CharStrings, or for a CIDFont by
// its CID through CIDMap; none when the program has no such glyph.
std::optional<ProgramGlyph> program_glyph(const FontProgram& program, const DictRef& font, std::string_view name,
                                          std::uint32_t cid);
// The text of a glyph whose name gives none: the font's GlyphNames2Unicode entry for the
// name, else the character the program's own Unicode map gives the glyph (empty: none).
std::string program_glyph_text(const FontProgram& program, const DictRef& font, std::string_view name,
                               std::uint32_t index);
// Appends a glyph's outline in character space, its origin at (x, y), to the path data `d`
// (commands M, L, Q, C and Z); each glyph is decoded from its program once and replayed
// after. False when the program cannot draw it.
bool append_program_outline(const FontProgram& program, std::uint32_t index, double x, double y, std::string& d);
// The private section of a Type 1 font (the bytes after its eexec, up to its cleartomark)
// read into the font dictionary `font`, which is then defined under its FontName, as the
// section would have done. False when the section holds no Type 1 program that opens (the
// caller then steps over it, the font left undefined).
Result<bool> define_type1_program(Interpreter& in, const DictRef& font, std::string_view section);

// A CIDFontType 0 font's glyph data (what follows its StartData, as bytes) read as its
// program, with the font's CIDMapOffset, FDBytes, GDBytes, CIDCount and FDArray; false when
// it does not open (the font is then set as text).
Result<bool> define_cid_type0_program(Interpreter& in, const DictRef& font, std::string_view data);

// A string drawn from its font's program (ps_glyph_outlines.cpp): the glyphs with their
// origins (user space, from the string's start), the matrix from character space to user
// space, the text known for the string, and its advance.
struct OutlinedGlyph {
  std::uint32_t index = 0;
  double x = 0, y = 0;
};
struct OutlinedString {
  const FontProgram* program = nullptr;
  Matrix matrix{};
  std::vector<OutlinedGlyph> glyphs;
  std::string text;
  std::pair<double, double> advance{0, 0};
};
// Draws the string at the current point as one outline node, filled with the fill paint and
// labelled with its text, and moves the current point past it. A page over its outline
// budget gets the outlines of no further string (false: the caller sets it as text).
Result<bool> draw_glyph_outlines(Interpreter& in, const OutlinedString& s);
// Appends the string's outlines to the current path at the current point (charpath) and
// moves the current point past it.
Status append_glyph_charpath(Interpreter& in, const OutlinedString& s);
// The text layer of a Type 3 string whose procedures drew the group `group_id`, from where
// the show began to the current point.
Status add_type3_text_layer(Interpreter& in, const Type3Show& show, const std::string& group_id);
// A Type 3 font being defined that dvips made of a TeX font's bitmaps (its BitMaps array as
// long as the glyph count of the next font the comments name) is marked as that TeX font.
void mark_dvips_bitmap_font(Interpreter& in, const DictRef& font);
// The text of a code of a Type 3 font marked as a TeX font, through that font's encoding.
std::optional<std::string> type3_code_text(const DictRef& font, std::uint32_t code);
// Gives a painted path the text of the outlines charpath added to it, if it holds them.
void take_charpath_layer(Interpreter& in, const PathNode& node);
// Puts the current page's text layer beside its outlines; called as the page is finished.
void place_page_text_layer(Interpreter& in);

// ---- Type 3 fonts (ps_type3_fonts.cpp) ----

// Whether a font is a Type 3 font with a glyph procedure, and another string may be drawn
// by its procedures now (Type 3 glyphs shown from within Type 3 glyphs nest a few deep).
bool can_show_type3(const Interpreter& in, const DictRef& font);
// Has the interpreter run the glyph procedures of the string once the show operator ends.
Status show_type3(Interpreter& in, Type3Show show);
// setcachedevice, setcachedevice2 and setcharwidth, and the interpreter's steps around each
// glyph procedure.
Status run_type3_operator(Interpreter& in, Op op);

// ---- images (ps_images.cpp) ----

inline constexpr std::uint64_t kMaxImagePixels = 16777216;
// Images drawn on one page.
inline constexpr std::uint64_t kMaxImages = 10000;

// One image being read: its form, where its samples come from, and what has arrived.
struct ImageJob {
  std::uint32_t width = 0, height = 0;
  int bits = 8;
  int components = 1;  // samples of one pixel
  bool mask = false;   // imagemask: the fill colour where the sample is `paint_value`
  int paint_value = 1;
  ColorSpace space;
  std::vector<double> decode;  // two values per component
  Matrix image_matrix{};
  bool interpolate = false;
  std::vector<Object> sources;  // one, or one per component
  std::vector<std::string> data;
  std::uint64_t want = 0;  // bytes of each source
  bool keep = true;        // false for an image too large to draw, whose data is only read
  bool ended = false;      // a source ran dry
  // The graphics state the image is drawn in.
  Matrix ctm{};
  std::array<double, 3> rgb{};  // the fill colour of a mask
  std::int64_t clip = -1;
};

// The image operators' operands taken off the stack.
Result<ImageJob> begin_image(Interpreter& in, Op op);
// Data from source `k`; true when no more is wanted from it.
void image_take(ImageJob& job, std::size_t k, std::string_view bytes);
bool image_complete(const ImageJob& job);
// The image drawn from the samples that arrived.
Status finish_image(Interpreter& in, ImageJob& job);

// Matrices: `a` then `b`; the inverse, none when singular; as a six-number array object.
Matrix matrix_multiply(const Matrix& a, const Matrix& b);
std::optional<Matrix> matrix_invert(const Matrix& m);
Object matrix_object(const Matrix& m);
Status finish_page(Interpreter& in);
// The page's id of clip `clip` (an index of in.clips), its clip paths and those of the clips
// it lies within added to the page the first time something is drawn under it; none for -1.
Result<std::optional<std::string>> page_clip_id(Interpreter& in, std::int64_t clip);
// The key of a clip in Interpreter::clip_lookup: its parent, rule and outline.
std::string clip_key(const ClipDef& def);
// Drops the clips no graphics state holds any more and renumbers the rest (ps_clips.cpp);
// run when a page is done.
void compact_clips(Interpreter& in);
// One element of the current path in user space, as pathforall hands it on: a moveto,
// lineto, curveto or closepath (kind 0 to 3) with its coordinates.
struct UserPathElement {
  int kind = 0;
  std::array<double, 6> xy{};
};
inline constexpr int kUserPathOperands[4] = {2, 2, 6, 0};
Result<std::vector<UserPathElement>> user_path_elements(Interpreter& in);
// The box of the elements' points (control points included); none for no points.
std::optional<std::array<double, 4>> user_path_bounds(const std::vector<UserPathElement>& elements);
// Path building and painting (ps_graphics.cpp): a point through a matrix; a segment of the
// current path from user-space points; the current point in user space; the current path
// painted (and cleared) or made the clip; the colour set as RGB (each 0 to 1) and its text.
std::pair<double, double> apply_matrix(const Matrix& m, double x, double y);
Status path_segment(Interpreter& in, char command, std::initializer_list<std::pair<double, double>> user_points);
Result<std::pair<double, double>> current_user_point(Interpreter& in, std::string_view op);
Status paint_path(Interpreter& in, Paint fill, Paint stroke, const char* rule);
Status clip_to_current_path(Interpreter& in, bool evenodd);
void set_rgb_color(Interpreter& in, double r, double g, double b);
std::string rgb_color_text(double r, double g, double b);
Result<ColorSpace> color_space_of(const Object& o);
void clear_current_path(GraphicsState& gs);
Status pop_n(Interpreter& in, std::size_t n, std::string_view op);

// How a path is stroked, in user space (ps_stroke_outline.cpp), and the outline of the
// stroke as polygons of one orientation, whose union (by the nonzero rule) is what the
// stroke paints.
struct StrokeStyle {
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 10;
  std::vector<double> dash;
  double dash_offset = 0;
};
Result<std::vector<std::vector<std::pair<double, double>>>> stroke_outline(Interpreter& in,
                                                                           const std::vector<UserPathElement>& elements,
                                                                           const StrokeStyle& style);
bool is_blank_path(const std::string& path);
Page blank_page(const Interpreter& in, std::uint64_t number);

// The converter over the program text (the fuzz target's road in).
// The resource operators and the standard categories' procedures (ps_resources.cpp).
Status run_resource_operator(Interpreter& in, Op op);
// The file operators (ps_files.cpp): reading, filters, closing and flushing.
Status run_file_operator(Interpreter& in, Op op);

Result<Warnings> convert_postscript_text(std::string_view text, const ConvertOptions& options, PageSink& sink);

}  // namespace lq::postscript
