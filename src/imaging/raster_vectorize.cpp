// Tracing a luminance raster into filled rectangles: the dark runs of each row either
// extend a rectangle of exactly the same columns from the row above or open a new one.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"
#include "imaging/raster_luma.hpp"

namespace lq {
namespace {

// Turns rows of 8-bit luminance into a page that holds one black filled path. vectorize_luma scans
// from the top down and keeps in `active` the rectangles that reach the row just above; a run with
// the same columns makes its rectangle one row taller, and a rectangle without such a run is
// handed to PathBuilder. PathBuilder appends it to the path text and counts it against this limit.
// Whatever is still active after the last row is closed before the text is taken, so each dark
// pixel lies in exactly one rectangle.
constexpr std::uint64_t kMaxPathSpans = 500000;

// A longest stretch of dark pixels in one row, covering the columns x to x + length - 1.
struct Run {
  std::uint64_t x = 0;
  std::uint64_t length = 0;
};

struct RunRect {
  std::uint64_t x = 0;
  std::uint64_t length = 0;
  std::uint64_t top = 0;
  std::uint64_t height = 0;
};

// The longest 64-bit value has 20 digits, so the 24-byte buffer always suffices and the error code
// of to_chars needs no check.
void append_number(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

class PathBuilder {
 public:
  // The limit is tested before anything is appended: rectangle 500000 is written and the next one
  // fails the conversion. A rectangle at x 2, top 5, 3 wide and 4 high becomes "M 2,5 h 3 v 4 h -3
  // Z ".
  Status close(const RunRect& r) {
    if (++spans_ > kMaxPathSpans) {
      return ConvertError::limit("raster vectorization exceeds " + std::to_string(kMaxPathSpans) + " path spans");
    }
    d_ += "M ";
    append_number(d_, r.x);
    d_ += ',';
    append_number(d_, r.top);
    d_ += " h ";
    append_number(d_, r.length);
    d_ += " v ";
    append_number(d_, r.height);
    d_ += " h -";
    append_number(d_, r.length);
    d_ += " Z ";
    return ok_status();
  }
  // Moves the text out, so it belongs after the last close.
  std::string take() { return std::move(d_); }

 private:
  std::string d_;
  std::uint64_t spans_ = 0;
};

}  // namespace

Result<Page> vectorize_luma(std::uint64_t width, std::uint64_t height, std::span<const std::uint8_t> pixels,
                            std::uint8_t threshold) {
  LQ_ASSIGN_OR_RETURN(const std::uint64_t count, check_raster_dimensions(width, height));
  // A longer buffer is accepted and its tail ignored; a shorter one would let the row scan below
  // read past the end.
  if (pixels.size() < count) {
    return ConvertError::invalid("raster pixel buffer has " + std::to_string(pixels.size()) +
                                 " bytes; expected at least " + std::to_string(count));
  }
  PathBuilder path;
  std::vector<Run> runs;
  std::vector<char> used;
  std::vector<RunRect> active, next;
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + y * width;
    runs.clear();
    for (std::uint64_t x = 0; x < width;) {
      // Dark means strictly below the threshold, so a threshold of 0 finds no runs. With threshold
      // 128, the row 0 0 255 0 0 0 gives the runs {0, 2} and {3, 3}.
      if (row[x] >= threshold) {
        ++x;
        continue;
      }
      const std::uint64_t start = x;
      while (x < width && row[x] < threshold) ++x;
      runs.push_back({start, x - start});
    }
    used.assign(runs.size(), 0);
    next.clear();
    // Runs are sorted by x and never overlap, so x alone finds the only candidate.
    for (const RunRect& rect : active) {
      const auto it =
          std::lower_bound(runs.begin(), runs.end(), rect.x, [](const Run& r, std::uint64_t x) { return r.x < x; });
      const auto index = static_cast<std::size_t>(it - runs.begin());
      // Start and length must both match. A rectangle at x 0 of length 2 grows over the run {0,
      // 2}, but over {0, 3} it is closed and the loop below opens a new one.
      if (it != runs.end() && it->x == rect.x && it->length == rect.length && used[index] == 0) {
        used[index] = 1;
        next.push_back({rect.x, rect.length, rect.top, rect.height + 1});
      } else {
        LQ_TRY(path.close(rect));
      }
    }
    // Runs that continued nothing start a rectangle of height 1 here, so `next` ends with one
    // rectangle for each run of the row.
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (used[i] == 0) next.push_back({runs[i].x, runs[i].length, y, 1});
    }
    active.swap(next);
  }
  // Rectangles that touch the bottom edge have no later row to close them.
  for (const RunRect& rect : active) LQ_TRY(path.close(rect));

  Page page = new_page(1, "vectorized", static_cast<double>(width), static_cast<double>(height));
  PathNode node;
  node.id = "vectorized_path";
  node.d = path.take();
  node.fill_rule = "evenodd";
  node.fill = solid_paint("#000000", 1);
  node.stroke = no_stroke();
  page.nodes.emplace_back(std::move(node));
  return page;
}

}  // namespace lq
