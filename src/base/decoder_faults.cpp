/*
 * Turns the numeric error codes of libspng and giflib into short English clauses, lower-case and
 * without a full stop, so that a caller can set them into a longer message. The PNG side works in
 * two stages: a first switch answers the codes that have a sentence of their own, and what is left
 * is looked up by chunk name and put into one of two shared sentences. The GIF side needs a single
 * switch. Any code neither side knows still gives a text, with the number in it. Nothing is kept
 * between calls, so their order does not matter.
 */
#include "base/decoder_faults.hpp"

#include <gif_lib.h>
#include <spng.h>

#include <string>
#include <string_view>

namespace lq {
namespace {

// The name of the chunk a repeated-chunk or chunk-content code is about.
std::string_view png_chunk_of(int code) {
  // The views returned point at string literals and so never dangle. An empty view means that the
  // code belongs to no chunk listed here, which the caller tests for.
  switch (code) {
    case SPNG_EDUP_PLTE: return "PLTE";
    case SPNG_EDUP_CHRM:
    case SPNG_ECHRM: return "cHRM";
    case SPNG_EDUP_GAMA:
    case SPNG_EGAMA: return "gAMA";
    case SPNG_EDUP_ICCP:
    case SPNG_EICCP_NAME:
    case SPNG_EICCP_COMPRESSION_METHOD: return "iCCP";
    case SPNG_EDUP_SBIT:
    case SPNG_ESBIT: return "sBIT";
    case SPNG_EDUP_SRGB:
    case SPNG_ESRGB: return "sRGB";
    case SPNG_EDUP_BKGD:
    case SPNG_EBKGD_NO_PLTE:
    case SPNG_EBKGD_PLTE_IDX: return "bKGD";
    case SPNG_EDUP_HIST:
    case SPNG_EHIST_NO_PLTE: return "hIST";
    // Only the repeat code of tRNS is needed here, because its content codes are answered by the
    // caller's first switch.
    case SPNG_EDUP_TRNS: return "tRNS";
    case SPNG_EDUP_PHYS:
    case SPNG_EPHYS: return "pHYs";
    case SPNG_EDUP_TIME:
    case SPNG_ETIME: return "tIME";
    case SPNG_EDUP_OFFS:
    case SPNG_EOFFS: return "oFFs";
    case SPNG_EDUP_EXIF:
    case SPNG_EEXIF: return "eXIf";
    case SPNG_ETEXT:
    case SPNG_ETEXT_KEYWORD: return "tEXt";
    case SPNG_EZTXT:
    case SPNG_EZTXT_COMPRESSION_METHOD: return "zTXt";
    case SPNG_EITXT:
    case SPNG_EITXT_COMPRESSION_FLAG:
    case SPNG_EITXT_COMPRESSION_METHOD:
    case SPNG_EITXT_LANG_TAG:
    case SPNG_EITXT_TRANSLATED_KEY: return "iTXt";
    case SPNG_ESPLT_NAME:
    // A PNG file may hold several sPLT chunks under different names, so this code concerns a
    // repeated name, not a repeated chunk. It lies outside the SPNG_EDUP range and gets the
    // sentence about disallowed values.
    case SPNG_ESPLT_DUP_NAME:
    case SPNG_ESPLT_DEPTH: return "sPLT";
    default: return {};
  }
}

}  // namespace

std::string png_fault_text(int code) {
  switch (code) {
    case SPNG_IO_ERROR:
    case SPNG_IO_EOF:
    case SPNG_EIO:
    case SPNG_EOF: return "the file ends before its image is complete";
    case SPNG_EMEM: return "the picture needs more memory than is available";
    case SPNG_EOVERFLOW: return "the picture's size overflows what can be held";
    case SPNG_ESIGNATURE: return "the file does not begin with the PNG signature";
    case SPNG_EWIDTH:
    case SPNG_EUSER_WIDTH: return "the header gives a width of 0 or more than 2147483647 pixels";
    case SPNG_EHEIGHT:
    case SPNG_EUSER_HEIGHT: return "the header gives a height of 0 or more than 2147483647 pixels";
    case SPNG_EBIT_DEPTH: return "the header gives a bit depth its colour type does not allow";
    case SPNG_ECOLOR_TYPE: return "the header gives an unknown colour type";
    case SPNG_ECOMPRESSION_METHOD: return "the header names an unknown compression method";
    case SPNG_EFILTER_METHOD: return "the header names an unknown filter method";
    case SPNG_EINTERLACE_METHOD: return "the header names an unknown interlace method";
    case SPNG_EIHDR_SIZE: return "the header chunk (IHDR) is not 13 bytes long";
    case SPNG_ENOIHDR: return "the file does not start with a header chunk (IHDR)";
    case SPNG_ECHUNK_POS: return "a chunk stands where the format does not allow it";
    case SPNG_ECHUNK_SIZE: return "a chunk declares a length longer than any chunk may have";
    case SPNG_ECHUNK_CRC: return "a chunk does not match its checksum";
    case SPNG_ECHUNK_TYPE: return "a chunk's type is not four letters";
    case SPNG_ECHUNK_UNKNOWN_CRITICAL: return "the file has a critical chunk of a type no reader knows";
    case SPNG_EPLTE_IDX: return "a palette index lies past the end of the palette";
    case SPNG_ETRNS_COLOR_TYPE: return "the transparency chunk (tRNS) does not suit the colour type";
    case SPNG_ETRNS_NO_PLTE: return "the transparency chunk (tRNS) comes before any palette";
    case SPNG_EIDAT_TOO_SHORT: return "the image data ends before the last row";
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB: return "the compressed image data is damaged";
    case SPNG_EFILTER: return "a row of the image names an unknown filter type";
    case SPNG_ENOPLTE: return "the palette image has no palette";
    case SPNG_ECHUNK_LIMITS: return "a chunk is larger than the decoding budget allows";
    case SPNG_ECHUNK_STDLEN: return "a chunk's length differs from the length its type fixes";
    // Leaves the switch instead of returning, so that the chunk lookup below gets its turn before
    // the numbered fallback.
    default: break;
  }
  if (const std::string_view chunk = png_chunk_of(code); !chunk.empty()) {
    // Relies on spng.h numbering its SPNG_EDUP codes in one unbroken run from PLTE to EXIF.
    // SPNG_EDUP_GAMA falls inside it and gives "the file repeats its gAMA chunk", while SPNG_EGAMA
    // falls outside and gives "the gAMA chunk holds values the format does not allow".
    if (code >= SPNG_EDUP_PLTE && code <= SPNG_EDUP_EXIF)
      return "the file repeats its " + std::string(chunk) + " chunk";
    return "the " + std::string(chunk) + " chunk holds values the format does not allow";
  }
  // Reached by codes with neither a sentence nor a chunk, such as SPNG_EINVAL; the number is then
  // the only clue to the cause.
  return "the picture could not be coded (codec fault " + std::to_string(code) + ")";
}

std::string gif_fault_text(int code) {
  switch (code) {
    case D_GIF_ERR_OPEN_FAILED:
    case D_GIF_ERR_NOT_READABLE: return "the data could not be read";
    case D_GIF_ERR_READ_FAILED: return "the file ends before its image is complete";
    case D_GIF_ERR_NOT_GIF_FILE: return "the file does not begin with the GIF signature";
    case D_GIF_ERR_NO_SCRN_DSCR: return "the screen descriptor is missing or cut short";
    case D_GIF_ERR_NO_IMAG_DSCR: return "the image descriptor is missing or cut short";
    case D_GIF_ERR_NO_COLOR_MAP: return "the image has neither a colour table of its own nor a global one";
    case D_GIF_ERR_WRONG_RECORD: return "a block of unknown type follows";
    case D_GIF_ERR_DATA_TOO_BIG: return "the image holds more pixels than its size gives";
    case D_GIF_ERR_NOT_ENOUGH_MEM: return "the picture needs more memory than is available";
    case D_GIF_ERR_CLOSE_FAILED: return "the data could not be closed";
    case D_GIF_ERR_IMAGE_DEFECT: return "the compressed image data is damaged";
    case D_GIF_ERR_EOF_TOO_SOON: return "the image data ends before its last pixel";
    // The cases cover giflib's decoding codes, so its encoder codes (E_GIF_ERR) and the success
    // value end here too.
    default: return "the picture could not be decoded (decoder fault " + std::to_string(code) + ")";
  }
}

}  // namespace lq
