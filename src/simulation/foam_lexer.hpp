// The reading machinery of OpenFOAM polyMesh files: a tokenizer over one file's text with a
// token budget shared by the files of a case, typed token readers, the dictionary statement
// skipper, the FoamFile header check and the four counted list readers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

struct FoamToken {
  bool punct = false;
  char c = 0;             // the punctuation character
  std::string_view word;  // the word's text (between the quotes for a quoted word)
};

class FoamLexer {
 public:
  FoamLexer(std::string_view text, std::uint64_t& token_counter) : text_(text), counter_(token_counter) {}

  Result<std::optional<FoamToken>> next_foam_token();
  bool peek_is_semicolon();
  Status expect_foam_punct(char c, std::string_view label);
  Result<std::string_view> expect_foam_word(std::string_view label);
  Result<std::uint64_t> read_foam_label(std::string_view label);
  Result<double> read_foam_real(std::string_view label);
  Status skip_foam_statement();
  // Fails unless only white space and comments are left.
  Status expect_foam_end();

  std::size_t pos = 0;

 private:
  Result<FoamToken> next_required(std::string_view label);

  std::string_view text_;
  std::uint64_t& counter_;
};

struct FoamFace {
  std::vector<std::uint64_t> points;
};

struct FoamPatch {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
  bool empty = false;  // of type empty: the front and back of a two-dimensional case
};

// Checks the header of a polyMesh file and returns a lexer standing after it.
Result<FoamLexer> read_foamfile_header(std::string_view text, std::string_view expected_class,
                                       std::uint64_t& token_counter);

Result<std::vector<std::array<double, 3>>> read_foam_points(FoamLexer& lexer);
struct FoamFaces {
  std::vector<FoamFace> faces;
  std::uint64_t total = 0;
};
Result<FoamFaces> read_foam_faces(FoamLexer& lexer);
Result<std::vector<std::uint64_t>> read_foam_labels(FoamLexer& lexer, std::string_view list_name);
// The neighbour list: labels of the internal faces. Older files hold one entry per face with
// -1 for every boundary face after the internal ones; that trailing run ends the list.
Result<std::vector<std::uint64_t>> read_foam_neighbours(FoamLexer& lexer);
Result<std::vector<FoamPatch>> read_foam_boundary(FoamLexer& lexer);

}  // namespace lq
