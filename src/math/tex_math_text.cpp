// Text boxes in formulas (\text, \mbox, \hbox, \textbf, ...): their argument is text, not
// math. Words are set upright in the box's face; the old font switches and the text face
// commands change the face of what follows them in their group; sizes and other commands
// show nothing of their name; formulas between dollars are math again. One pass, with an
// explicit stack of the open groups' faces.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "math/internal.hpp"

namespace lq::math_internal {
namespace {

struct NamedFace {
  std::string_view name;
  MathFont font;
};

// Switches: the face from here to the end of the group.
constexpr std::array<NamedFace, 19> kFaceSwitches{{{"rm", MathFont::Roman},
                                                   {"rmfamily", MathFont::Roman},
                                                   {"normalfont", MathFont::Roman},
                                                   {"upshape", MathFont::Roman},
                                                   {"mdseries", MathFont::Roman},
                                                   {"bf", MathFont::Bold},
                                                   {"bfseries", MathFont::Bold},
                                                   {"it", MathFont::Italic},
                                                   {"itshape", MathFont::Italic},
                                                   {"sl", MathFont::Italic},
                                                   {"slshape", MathFont::Italic},
                                                   {"em", MathFont::Italic},
                                                   {"sf", MathFont::Sans},
                                                   {"sffamily", MathFont::Sans},
                                                   {"tt", MathFont::Mono},
                                                   {"ttfamily", MathFont::Mono},
                                                   {"sc", MathFont::Roman},
                                                   {"scshape", MathFont::Roman},
                                                   {"boldmath", MathFont::Bold}}};

// Commands that set their argument in a face of their own.
constexpr std::array<NamedFace, 13> kFaceCommands{{{"text", MathFont::Roman},
                                                   {"mbox", MathFont::Roman},
                                                   {"hbox", MathFont::Roman},
                                                   {"textrm", MathFont::Roman},
                                                   {"textup", MathFont::Roman},
                                                   {"textnormal", MathFont::Roman},
                                                   {"textmd", MathFont::Roman},
                                                   {"textbf", MathFont::Bold},
                                                   {"textit", MathFont::Italic},
                                                   {"textsl", MathFont::Italic},
                                                   {"emph", MathFont::Italic},
                                                   {"textsf", MathFont::Sans},
                                                   {"texttt", MathFont::Mono}}};

std::optional<MathFont> find_face(std::span<const NamedFace> faces, std::string_view name) {
  const auto found = std::find_if(faces.begin(), faces.end(), [&](const NamedFace& f) { return f.name == name; });
  if (found == faces.end()) return std::nullopt;
  return found->font;
}

class TextBoxReader {
 public:
  TextBoxReader(std::string_view text, std::uint64_t depth, MathFont face, std::vector<MathNode>& items)
      : text_(text), depth_(depth), items_(items), faces_{face} {}

  Status read() {
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '$') {
        LQ_TRY(read_formula());
      } else if (c == '{') {
        flush();
        faces_.push_back(next_group_face_.value_or(faces_.back()));
        next_group_face_.reset();
        ++i_;
      } else if (c == '}') {
        flush();
        if (faces_.size() > 1) faces_.pop_back();
        ++i_;
      } else if (c == '~') {
        run_.push_back(' ');
        ++i_;
      } else if (c == '\\') {
        read_command();
      } else {
        run_.push_back(c);
        ++i_;
      }
    }
    flush();
    return {};
  }

 private:
  // The text so far as one text in the current face.
  void flush() {
    if (run_.empty()) return;
    items_.push_back(MathNode::make_text(std::move(run_), faces_.back()));
    run_.clear();
  }

  // A formula between dollars; a dollar that does not close is text.
  Status read_formula() {
    const std::size_t close = text_.find('$', i_ + 1);
    if (close == std::string_view::npos) {
      run_.push_back('$');
      ++i_;
      return {};
    }
    flush();
    LQ_ASSIGN_OR_RETURN(MathNode formula, parse_tex_math(text_.substr(i_ + 1, close - i_ - 1), depth_ + 1));
    items_.push_back(std::move(formula));
    i_ = close + 1;
    return {};
  }

  void read_command() {
    std::size_t end = i_ + 1;
    while (end < text_.size() && is_ascii_letter(text_[end])) ++end;
    if (end == i_ + 1) {
      read_control_symbol();
      return;
    }
    const std::string_view name = text_.substr(i_ + 1, end - i_ - 1);
    // The spaces after a command's name end it; they are no text.
    while (end < text_.size() && is_ascii_white_space(text_[end])) ++end;
    i_ = end;
    if (const std::optional<MathFont> face = find_face(kFaceSwitches, name)) {
      flush();
      faces_.back() = *face;
    } else if (const std::optional<MathFont> command = find_face(kFaceCommands, name)) {
      if (i_ < text_.size() && text_[i_] == '{') next_group_face_ = *command;
    } else if (const std::optional<std::string_view> symbol = math_symbol_text(name)) {
      run_.append(*symbol);
    }
  }

  // A backslash and a character that is no letter: a space, nothing (hyphenation points,
  // accents before their letter) or the character itself (\%, \$, \&, \{, ...).
  void read_control_symbol() {
    if (i_ + 1 >= text_.size()) {
      ++i_;
      return;
    }
    const char c = text_[i_ + 1];
    i_ += 2;
    if (c == ' ' || c == ',' || c == ';' || c == ':' || c == '\\') {
      run_.push_back(' ');
    } else if (std::string_view("-/!@'\"`^~=.").find(c) == std::string_view::npos) {
      run_.push_back(c);
    }
  }

  std::string_view text_;
  std::uint64_t depth_;
  std::vector<MathNode>& items_;
  std::vector<MathFont> faces_;  // the face of each open group, the innermost last
  std::optional<MathFont> next_group_face_;
  std::string run_;
  std::size_t i_ = 0;
};

}  // namespace

Status parse_math_text_box(std::string_view text, std::uint64_t depth, MathFont face, std::vector<MathNode>& items) {
  return TextBoxReader(text, depth, face, items).read();
}

}  // namespace lq::math_internal
