// The reading order of text pieces: lines from the top down, pieces from the left, columns
// one after the other when drawn so, rows kept when drawn row by row.
#include "core/reading_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lq {
namespace {

ReadingPiece at(double x, double y, double length, double size = 10) {
  ReadingPiece piece;
  piece.transform = {1, 0, 0, 1, x, y};
  piece.end = length;
  piece.size = size;
  return piece;
}

std::vector<std::uint32_t> order_of(const std::vector<ReadingPiece>& pieces) { return reading_order(pieces); }

TEST(ReadingOrder, LinesFromTheTopAndPiecesFromTheLeftWithScriptsInTheirLine) {
  // Drawn: the footer, the second line's end, a superscript, the first line, the second
  // line's start, a margin note.
  const std::vector<ReadingPiece> pieces = {at(100, 700, 80),  at(200, 114, 80), at(181, 110, 8, 6),
                                            at(100, 100, 200), at(100, 114, 80), at(10, 100, 40)};
  EXPECT_EQ(order_of(pieces), (std::vector<std::uint32_t>{5, 3, 4, 2, 1, 0}));
}

std::vector<ReadingPiece> two_columns(bool column_by_column) {
  std::vector<ReadingPiece> pieces;
  for (int side = 0; side < 2; ++side) {
    for (int line = 0; line < 8; ++line) pieces.push_back(at(50 + 250 * side, 100 + 14 * line, 180));
  }
  if (column_by_column) return pieces;
  std::vector<ReadingPiece> rows;
  for (int line = 0; line < 8; ++line) {
    rows.push_back(pieces[static_cast<std::size_t>(line)]);
    rows.push_back(pieces[static_cast<std::size_t>(8 + line)]);
  }
  return rows;
}

TEST(ReadingOrder, ColumnsDrawnOneAfterTheOtherAreReadSoAndRowsDrawnAcrossStayRows) {
  std::vector<std::uint32_t> in_order(16);
  for (std::uint32_t i = 0; i < 16; ++i) in_order[i] = i;
  // Column by column: the drawing order, which reads each column whole.
  EXPECT_EQ(order_of(two_columns(true)), in_order);
  // Row by row (a table): the rows, which is again the drawing order.
  EXPECT_EQ(order_of(two_columns(false)), in_order);
  // Too few lines for columns: lines across.
  std::vector<ReadingPiece> short_band = two_columns(true);
  short_band.erase(short_band.begin() + 11, short_band.end());
  short_band.erase(short_band.begin() + 3, short_band.begin() + 8);
  EXPECT_EQ(order_of(short_band), (std::vector<std::uint32_t>{0, 3, 1, 4, 2, 5}));
}

TEST(ReadingOrder, ThreeColumnsAreReadOneAfterTheOtherWhateverGutterIsWidest) {
  // A newsletter's three columns, drawn column after column; the gutters differ, so the
  // widest parts the first column from the other two, which are then parted again.
  std::vector<ReadingPiece> pieces;
  for (const double x : {50.0, 230.0, 400.0}) {
    for (int line = 0; line < 8; ++line) pieces.push_back(at(x, 100 + 14 * line, 150));
  }
  std::vector<std::uint32_t> in_order(pieces.size());
  for (std::uint32_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  EXPECT_EQ(order_of(pieces), in_order);
}

TEST(ReadingOrder, TurnedAndBrokenPiecesFollowWholeInDrawingOrder) {
  ReadingPiece label = at(20, 300, 60);
  label.transform = {0, -1, 1, 0, 20, 300};  // set upright, reading up the page
  ReadingPiece broken = at(0, 0, 10);
  broken.transform[4] = std::numeric_limits<double>::quiet_NaN();
  const std::vector<ReadingPiece> pieces = {broken, at(100, 200, 50), label, at(100, 100, 50)};
  EXPECT_EQ(order_of(pieces), (std::vector<std::uint32_t>{3, 1, 0, 2}));
}

TEST(ReadingOrder, APageTurnedAQuarterReadsInItsOwnDirection) {
  // Lines set down the page (baseline along +y), the first line rightmost.
  std::vector<ReadingPiece> pieces;
  for (int line = 0; line < 3; ++line) {
    ReadingPiece piece = at(0, 0, 100);
    piece.transform = {0, 1, -1, 0, 300.0 - 14 * (2 - line), 50};
    pieces.push_back(piece);
  }
  EXPECT_EQ(order_of(pieces), (std::vector<std::uint32_t>{2, 1, 0}));
}

}  // namespace
}  // namespace lq
