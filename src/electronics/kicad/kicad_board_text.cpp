/*
 * Reads the texts of boards and footprints, fills in their ${NAME} variables and adds them to the
 * scene. The board's variables must be in scene.variables before read_board_text runs, as it looks
 * names up there after the footprint's own fields. Hidden footprint texts, blank texts and texts
 * without a position are skipped and the read goes on, while a missing layer or an exceeded board
 * total is an error. Texts that pass widen the extent by an estimated box.
 */
#include <cmath>
#include <string>

#include "base/text_utf8.hpp"
#include "electronics/kicad/kicad_board.hpp"

namespace lq {

namespace {

// Hidden by an atom "hide" or (hide yes) on the text itself or inside its effects.
bool board_text_hidden(const SexprTree& tree, SexprIndex node) {
  return sexpr_has_hide(tree, node) || sexpr_has_hide(tree, sexpr_find_child(tree, node, "effects"));
}

// Counts UTF-8 characters, not bytes, by passing over continuation bytes of the form 10xxxxxx: "é"
// is two bytes but counts once. Counting stops at the cap, so long texts are not walked to their
// end.
std::size_t scalar_count(std::string_view text, std::size_t cap) {
  std::size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++n >= cap) return cap;
  }
  return n;
}

// The first entry of a name wins when it is defined twice. A null list, as for text outside a
// footprint, defines nothing.
const std::string* find_variable(const TextVariables* vars, std::string_view name) {
  if (vars == nullptr) return nullptr;
  for (const auto& [k, v] : *vars) {
    if (k == name) return &v;
  }
  return nullptr;
}

}  // namespace

std::string substitute_text_variables(std::string_view text, const TextVariables* footprint, const TextVariables& board,
                                      std::size_t cap) {
  if (text.find("${") == std::string_view::npos) return std::string(text);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("${", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    // An opening without a closing brace ends the scan; the rest of the text, opening included, is
    // appended after the loop.
    if (close == std::string_view::npos) break;
    out.append(text, at, open - at);
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const std::string* value = find_variable(footprint, name);
    // The board is asked only when the footprint has no such name, so a footprint field hides a
    // board variable. With a field REF of "R1", "${REF}-A" becomes "R1-A".
    if (value == nullptr) value = find_variable(&board, name);
    if (value != nullptr) {
      out += *value;
    } else {
      out.append(text, open, close + 1 - open);
    }
    // The scan goes on in the source text, so an inserted value is not searched for further
    // variables. A value that mentions its own name therefore cannot cause an endless loop.
    at = close + 1;
    // Checked in every round, so many references to a long value cannot build a far larger string
    // before the final test.
    if (out.size() > cap) return std::string(text);
  }
  out.append(text, at, std::string_view::npos);
  return out.size() > cap ? std::string(text) : out;
}

TextVariables read_board_variables(const SexprTree& tree, SexprIndex board) {
  TextVariables vars;
  for_each_sexpr_arg(tree, board, [&](SexprIndex child) {
    const std::optional<SexprText> head = sexpr_head_text(tree, child);
    // Once 256 variables are held, the board's further entries are ignored.
    if (!head || vars.size() >= 256) return;
    if (*head == "property") {
      const std::optional<SexprText> name = sexpr_arg_text(tree, child, 0);
      const std::optional<SexprText> value = sexpr_arg_text(tree, child, 1);
      if (name && value) vars.emplace_back(std::string(name->view()), std::string(value->view()));
    } else if (*head == "title_block") {
      for_each_sexpr_arg(tree, child, [&](SexprIndex field) {
        const std::optional<SexprText> key = sexpr_head_text(tree, field);
        if (!key) return;
        const std::string_view k = key->view();
        if (k == "comment") {
          const std::optional<double> n = sexpr_arg_number(tree, field, 0);
          const std::optional<SexprText> value = sexpr_arg_text(tree, field, 1);
          // The range test comes before the cast and also rejects NaN. (comment 2 "Draft") becomes
          // COMMENT2 with the value Draft.
          if (n && *n >= 1 && *n <= 9 && value) {
            vars.emplace_back("COMMENT" + std::to_string(static_cast<int>(*n)), std::string(value->view()));
          }
          return;
        }
        const std::optional<SexprText> value = sexpr_arg_text(tree, field, 0);
        if (!value) return;
        const char* name = k == "title"     ? "TITLE"
                           : k == "date"    ? "ISSUE_DATE"
                           : k == "rev"     ? "REVISION"
                           : k == "company" ? "COMPANY"
                                            : nullptr;
        if (name != nullptr) vars.emplace_back(name, std::string(value->view()));
      });
    }
  });
  return vars;
}

Status read_board_text(const SexprTree& tree, SexprIndex node, BoardScene& scene,
                       const std::optional<FootprintPlacement>& placement) {
  const std::optional<SexprText> head = sexpr_head_text(tree, node);
  if (!head) return ok_status();
  std::size_t text_arg = 0;
  if (*head == "gr_text") {
    text_arg = 0;
  } else if (*head == "fp_text") {
    if (board_text_hidden(tree, node)) return ok_status();
    // The first argument of fp_text is its kind, such as reference or user; the string to show is
    // the second.
    text_arg = 1;
  } else if (*head == "property") {
    if (board_text_hidden(tree, node)) return ok_status();
    const std::optional<SexprText> name = sexpr_arg_text(tree, node, 0);
    // Of a footprint's properties just these two are drawn.
    if (!name || !(*name == "Reference" || *name == "Value")) return ok_status();
    text_arg = 1;
  } else {
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(std::string layer, board_item_layer(tree, node));
  const std::optional<SexprText> text = sexpr_arg_text(tree, node, text_arg);
  if (!text) return ok_status();
  const SexprIndex at = sexpr_find_child(tree, node, "at");
  const std::optional<double> ax = sexpr_arg_number(tree, at, 0), ay = sexpr_arg_number(tree, at, 1);
  if (!ax || !ay) {
    add_board_notice(scene, "KiCad text without a valid position was omitted");
    return ok_status();
  }
  const std::optional<double> own_angle = sexpr_arg_number(tree, at, 2);
  // The notice appears when either the text's own angle or the footprint's is not zero, without
  // adding the two up, so angles that cancel out are reported as well.
  if ((own_angle && std::fabs(*own_angle) > 1e-8) || (placement && std::fabs(placement->angle) > 1e-8)) {
    add_board_notice(scene, "KiCad rotated text is shown horizontally in the preview");
  }
  // A footprint's rotation still moves the text to its proper place, although the letters stay
  // horizontal.
  const KicadPoint position = placement ? place_footprint_point(*placement, *ax, *ay) : KicadPoint{*ax, *ay};
  const SexprIndex size_node =
      sexpr_find_child(tree, sexpr_find_child(tree, sexpr_find_child(tree, node, "effects"), "font"), "size");
  const std::optional<double> sa = sexpr_arg_number(tree, size_node, 0), sb = sexpr_arg_number(tree, size_node, 1);
  // Both numbers must be present for the written size to count, and the second is used: (size 1
  // 1.5) gives 1.5. Otherwise 1.2 applies.
  double size = sa && sb ? *sb : 1.2;
  const std::string substituted = substitute_text_variables(text->view(), placement ? placement->variables : nullptr,
                                                            scene.variables, kSexprMaxAtomBytes);
  const std::string_view value = substituted;
  // Tested after substitution, so a text made up of a variable with an empty value is skipped too.
  if (trim_unicode_white_space(value).empty()) return ok_status();
  // Substitution falls back to the written text when its result is too long, so what is caught
  // here is a text that was too long as written.
  if (value.size() > kSexprMaxAtomBytes) {
    add_board_notice(scene, "KiCad PCB text item exceeded the per-item limit and was omitted");
    return ok_status();
  }
  if (scene.items.size() + scene.texts.size() >= kBoardMaxItems) {
    return ConvertError::limit("KiCad PCB geometry exceeds " + std::to_string(kBoardMaxItems) + " rendered items");
  }
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || std::fabs(position.x) > 1000000 ||
      std::fabs(position.y) > 1000000) {
    return ConvertError::limit("KiCad text coordinate exceeds ±1000000 mm");
  }
  // Counts the bytes after substitution, so a long variable used in many texts is charged each
  // time.
  scene.text_bytes += value.size();
  if (scene.text_bytes > kBoardMaxTextBytes) {
    return ConvertError::limit("KiCad PCB text exceeds " + std::to_string(kBoardMaxTextBytes) + " bytes");
  }
  if (!std::isfinite(size) || size < 0 || size > 1000000) size = 1.2;
  // Keeps tiny texts visible and huge ones from swamping the extent: 0.1 becomes 0.25 and 500
  // becomes 100.
  size = std::clamp(size, 0.25, 100.0);
  // About 0.6 em a character, the average advance of the sans-serif face the page uses.
  const double half = static_cast<double>(scalar_count(value, 256)) * size * 0.6 / 2;
  // The text is centred on its position, so the box reaches half the estimated width to either
  // side: ten characters at size 1.2 give 10 * 1.2 * 0.6 / 2 = 3.6. Counting at most 256
  // characters limits how far a long text can stretch the page.
  scene.extend(position.x - half, position.y - size, position.x + half, position.y + size);
  scene.texts.push_back({std::string(value), std::move(layer), position.x, position.y, size});
  return ok_status();
}

}  // namespace lq
