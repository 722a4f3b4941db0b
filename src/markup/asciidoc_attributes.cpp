// The AsciiDoc line pass before the block grammar: attribute entries set and unset
// attributes and draw nothing, "{name}" references outside verbatim blocks take the
// attribute's value, the conditional directives ifdef, ifndef and ifeval keep or drop the
// lines they enclose (the directive lines themselves never print), and the document header
// (title, author line, revision line) keeps its lines apart as asciidoctor shows them.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "markup/asciidoc.hpp"

namespace lq {
namespace {

constexpr std::size_t kMaxConditionalDepth = 1000;
// The text the pass may make: a chain of attributes that each double the one before grows
// exponentially, so past this size references are kept as written.
constexpr std::size_t kMaxExpandedBytes = 16 * 1024 * 1024;
constexpr std::string_view kUndefinedNotice = "AsciiDoc attribute reference is undefined and was kept as written";
constexpr std::string_view kExpansionNotice =
    "AsciiDoc attribute references exceeded the expansion limit and were kept as written";
constexpr std::string_view kIfevalNotice = "AsciiDoc ifeval condition was not understood; its lines were kept";

struct BuiltIn {
  std::string_view name;
  std::string_view value;
};
// The character replacement attributes every document has.
constexpr std::array<BuiltIn, 27> kBuiltIns = {{
    {"amp", "&"},
    {"apos", "'"},
    {"asterisk", "*"},
    {"backslash", "\\"},
    {"backtick", "`"},
    {"blank", ""},
    {"brvbar", "\xC2\xA6"},
    {"caret", "^"},
    {"cpp", "C++"},
    {"deg", "\xC2\xB0"},
    {"empty", ""},
    {"endsb", "]"},
    {"gt", ">"},
    {"ldquo", "\xE2\x80\x9C"},
    {"lsquo", "\xE2\x80\x98"},
    {"lt", "<"},
    {"nbsp", "\xC2\xA0"},
    {"plus", "+"},
    {"quot", "\""},
    {"rdquo", "\xE2\x80\x9D"},
    {"rsquo", "\xE2\x80\x99"},
    {"sp", " "},
    {"startsb", "["},
    {"tilde", "~"},
    {"two-colons", "::"},
    {"two-semicolons", ";;"},
    {"vbar", "|"},
}};

bool is_name_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

struct Entry {
  std::string name;
  std::string_view value;
  bool unset = false;
};

// ":name: value", ":name:", ":!name:" or ":name!:".
std::optional<Entry> attribute_entry(std::string_view t) {
  if (t.size() < 3 || t[0] != ':') return std::nullopt;
  Entry entry;
  std::size_t i = 1;
  if (t[i] == '!') {
    entry.unset = true;
    ++i;
  }
  const std::size_t start = i;
  while (i < t.size() && is_name_char(t[i])) ++i;
  if (i == start) return std::nullopt;
  entry.name = ascii_lower(t.substr(start, i - start));
  if (i < t.size() && t[i] == '!') {
    entry.unset = true;
    ++i;
  }
  if (i >= t.size() || t[i] != ':') return std::nullopt;
  if (i + 1 < t.size() && t[i + 1] != ' ' && t[i + 1] != '\t') return std::nullopt;
  entry.value = trim_unicode_white_space(t.substr(i + 1));
  return entry;
}

enum class Directive { None, Ifdef, Ifndef, Ifeval, Endif };

struct DirectiveLine {
  Directive kind = Directive::None;
  std::string_view target;   // the names between "::" and "["
  std::string_view content;  // between the brackets
};

DirectiveLine directive_of(std::string_view t) {
  DirectiveLine d;
  static constexpr std::pair<std::string_view, Directive> kKinds[] = {{"ifdef::", Directive::Ifdef},
                                                                      {"ifndef::", Directive::Ifndef},
                                                                      {"ifeval::", Directive::Ifeval},
                                                                      {"endif::", Directive::Endif}};
  for (const auto& [prefix, kind] : kKinds) {
    if (!t.starts_with(prefix) || !t.ends_with(']')) continue;
    const std::size_t open = t.find('[', prefix.size());
    if (open == std::string_view::npos) return d;
    d.kind = kind;
    d.target = t.substr(prefix.size(), open - prefix.size());
    d.content = t.substr(open + 1, t.size() - open - 2);
    return d;
  }
  return d;
}

class Preprocessor {
 public:
  explicit Preprocessor(std::size_t input_size) : budget_(std::max(kMaxExpandedBytes, input_size)) {}

  AsciiDocSource run(std::string_view text) {
    const std::vector<std::string_view> lines = collect_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) line(lines[i]);
    return std::move(out_);
  }

 private:
  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }

  void emit(std::string_view text) {
    out_.text.append(text);
    out_.text.push_back('\n');
  }

  bool active() const { return skipping_ == 0; }

  void line(std::string_view raw) {
    const std::string_view t = trim_unicode_white_space(raw);
    if (const DirectiveLine d = directive_of(t); d.kind != Directive::None) return directive(d);
    if (!active()) return;
    if (!verbatim_.empty()) {
      if (t.size() >= 4 && t.starts_with(verbatim_) && t.find_first_not_of(verbatim_[0]) == std::string_view::npos) {
        verbatim_.clear();
        emit(raw);
      } else if (verbatim_subs_) {
        emit(substitute(raw));
      } else {
        emit(raw);
      }
      return;
    }
    if (t.size() >= 4 && t.find_first_not_of(t[0]) == std::string_view::npos &&
        std::string_view("-./+").find(t[0]) != std::string_view::npos) {
      verbatim_ = std::string(t.substr(0, 4));
      // "[source,subs=attributes+]" before the block asks for references inside it too.
      verbatim_subs_ = t[0] != '/' && last_.starts_with('[') && last_.find("subs=") != std::string::npos &&
                       last_.find("attributes") != std::string::npos;
      emit(raw);
      header_ = Header::Done;
      return;
    }
    if (!t.empty()) last_ = std::string(t.substr(0, 256));
    content_line(t, raw);
  }

  // A line that is neither a directive nor inside a verbatim block.
  void content_line(std::string_view t, std::string_view raw) {
    if (t.starts_with("//")) {  // comment lines and blocks stay as written for the grammar to drop
      emit(raw);
      return;
    }
    if (std::optional<Entry> entry = attribute_entry(t)) {
      if (entry->unset) {
        attributes_.erase(entry->name);
      } else {
        attributes_[entry->name] = substitute(entry->value);
      }
      return;
    }
    header_line(t, raw);
  }

  // The header: a level-0 title first (comments and attribute entries may come before it),
  // then up to two lines, the author and the revision, each a paragraph of its own.
  void header_line(std::string_view t, std::string_view raw) {
    if (header_ == Header::Start && !t.empty()) {
      header_ = t.starts_with("= ") ? Header::InHeader : Header::Done;
      emit(substitute(raw));
      return;
    }
    if (header_ == Header::InHeader) {
      if (t.empty()) {
        header_ = Header::Done;
      } else {
        emit("");
        emit(substitute(raw));
        if (++header_lines_ == 2) header_ = Header::Done;
        return;
      }
    }
    emit(substitute(raw));
  }

  void directive(const DirectiveLine& d) {
    if (d.kind == Directive::Endif) {
      if (!stack_.empty()) {
        if (!stack_.back()) --skipping_;
        stack_.pop_back();
      }
      return;
    }
    if (!active()) {  // nested inside a dropped part: only its depth counts
      if (d.content.empty() || d.kind == Directive::Ifeval) push_condition(false);
      return;
    }
    bool keep = true;
    if (d.kind == Directive::Ifeval) {
      keep = evaluate(substitute(d.content));
    } else {
      keep = defined(d.target);
      if (d.kind == Directive::Ifndef) keep = !keep;
      if (!d.content.empty()) {  // the one-line form: its content is the line
        if (keep) content_line(trim_unicode_white_space(d.content), d.content);
        return;
      }
    }
    push_condition(keep);
  }

  void push_condition(bool keep) {
    if (stack_.size() >= kMaxConditionalDepth) return;
    stack_.push_back(keep);
    if (!keep) ++skipping_;
  }

  // "a,b": any of the names is set; "a+b": all are.
  bool defined(std::string_view target) const {
    const bool all = target.find('+') != std::string_view::npos;
    bool any = false, every = true;
    std::size_t start = 0;
    while (start <= target.size()) {
      const std::size_t end = target.find_first_of(all ? "+" : ",", start);
      const std::string name = ascii_lower(trim_unicode_white_space(target.substr(start, end - start)));
      const bool set = attributes_.contains(name);
      any = any || set;
      every = every && set;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return all ? every : any;
  }

  // "left op right" with op one of == != < <= > >=; numbers compare as numbers, other
  // values as text with their quotes removed. A condition not understood keeps the lines.
  bool evaluate(std::string_view expression) {
    static constexpr std::string_view kOps[] = {"==", "!=", "<=", ">=", "<", ">"};
    for (const std::string_view op : kOps) {
      const std::size_t at = expression.find(op);
      if (at == std::string_view::npos) continue;
      const auto operand = [](std::string_view v) {
        v = trim_unicode_white_space(v);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        return std::string(v);
      };
      const std::string left = operand(expression.substr(0, at)), right = operand(expression.substr(at + op.size()));
      const std::optional<double> a = parse_f64_text(left), b = parse_f64_text(right);
      const int order = a && b                    ? (*a < *b   ? -1
                                                     : *a > *b ? 1
                                                               : 0)
                        : left.compare(right) < 0 ? -1
                        : left == right           ? 0
                                                  : 1;
      if (op == "==") return order == 0;
      if (op == "!=") return order != 0;
      if (op == "<=") return order <= 0;
      if (op == ">=") return order >= 0;
      if (op == "<") return order < 0;
      return order > 0;
    }
    warn(kIfevalNotice);
    return true;
  }

  std::optional<std::string_view> value_of(const std::string& name) const {
    if (const auto found = attributes_.find(name); found != attributes_.end()) return found->second;
    for (const BuiltIn& b : kBuiltIns) {
      if (b.name == name) return b.value;
    }
    return std::nullopt;
  }

  // "{name}" replaced by the attribute's value; "\{name}" is the reference as written.
  std::string substitute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '{' && c != '\\') {
        out.push_back(c);
        continue;
      }
      const std::size_t open = c == '\\' ? i + 1 : i;
      if (open >= text.size() || text[open] != '{') {
        out.push_back(c);
        continue;
      }
      std::size_t end = open + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      if (end == open + 1 || end >= text.size() || text[end] != '}') {
        out.push_back(c);
        continue;
      }
      const std::string_view reference = text.substr(open, end + 1 - open);
      std::optional<std::string_view> value;
      if (c == '{') value = value_of(ascii_lower(text.substr(open + 1, end - open - 1)));
      if (value && used_ + value->size() > budget_) {
        warn(kExpansionNotice);
        value.reset();
      } else if (!value && c == '{') {
        warn(kUndefinedNotice);
      }
      if (value) used_ += value->size();
      out.append(value ? *value : reference);
      i = end;
    }
    return out;
  }

  enum class Header { Start, InHeader, Done };

  AsciiDocSource out_;
  std::unordered_map<std::string, std::string> attributes_;
  std::vector<bool> stack_;     // kept or dropped, per open conditional
  std::size_t skipping_ = 0;    // open conditionals that drop their lines
  std::string verbatim_;        // the delimiter of the open listing, literal, comment or pass block
  bool verbatim_subs_ = false;  // its references are replaced too
  std::string last_;            // the last non-blank line outside verbatim blocks (its start)
  Header header_ = Header::Start;
  int header_lines_ = 0;
  std::size_t budget_;
  std::size_t used_ = 0;
};

}  // namespace

AsciiDocSource preprocess_asciidoc(std::string_view text) { return Preprocessor(text.size()).run(text); }

}  // namespace lq
