// Binary tokens (the Level 2 encoding of one object in a byte 128 to 159 and what follows
// it): integers, reals and fixed-point numbers in either byte order, booleans, strings with
// their length, names by their index in the system name table, and homogeneous number
// arrays. Packaged PostScript resources are written in them (compact barcode and font
// packages), often inside an ASCII85 section that the program executes.
#include <bit>
#include <cmath>
#include <cstring>

#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// The system name table: a name's index is its place here.
constexpr std::string_view kSystemNames[] = {"abs",
                                             "add",
                                             "aload",
                                             "anchorsearch",
                                             "and",
                                             "arc",
                                             "arcn",
                                             "arct",
                                             "arcto",
                                             "array",
                                             "ashow",
                                             "astore",
                                             "awidthshow",
                                             "begin",
                                             "bind",
                                             "bitshift",
                                             "ceiling",
                                             "charpath",
                                             "clear",
                                             "cleartomark",
                                             "clip",
                                             "clippath",
                                             "closepath",
                                             "concat",
                                             "concatmatrix",
                                             "copy",
                                             "count",
                                             "counttomark",
                                             "currentcmykcolor",
                                             "currentdash",
                                             "currentdict",
                                             "currentfile",
                                             "currentfont",
                                             "currentgray",
                                             "currentgstate",
                                             "currenthsbcolor",
                                             "currentlinecap",
                                             "currentlinejoin",
                                             "currentlinewidth",
                                             "currentmatrix",
                                             "currentpoint",
                                             "currentrgbcolor",
                                             "currentshared",
                                             "curveto",
                                             "cvi",
                                             "cvlit",
                                             "cvn",
                                             "cvr",
                                             "cvrs",
                                             "cvs",
                                             "cvx",
                                             "def",
                                             "defineusername",
                                             "dict",
                                             "div",
                                             "dtransform",
                                             "dup",
                                             "end",
                                             "eoclip",
                                             "eofill",
                                             "eoviewclip",
                                             "eq",
                                             "exch",
                                             "exec",
                                             "exit",
                                             "file",
                                             "fill",
                                             "findfont",
                                             "flattenpath",
                                             "floor",
                                             "flush",
                                             "flushfile",
                                             "for",
                                             "forall",
                                             "ge",
                                             "get",
                                             "getinterval",
                                             "grestore",
                                             "gsave",
                                             "gstate",
                                             "gt",
                                             "identmatrix",
                                             "idiv",
                                             "idtransform",
                                             "if",
                                             "ifelse",
                                             "image",
                                             "imagemask",
                                             "index",
                                             "ineofill",
                                             "infill",
                                             "initviewclip",
                                             "inueofill",
                                             "inufill",
                                             "invertmatrix",
                                             "itransform",
                                             "known",
                                             "le",
                                             "length",
                                             "lineto",
                                             "load",
                                             "loop",
                                             "lt",
                                             "makefont",
                                             "matrix",
                                             "maxlength",
                                             "mod",
                                             "moveto",
                                             "mul",
                                             "ne",
                                             "neg",
                                             "newpath",
                                             "not",
                                             "null",
                                             "or",
                                             "pathbbox",
                                             "pathforall",
                                             "pop",
                                             "print",
                                             "printobject",
                                             "put",
                                             "putinterval",
                                             "rcurveto",
                                             "read",
                                             "readhexstring",
                                             "readline",
                                             "readstring",
                                             "rectclip",
                                             "rectfill",
                                             "rectstroke",
                                             "rectviewclip",
                                             "repeat",
                                             "restore",
                                             "rlineto",
                                             "rmoveto",
                                             "roll",
                                             "rotate",
                                             "round",
                                             "save",
                                             "scale",
                                             "scalefont",
                                             "search",
                                             "selectfont",
                                             "setbbox",
                                             "setcachedevice",
                                             "setcachedevice2",
                                             "setcharwidth",
                                             "setcmykcolor",
                                             "setdash",
                                             "setfont",
                                             "setgray",
                                             "setgstate",
                                             "sethsbcolor",
                                             "setlinecap",
                                             "setlinejoin",
                                             "setlinewidth",
                                             "setmatrix",
                                             "setrgbcolor",
                                             "setshared",
                                             "shareddict",
                                             "show",
                                             "showpage",
                                             "stop",
                                             "stopped",
                                             "store",
                                             "string",
                                             "stringwidth",
                                             "stroke",
                                             "strokepath",
                                             "sub",
                                             "systemdict",
                                             "token",
                                             "transform",
                                             "translate",
                                             "truncate",
                                             "type",
                                             "uappend",
                                             "ucache",
                                             "ueofill",
                                             "ufill",
                                             "undef",
                                             "upath",
                                             "userdict",
                                             "ustroke",
                                             "viewclip",
                                             "viewclippath",
                                             "where",
                                             "widthshow",
                                             "write",
                                             "writehexstring",
                                             "writeobject",
                                             "writestring",
                                             "wtranslation",
                                             "xor",
                                             "xshow",
                                             "xyshow",
                                             "yshow",
                                             "FontDirectory",
                                             "SharedFontDirectory",
                                             "Courier",
                                             "Courier-Bold",
                                             "Courier-BoldOblique",
                                             "Courier-Oblique",
                                             "Helvetica",
                                             "Helvetica-Bold",
                                             "Helvetica-BoldOblique",
                                             "Helvetica-Oblique",
                                             "Symbol",
                                             "Times-Bold",
                                             "Times-BoldItalic",
                                             "Times-Italic",
                                             "Times-Roman",
                                             "execuserobject",
                                             "currentcolor",
                                             "currentcolorspace",
                                             "currentglobal",
                                             "execform",
                                             "filter",
                                             "findresource",
                                             "globaldict",
                                             "makepattern",
                                             "setcolor",
                                             "setcolorspace",
                                             "setglobal",
                                             "setpagedevice",
                                             "setpattern"};

// Counted from the table itself, so the index check in read_binary_token follows any name added at
// the end. The names carry no numbers of their own: one inserted, removed or moved in the middle
// shifts the index of each name after it, and existing tokens would then name other operators.
constexpr std::size_t kSystemNameCount = sizeof(kSystemNames) / sizeof(kSystemNames[0]);
// A number array read at once holds at most this many numbers.
constexpr std::size_t kMaxNumberArray = 65535;

// One error for every place where the input ends inside a token. Each reader returns it before
// touching the missing bytes, because indexing a string_view past its end is not checked.
ConvertError cut_token() { return ConvertError::invalid("PostScript binary token is cut short"); }

// The unsigned number of `width` bytes at `at`, high-order byte first or last.
std::uint32_t bytes_value(std::string_view text, std::size_t at, int width, bool high_first) {
  // Thirty-two bits hold the widest number asked for, four bytes. A narrower number comes back
  // with zeros above it, so its sign is not yet applied: the bytes FF FE give 65534, and a caller
  // that wants -2 has to cast to the signed type of the same width.
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    // Both orders are walked from the most significant byte down, forwards or backwards through
    // the text, so the shift below serves for either. The cast to an unsigned byte matters where
    // char is signed: FF would otherwise widen to -1 and set all the higher bits of the sum.
    const auto byte = static_cast<std::uint8_t>(text[at + std::size_t(high_first ? i : width - 1 - i)]);
    // The shift binds tighter than the or. The bytes 01 02 give 1 and then 1 * 256 + 2 = 258 with
    // the high-order byte first, and 2 * 256 + 1 = 513 with it last.
    value = value << 8 | byte;
  }
  // There is no bounds check in here: the caller must have made sure that `width` bytes are left
  // at `at`, and it moves `at` on by itself.
  return value;
}

// One number of a number representation (0-31 a 32-bit fixed-point number with that many
// fraction bits, 32-47 a 16-bit one with 0-15, 48 and 49 a 32-bit real; 128 more for the
// low-order byte first), read at `at` and moved past.
Result<double> represented_number(std::string_view text, std::size_t& at, int representation) {
  // The one number carries both the byte order and the format: 160 is 128 + 32, a 16-bit number
  // without fraction bits, low-order byte first.
  const bool high_first = representation < 128;
  const int r = representation % 128;
  // A width of zero marks the values 50 to 127, which stand for no format, and the test below
  // turns it into an error.
  const int width = r < 32 ? 4 : r < 48 ? 2 : r < 50 ? 4 : 0;
  // The upper bound has to be tested on the whole value, since the remainder above would fold 256
  // back to 0 and take it for a valid format.
  if (width == 0 || representation >= 256) {
    return ConvertError::invalid("PostScript binary token has an unknown number representation");
  }
  // `at` must not be beyond the end of the text, or this unsigned subtraction would wrap to a huge
  // count and let the read through. The readers keep to that by moving `at` only over bytes they
  // have found to be there.
  if (text.size() - at < std::size_t(width)) return cut_token();
  const std::uint32_t bits = bytes_value(text, at, width, high_first);
  at += std::size_t(width);
  // From here on 48 and 49 are treated alike, and the bits are a float pattern. The lower
  // representations go on to the integer path below.
  if (r >= 48) {
    // The bits are taken over as they are, not converted as a number: 3F800000 becomes 1.0, while
    // a plain conversion of the same integer would give 1065353216.
    const double value = double(std::bit_cast<float>(bits));
    // Some bit patterns stand for infinity or for no number at all, for example 7F800000. They are
    // refused here, so later arithmetic does not meet them through a binary token.
    if (!std::isfinite(value)) return ConvertError::invalid("PostScript binary token holds a real out of range");
    return value;
  }
  // The cast to the signed type of the right width applies the sign before the value is widened:
  // the 16-bit pattern FFFF has to become -1, not 65535. A double holds each 32-bit integer
  // exactly.
  const double whole = width == 4 ? double(static_cast<std::int32_t>(bits)) : double(static_cast<std::int16_t>(bits));
  // Dividing by a power of two places the binary point. Representation 8 with the bytes 00 00 01
  // 80 is 384 / 256 = 1.5. For the 16-bit formats the fraction bits count from 32, so
  // representation 36 with the bytes 00 18 is 24 / 16 = 1.5 as well.
  return std::ldexp(whole, -(r < 32 ? r : r - 32));
}

// Copies the bytes into a string of its own, so the object does not depend on the text it was read
// from. They are taken as they stand, zero bytes, backslashes and parentheses included, since the
// token gives a length and needs no escapes.
Object binary_string(std::string_view bytes) { return Object{StringObj{std::make_shared<std::string>(bytes), false}}; }

// Expects `at` just behind the type byte. What follows is one byte of representation, two bytes of
// count and then the numbers, all in that one representation. On success `at` is behind the last
// number.
Result<Object> number_array(std::string_view text, std::size_t& at) {
  if (text.size() - at < 3) return cut_token();
  const int representation = static_cast<std::uint8_t>(text[at]);
  // The representation settles the byte order of the count too, not only that of the numbers: 32
  // followed by 00 03 and 160 followed by 03 00 both announce three numbers.
  const std::size_t count = bytes_value(text, at + 1, 2, representation < 128);
  at += 3;
  if (count > kMaxNumberArray) return ConvertError::limit("PostScript binary number array is too long");
  std::vector<double> values;
  // The count is still only a claim of the input at this point, but it is bounded, so a short
  // token with a large count reserves room for 65535 doubles at the most. A count of zero skips
  // the loop and gives an empty array.
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each call checks the bytes for its own number, so a count larger than the data ends in the
    // error for a cut token, and the numbers read until then are dropped.
    LQ_ASSIGN_OR_RETURN(double value, represented_number(text, at, representation));
    values.push_back(value);
  }
  // The array is made only after every number has been read, so a token that fails half way leaves
  // no partly filled array behind. It is created at its full size, which the assignments by index
  // below rely on.
  auto items = std::make_shared<ArrayBody>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) (*items)[i].v = values[i];
  return Object{ArrayObj{std::move(items), false}};
}

}  // namespace

// Tells whether read_binary_token should be called for this character. The range is wider than
// what that function decodes: 150 to 159, for instance, pass here and come back from there as
// errors.
bool is_binary_token_start(char c) {
  // Where char is signed, the byte 128 arrives as -128 and the comparison below would fail without
  // this cast.
  const auto byte = static_cast<std::uint8_t>(c);
  return byte >= 128 && byte <= 159;
}

// Reads one object starting at its type byte, which must exist: `at` has to be less than the size
// of the text. On success `at` is behind the token. On an error it stays wherever reading stopped,
// possibly inside the token, so it is no place to go on from.
Result<Object> read_binary_token(std::string_view text, std::size_t& at) {
  const int type = static_cast<std::uint8_t>(text[at++]);
  // Counts the bytes behind the type byte and is not updated afterwards. It holds for the first
  // check of a case only; once `at` has moved, the rest must be measured anew.
  const std::size_t left = text.size() - at;
  switch (type) {
    case 132:
    case 133: {
      if (left < 4) return cut_token();
      // The even type has the high-order byte first, the odd one has it last. The signed cast
      // turns FF FF FF FE into -2 instead of 4294967294.
      const auto value = static_cast<std::int32_t>(bytes_value(text, at, 4, type == 132));
      at += 4;
      // Integers are stored as doubles, as the reals below are. Nothing is lost, because a double
      // represents each 32-bit integer exactly.
      return Object{double(value)};
    }
    case 134:
    case 135: {
      if (left < 2) return cut_token();
      // Narrowing to 16 bits brings the sign back, which bytes_value leaves out: FF FE is 65534
      // there and -2 here.
      const auto value = static_cast<std::int16_t>(bytes_value(text, at, 2, type == 134));
      at += 2;
      return Object{double(value)};
    }
    case 136:
      if (left < 1) return cut_token();
      // The single byte is signed, so 200 reads as 200 - 256 = -56. Byte order plays no part.
      return Object{double(static_cast<std::int8_t>(text[at++]))};
    case 137: {
      if (left < 1) return cut_token();
      const int representation = static_cast<std::uint8_t>(text[at++]);
      // The remainder drops the byte order first, so that 176, a real with the low-order byte
      // first, is caught just like 48. Without this test represented_number would accept both, as
      // it also serves the reals and the number arrays.
      if (representation % 128 >= 48) return ConvertError::invalid("PostScript binary fixed-point token is a real");
      // The bytes 34, 00 and 06 after the type byte give a 16-bit number with two fraction bits: 6
      // / 4 = 1.5.
      LQ_ASSIGN_OR_RETURN(double value, represented_number(text, at, representation));
      return Object{value};
    }
    case 138:
    case 139:
    case 140: {
      // These tokens have no representation byte, so the type supplies it: 138 is read as a real
      // with the high-order byte first, 139 and 140 with the low-order byte first. The length
      // check is left to represented_number.
      LQ_ASSIGN_OR_RETURN(double value, represented_number(text, at, type == 138 ? 48 : 128 + 48));
      return Object{value};
    }
    case 141:
      if (left < 1) return cut_token();
      // Any byte other than zero counts as true, not just 1.
      return Object{text[at++] != 0};
    case 142:
    case 143:
    case 144: {
      // The length itself takes one byte for type 142, which allows up to 255 bytes of string, and
      // two bytes for 143 and 144, which allow up to 65535.
      const std::size_t width = type == 142 ? 1 : 2;
      if (left < width) return cut_token();
      // Only 144 has its length with the low-order byte first: 05 00 means five there, while 143
      // writes 00 05. With the single byte of 142 the order makes no difference.
      const std::size_t length = bytes_value(text, at, int(width), type != 144);
      at += width;
      // Measured again because `left` still includes the length bytes just passed. Without this
      // check substr would quietly return a shorter string and `at` would land beyond the end of
      // the text, which breaks the subtraction in every later check.
      if (text.size() - at < length) return cut_token();
      Object s = binary_string(text.substr(at, length));
      at += length;
      return s;
    }
    case 145:
    case 146: {
      if (left < 1) return cut_token();
      const std::size_t index = static_cast<std::uint8_t>(text[at++]);
      // One byte can count up to 255, further than the table goes, so this has to come before the
      // lookup. Index 0 is abs, index 1 is add.
      if (index >= kSystemNameCount) {
        return ConvertError::invalid("PostScript binary token names system name " + std::to_string(index) +
                                     ", which has none");
      }
      // The two types share the table and differ only in the flag: 146 is the executable form of a
      // name, 145 the literal one.
      return Object{Name{std::string(kSystemNames[index]), type == 146}};
    }
    case 149: return number_array(text, at);
    case 128:
    case 129:
    case 130:
    // The errors keep two cases apart: unsupported is for kinds of token that are known but not
    // decoded here, invalid for input that is damaged or has no meaning. None of the bytes after
    // the type byte are read for these.
    case 131: return ConvertError::unsupported("PostScript binary object sequences are not supported");
    case 147:
    case 148: return ConvertError::unsupported("PostScript binary tokens of user names are not supported");
    // Reached by the types 150 to 159, which is_binary_token_start lets through, and by any byte
    // outside its range if a caller has not asked it first.
    default: return ConvertError::invalid("PostScript binary token type " + std::to_string(type) + " is unassigned");
  }
}

}  // namespace lq::postscript
