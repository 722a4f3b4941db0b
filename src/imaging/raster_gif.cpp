// GIF input of the raster converter through giflib's record-level reader: the first image
// is composited over a transparent screen-sized canvas; later frames are only looked up.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/decoder_faults.hpp"
#include "core/error.hpp"
#include "imaging/raster_codecs.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int read_memory(GifFileType* gif, GifByteType* buf, int n) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t take = std::min(static_cast<std::size_t>(std::max(n, 0)), reader->bytes.size() - reader->pos);
  std::memcpy(buf, reader->bytes.data() + reader->pos, take);
  reader->pos += take;
  return static_cast<int>(take);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

// Reads records up to the next image descriptor, noting the transparent index of a graphic
// control block on the way. False at the end of the stream; an error code on failure.
struct RecordScan {
  bool image = false;
  int error = 0;
};

RecordScan next_image(GifFileType* gif, int* transparent) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return {false, gif->Error};
    if (type == IMAGE_DESC_RECORD_TYPE) return {true, 0};
    if (type == TERMINATE_RECORD_TYPE) return {false, 0};
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return {false, gif->Error};
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && transparent != nullptr) {
      GraphicsControlBlock gcb{};
      if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) *transparent = gcb.TransparentColor;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return {false, gif->Error};
    }
  }
}

// The palette and transparent index of the first frame.
struct FrameColours {
  const ColorMapObject* map = nullptr;
  int transparent = NO_TRANSPARENT_COLOR;

  // Paints one row of the frame over RGBA pixels that start transparent: the frame replaces
  // what it covers, transparent pixels included.
  void paint(const GifPixelType* src, std::uint64_t n, std::uint8_t* dst) const {
    for (std::uint64_t x = 0; x < n; ++x) {
      const int index = src[x];
      if (index == transparent) continue;
      std::uint8_t* d = dst + 4 * x;
      d[3] = 255;
      // An index past the palette (or an image without one) is opaque black, as giflib's
      // own slurp leaves it.
      if (map == nullptr || index >= map->ColorCount) continue;
      const GifColorType c = map->Colors[index];
      d[0] = c.Red;
      d[1] = c.Green;
      d[2] = c.Blue;
    }
  }
};

// The first frame over a transparent screen-sized canvas.
Result<RasterImage> read_frame_whole(GifFileType* gif, std::uint64_t screen_w, std::uint64_t screen_h,
                                     std::uint64_t left, std::uint64_t top, const FrameColours& colours) {
  const GifImageDesc desc = gif->Image;
  const auto frame_w = static_cast<std::uint64_t>(std::max(desc.Width, 0));
  const auto frame_h = static_cast<std::uint64_t>(std::max(desc.Height, 0));

  // Rows arrive in file order; an interlaced image stores them in four passes.
  std::vector<GifPixelType> indices(frame_w * frame_h);
  const auto fw = static_cast<int>(frame_w);
  const auto fh = static_cast<std::size_t>(frame_h);
  auto read_row = [&](std::size_t row) { return DGifGetLine(gif, indices.data() + row * frame_w, fw) != GIF_ERROR; };
  bool read_ok = true;
  if (desc.Interlace) {
    static constexpr std::size_t kStart[] = {0, 4, 2, 1};
    static constexpr std::size_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && read_ok; ++pass) {
      for (std::size_t row = kStart[pass]; row < fh && read_ok; row += kStep[pass]) read_ok = read_row(row);
    }
  } else {
    for (std::size_t row = 0; row < fh && read_ok; ++row) read_ok = read_row(row);
  }
  if (!read_ok) return ConvertError::invalid("GIF frame error: " + gif_fault_text(gif->Error));

  // The canvas starts transparent; the frame replaces what it covers, transparent pixels
  // included, so everything it leaves out or marks transparent stays transparent.
  RasterImage out;
  out.width = screen_w;
  out.height = screen_h;
  out.channels = 4;
  out.pixels.assign(screen_w * screen_h * 4, 0);
  for (std::uint64_t y = 0; y < frame_h; ++y) {
    colours.paint(indices.data() + y * frame_w, frame_w, out.pixels.data() + ((top + y) * screen_w + left) * 4);
  }
  return out;
}

// The first frame over the canvas of a screen over the pixel budget, averaged into the
// reduced picture row by row: one row of the frame's indices and its colours are held. The
// canvas around the frame is transparent, so the work is that of the frame, not of the
// screen it declares. An interlaced frame gives its rows in four passes; the last pass
// (every other row) is the one averaged, the others are read past.
Result<RasterImage> read_frame_reduced(GifFileType* gif, std::uint64_t screen_w, std::uint64_t screen_h,
                                       std::uint64_t left, std::uint64_t top, const FrameColours& colours,
                                       std::uint64_t factor) {
  const GifImageDesc desc = gif->Image;
  const auto frame_w = static_cast<std::uint64_t>(std::max(desc.Width, 0));
  const auto frame_h = static_cast<std::uint64_t>(std::max(desc.Height, 0));
  RasterRowReducer reducer(screen_w, screen_h, 4, factor);
  std::vector<GifPixelType> line(frame_w);
  std::vector<std::uint8_t> painted(frame_w * 4, 0);
  const auto fw = static_cast<int>(frame_w);
  reducer.add_zero_rows(0, top);
  const bool interlaced = desc.Interlace && frame_h > 1;
  if (interlaced) {
    static constexpr std::uint64_t kStart[] = {0, 4, 2};
    static constexpr std::uint64_t kStep[] = {8, 8, 4};
    for (int pass = 0; pass < 3; ++pass) {
      for (std::uint64_t row = kStart[pass]; row < frame_h; row += kStep[pass]) {
        if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR)
          return ConvertError::invalid("GIF frame error: " + gif_fault_text(gif->Error));
      }
    }
  }
  for (std::uint64_t row = interlaced ? 1 : 0; row < frame_h; row += interlaced ? 2 : 1) {
    if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR)
      return ConvertError::invalid("GIF frame error: " + gif_fault_text(gif->Error));
    std::fill(painted.begin(), painted.end(), 0);
    colours.paint(line.data(), frame_w, painted.data());
    reducer.add_row_span_at(top + row, left, frame_w, painted.data());
  }
  reducer.add_zero_rows(top + frame_h, screen_h);
  return reducer.finish();
}

}  // namespace

Result<DecodedRaster> decode_gif_first_frame(std::span<const std::uint8_t> bytes) {
  MemoryReader reader{bytes, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&reader, read_memory, &err));
  if (!gif) return ConvertError::invalid("GIF decoder error: " + gif_fault_text(err));
  const auto screen_w = static_cast<std::uint64_t>(std::max(gif->SWidth, 0));
  const auto screen_h = static_cast<std::uint64_t>(std::max(gif->SHeight, 0));
  LQ_ASSIGN_OR_RETURN(const std::uint64_t factor, checked_raster_reduction(screen_w, screen_h));

  int transparent = NO_TRANSPARENT_COLOR;
  const RecordScan first = next_image(gif.get(), &transparent);
  if (first.error != 0) return ConvertError::invalid("GIF frame error: " + gif_fault_text(first.error));
  if (!first.image) return ConvertError::invalid("GIF contains no image frames");
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
    return ConvertError::invalid("GIF frame error: " + gif_fault_text(gif->Error));
  const GifImageDesc desc = gif->Image;
  const auto frame_w = static_cast<std::uint64_t>(std::max(desc.Width, 0));
  const auto frame_h = static_cast<std::uint64_t>(std::max(desc.Height, 0));
  LQ_TRY(checked_raster_reduction(frame_w, frame_h));
  const auto left = static_cast<std::uint64_t>(std::max(desc.Left, 0));
  const auto top = static_cast<std::uint64_t>(std::max(desc.Top, 0));
  if (left + frame_w > screen_w || top + frame_h > screen_h) {
    return ConvertError::invalid("GIF frame extends beyond its logical screen");
  }
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  const FrameColours colours{map, transparent};

  DecodedRaster out;
  if (factor > 1) {
    LQ_ASSIGN_OR_RETURN(out.raster, read_frame_reduced(gif.get(), screen_w, screen_h, left, top, colours, factor));
    out.warnings.push_back(raster_reduced_notice("GIF", screen_w, screen_h, out.raster.width, out.raster.height));
  } else {
    LQ_ASSIGN_OR_RETURN(out.raster, read_frame_whole(gif.get(), screen_w, screen_h, left, top, colours));
  }
  const RecordScan next = next_image(gif.get(), nullptr);
  if (next.error != 0) return ConvertError::invalid("GIF next-frame metadata error: " + gif_fault_text(next.error));
  if (next.image && DGifGetImageDesc(gif.get()) == GIF_ERROR) {
    return ConvertError::invalid("GIF next-frame metadata error: " + gif_fault_text(gif->Error));
  }
  if (next.image) out.warnings.emplace_back("animated GIF was reduced to its first frame");
  if (left != 0 || top != 0 || frame_w != screen_w || frame_h != screen_h) {
    out.warnings.emplace_back("partial first GIF frame was composited over a transparent canvas");
  }
  compact_raster_channels(out.raster);
  return out;
}

}  // namespace lq::raster
