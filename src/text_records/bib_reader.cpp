// The BibTeX scanner. Records are read in one forward pass with a cursor; every length and
// depth is tested as the text is consumed. Nothing is evaluated: a bare word that names no
// @string macro stays as its name, @preamble content is dropped, and control words show as
// their letters.
//
// @string macros are expanded when they are defined, as BibTeX itself does: a definition
// takes the values of the macros defined before it, so expansion never recurses and a macro
// that names itself before it exists is refused. The expanded value of every field and every
// macro stays under the field value limit, and all macros together under their own budget.
// A crossref names the entry whose fields a child inherits when it lacks them, followed
// parent to grandparent at most kBibMaxCrossrefDepth steps, cycles stopped.
#include "text_records/bib_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "text_records/record_support.hpp"
#include "text_records/tex_text.hpp"

namespace lq {
namespace {

constexpr std::size_t kBibMaxLines = 1000000;
constexpr std::size_t kBibMaxLine = 1048576;
constexpr std::size_t kBibMaxType = 128;
constexpr std::uint64_t kBibMaxRecords = 100000;
constexpr std::size_t kBibMaxSkipDepth = 64;
constexpr std::size_t kBibMaxKey = 1024;
constexpr std::size_t kBibMaxName = 128;
constexpr std::size_t kBibMaxValueDepth = 64;
constexpr std::size_t kBibMaxValue = 2097152;
constexpr std::size_t kBibMaxEntryBytes = 4194304;
constexpr std::size_t kBibMaxFields = 128;
constexpr std::uint64_t kBibMaxRendered = 33554432;
constexpr std::size_t kBibMaxMacros = 10000;
constexpr std::size_t kBibMaxMacroBytes = 16777216;
constexpr int kBibMaxCrossrefDepth = 8;

constexpr std::string_view kBibStringWarning = "BibTeX @string macros are not expanded";
constexpr std::string_view kBibPreambleWarning = "BibTeX @preamble content was omitted";
constexpr std::string_view kBibLiteralWarning = "BibTeX string macros or concatenations were kept literal";
constexpr std::string_view kBibEmptyWarning = "BibTeX input contains no supported entries";

std::string bib_limit_text(std::string_view what, std::size_t limit) {
  return std::string(what) + " " + std::to_string(limit);
}

bool is_bib_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_bib_name_char(char c) { return is_bib_word_char(c) || c == '-'; }

struct BibField {
  std::string name;
  std::string value;
};

struct BibEntry {
  std::string type;
  std::string key;
  std::vector<BibField> fields;
};

class BibParser {
 public:
  explicit BibParser(std::string_view text) : text_(text) {
    static constexpr std::pair<std::string_view, std::string_view> kMonths[] = {
        {"jan", "January"},   {"feb", "February"}, {"mar", "March"},    {"apr", "April"},
        {"may", "May"},       {"jun", "June"},     {"jul", "July"},     {"aug", "August"},
        {"sep", "September"}, {"oct", "October"},  {"nov", "November"}, {"dec", "December"}};
    for (const auto& [name, value] : kMonths) macros_.emplace(std::string(name), std::string(value));
  }

  Result<BibDatabase> run();

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t char_length(std::size_t at) const { return decode_utf8_at(text_, at).length; }
  std::size_t white_space_length(std::size_t at) const {
    const Utf8Step step = decode_utf8_at(text_, at);
    return step.valid && is_unicode_white_space(step.scalar) ? step.length : 0;
  }
  void skip_white_space() {
    while (!at_end()) {
      const std::size_t n = white_space_length(pos_);
      if (n == 0) break;
      pos_ += n;
    }
  }

  Status record();
  Status skip_bib_record(char closer);
  Result<bool> define_macro(char closer);
  Status entry(std::string type, char closer);
  Result<std::string> field_name(std::string_view type);
  std::string stopped_at() const;
  Result<std::string> scan_value(char closer, bool& literal, const std::string* defining);
  Status render(const BibEntry& entry, const std::vector<const BibField*>& inherited,
                std::vector<DocumentBlock>& blocks);
  Result<std::vector<const BibField*>> inherited_fields(std::size_t child,
                                                        const std::unordered_map<std::string, std::size_t>& keys,
                                                        std::uint64_t& missing) const;
  void warn(std::string_view text) {
    for (const std::string& w : warnings_)
      if (w == text) return;
    warnings_.emplace_back(text);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t rendered_bytes_ = 0;
  std::uint64_t rendered_entries_ = 0;
  std::vector<BibEntry> entries_;
  std::vector<std::string> warnings_;
  std::unordered_map<std::string, std::string> macros_;
  std::size_t macro_bytes_ = 0;
};

Status BibParser::skip_bib_record(char closer) {
  const char opener = closer == '}' ? '{' : '(';
  std::size_t depth = 1;
  bool quoted = false;
  while (!at_end()) {
    const char c = text_[pos_];
    if (quoted) {
      if (c == '\\') {
        pos_ += 1;
        if (!at_end()) pos_ += char_length(pos_);
        continue;
      }
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == opener) {
      if (++depth > kBibMaxSkipDepth)
        return ConvertError::limit(bib_limit_text("BibTeX skipped record exceeds nesting depth", kBibMaxSkipDepth));
    } else if (c == closer) {
      if (--depth == 0) {
        ++pos_;
        return ok_status();
      }
    }
    pos_ += char_length(pos_);
  }
  return ConvertError::invalid("BibTeX ignored record is not terminated");
}

// Scans one raw value, from just after its equals sign to the comma or closer that ends it
// (not consumed). `literal` is raised by a bare word that is not a number and names no
// macro. While a macro is being defined, `defining` is its name.
Result<std::string> BibParser::scan_value(char closer, bool& literal, const std::string* defining) {
  std::string raw;
  bool quoted = false;
  bool escape = false;
  std::size_t depth = 0;
  std::size_t quoted_depth = 0;  // braces open inside the current quoted run
  std::string word;
  std::size_t word_start = 0;
  std::size_t word_end = 0;
  const auto check_size = [&]() -> Status {
    if (raw.size() > kBibMaxValue)
      return ConvertError::limit(bib_limit_text("BibTeX field value exceeds", kBibMaxValue) + " bytes");
    return ok_status();
  };
  // Tests the current word: a macro's name is replaced by its value, a number stays, any
  // other word is kept literal.
  const auto test_word = [&]() -> Status {
    if (word.empty()) return ok_status();
    bool number = true;
    for (const char c : word)
      if (c < '0' || c > '9') number = false;
    if (!number) {
      const std::string name = ascii_lower(word);
      const auto found = macros_.find(name);
      // A word broken by white space ("ab cd") is no macro name.
      const bool contiguous = word.size() == word_end - word_start;
      if (found != macros_.end() && contiguous) {
        raw.replace(word_start, word_end - word_start, found->second);
        LQ_TRY(check_size());
      } else if (defining != nullptr && found == macros_.end() && contiguous && name == *defining) {
        return ConvertError::invalid("BibTeX @string macro " + name + " refers to itself");
      } else {
        literal = true;
      }
    }
    word.clear();
    return ok_status();
  };
  while (true) {
    if (at_end()) return ConvertError::invalid("BibTeX field value is not terminated");
    const char c = text_[pos_];
    const std::size_t n = char_length(pos_);
    if (quoted) {
      if (escape) {
        // An escaped quote between the braces of a quoted run is an umlaut ("G{\"o}del");
        // directly in the run it is a quote mark. Any other escape stays a TeX command.
        if (c == '"' && quoted_depth == 0) {
          raw += '"';
        } else {
          raw += '\\';
          raw.append(text_.substr(pos_, n));
        }
        escape = false;
      } else if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        escape = true;
      } else {
        if (c == '{') ++quoted_depth;
        if (c == '}' && quoted_depth > 0) --quoted_depth;
        raw.append(text_.substr(pos_, n));
      }
      pos_ += n;
      LQ_TRY(check_size());
      continue;
    }
    if (c == '\\') {
      raw += '\\';
      pos_ += 1;
      if (at_end()) return ConvertError::invalid("BibTeX field value is not terminated");
      const std::size_t m = char_length(pos_);
      raw.append(text_.substr(pos_, m));
      pos_ += m;
      LQ_TRY(check_size());
      continue;
    }
    if (depth == 0 && (c == ',' || c == closer)) {
      LQ_TRY(test_word());
      return raw;
    }
    if (c == '"') {
      if (depth == 0) {
        LQ_TRY(test_word());
        quoted = true;
        quoted_depth = 0;
      } else {
        raw += c;
      }
    } else if (c == '#' && depth == 0) {
      LQ_TRY(test_word());
      raw += ' ';
    } else if (c == '{') {
      if (depth == kBibMaxValueDepth)
        return ConvertError::limit(bib_limit_text("BibTeX value exceeds nesting depth", kBibMaxValueDepth));
      raw += c;
      ++depth;
      word.clear();
    } else if (c == '}' && depth > 0) {
      raw += c;
      --depth;
      word.clear();
    } else if (is_bib_word_char(c)) {
      if (word.empty()) word_start = raw.size();
      raw += c;
      word += c;
      word_end = raw.size();
    } else if (white_space_length(pos_) != 0) {
      raw.append(text_.substr(pos_, n));
    } else {
      if (depth == 0) LQ_TRY(test_word());
      word.clear();
      raw.append(text_.substr(pos_, n));
    }
    pos_ += n;
    LQ_TRY(check_size());
  }
}

// Removes braces and backslashes of control sequences, turns controls into U+FFFD and
// collapses white space.
std::string clean_bib_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  bool in_math = false;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\\') {
      i = decode_tex_command(raw, i, in_math, out);
      continue;
    }
    if (c == '$') in_math = !in_math;
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    const Utf8Step step = decode_utf8_at(raw, i);
    const char32_t s = step.scalar;
    if (step.valid && s != '\t' && s != '\n' && (s < 0x20 || (s >= 0x7F && s <= 0x9F))) {
      out += "\uFFFD";
    } else {
      out.append(raw.substr(i, step.length));
    }
    i += step.length;
  }
  return collapse_whitespace(out);
}

// A @string body read as "name = value"; false (cursor unchanged) when it has another form.
Result<bool> BibParser::define_macro(char closer) {
  const std::size_t start = pos_;
  skip_white_space();
  std::size_t end = pos_;
  while (end < text_.size() && is_bib_name_char(text_[end]) && end - pos_ <= kBibMaxName) ++end;
  if (end == pos_ || end - pos_ > kBibMaxName) {
    pos_ = start;
    return false;
  }
  const std::string name = ascii_lower(text_.substr(pos_, end - pos_));
  pos_ = end;
  skip_white_space();
  if (at_end() || text_[pos_] != '=') {
    pos_ = start;
    return false;
  }
  ++pos_;
  bool literal = false;
  Result<std::string> scanned = scan_value(closer, literal, &name);
  // A value that runs off the end may still be a body the skipping rule closes (braces are
  // ordinary characters of a parenthesised record).
  if (!scanned.ok() && scanned.error().message == "BibTeX field value is not terminated") {
    pos_ = start;
    return false;
  }
  LQ_ASSIGN_OR_RETURN(std::string value, std::move(scanned));
  skip_white_space();
  if (!at_end() && text_[pos_] == ',') {
    ++pos_;
    skip_white_space();
  }
  if (at_end() || text_[pos_] != closer) {
    pos_ = start;
    return false;
  }
  ++pos_;
  if (literal) warn(kBibLiteralWarning);
  auto found = macros_.find(name);
  if (found == macros_.end()) {
    if (macros_.size() >= kBibMaxMacros + 12)
      return ConvertError::limit(bib_limit_text("BibTeX input exceeds", kBibMaxMacros) + " @string macros");
    found = macros_.emplace(name, std::string()).first;
  }
  macro_bytes_ += value.size();
  if (macro_bytes_ > kBibMaxMacroBytes)
    return ConvertError::limit(bib_limit_text("BibTeX @string macros exceed", kBibMaxMacroBytes) + " bytes");
  found->second = std::move(value);
  return true;
}

// The text a message names where reading stopped: up to 24 bytes of the rest of the line,
// control characters shown as "?", or nothing at the end of the input.
std::string BibParser::stopped_at() const {
  if (at_end()) return " at the end of the input";
  std::string excerpt;
  std::size_t at = pos_;
  while (at < text_.size() && at - pos_ < 24 && text_[at] != '\n' && text_[at] != '\r') {
    const Utf8Step step = decode_utf8_at(text_, at);
    if (step.valid && (step.scalar < 0x20 || (step.scalar >= 0x7F && step.scalar <= 0x9F))) {
      excerpt += '?';
    } else {
      excerpt.append(text_.substr(at, step.length));
    }
    at += step.length;
  }
  return " at \"" + excerpt + (at < text_.size() && text_[at] != '\n' && text_[at] != '\r' ? "\u2026\"" : "\"");
}

// A field name: a run of letters, digits, underscores and hyphens, in ASCII lower case. A
// biblatex data annotation carries the name of the field it annotates, "+an" and an optional
// ":" and annotation name (doi+an, author+an:role); it is kept under that whole name.
Result<std::string> BibParser::field_name(std::string_view type) {
  const std::size_t name_start = pos_;
  const auto take_run = [&]() -> Status {
    while (!at_end() && is_bib_name_char(text_[pos_])) {
      if (++pos_ - name_start > kBibMaxName)
        return ConvertError::limit(bib_limit_text("BibTeX field name exceeds", kBibMaxName) + " bytes");
    }
    return ok_status();
  };
  LQ_TRY(take_run());
  if (pos_ == name_start)
    return ConvertError::invalid("BibTeX entry @" + std::string(type) + " contains an invalid field name" +
                                 stopped_at());
  const std::string_view rest = text_.substr(pos_);
  if (rest.size() > 3 && rest[0] == '+' && ascii_lower(rest.substr(1, 2)) == "an" && !is_bib_name_char(rest[3])) {
    pos_ += 3;
    if (!at_end() && text_[pos_] == ':' && pos_ + 1 < text_.size() && is_bib_name_char(text_[pos_ + 1])) {
      ++pos_;
      LQ_TRY(take_run());
    }
  }
  return ascii_lower(text_.substr(name_start, pos_ - name_start));
}

Status BibParser::entry(std::string type, char closer) {
  BibEntry out;
  out.type = std::move(type);
  skip_white_space();
  const std::size_t key_start = pos_;
  while (!at_end() && text_[pos_] != ',' && text_[pos_] != closer) {
    pos_ += char_length(pos_);
    if (pos_ - key_start > kBibMaxKey)
      return ConvertError::limit(bib_limit_text("BibTeX entry key exceeds", kBibMaxKey) + " bytes");
  }
  out.key = std::string(trim_unicode_white_space(text_.substr(key_start, pos_ - key_start)));
  std::size_t decoded = out.key.size();
  if (at_end() || text_[pos_] != ',') {
    if (!at_end() && text_[pos_] == closer) {
      ++pos_;
      entries_.push_back(std::move(out));
      return ok_status();
    }
    return ConvertError::invalid("BibTeX entry @" + out.type + " is missing its key separator");
  }
  ++pos_;
  bool literal = false;
  while (true) {
    skip_white_space();
    if (!at_end() && text_[pos_] == ',') {
      ++pos_;
      continue;
    }
    if (!at_end() && text_[pos_] == closer) {
      ++pos_;
      if (literal) warn(kBibLiteralWarning);
      entries_.push_back(std::move(out));
      return ok_status();
    }
    if (at_end()) return ConvertError::invalid("BibTeX entry @" + out.type + " has no closing delimiter");
    LQ_ASSIGN_OR_RETURN(std::string name, field_name(out.type));
    skip_white_space();
    if (at_end() || text_[pos_] != '=')
      return ConvertError::invalid("BibTeX field " + name + " has no equals sign" + stopped_at());
    ++pos_;
    LQ_ASSIGN_OR_RETURN(std::string raw, scan_value(closer, literal, nullptr));
    decoded += name.size() + raw.size();
    if (decoded > kBibMaxEntryBytes)
      return ConvertError::limit(bib_limit_text("BibTeX entry exceeds", kBibMaxEntryBytes) + " decoded bytes");
    if (out.fields.size() >= kBibMaxFields)
      return ConvertError::limit("BibTeX entry @" + out.type + " exceeds " + std::to_string(kBibMaxFields) + " fields");
    out.fields.push_back({std::move(name), clean_bib_value(raw)});
  }
}

Status BibParser::record() {
  const std::size_t type_start = pos_;
  while (!at_end() && is_bib_word_char(text_[pos_])) {
    if (++pos_ - type_start > kBibMaxType)
      return ConvertError::limit(bib_limit_text("BibTeX entry type exceeds", kBibMaxType) + " bytes");
  }
  std::string type = ascii_lower(text_.substr(type_start, pos_ - type_start));
  if (++records_ > kBibMaxRecords)
    return ConvertError::limit(bib_limit_text("BibTeX input exceeds", kBibMaxRecords) + " records");
  skip_white_space();
  if (at_end()) return ConvertError::invalid("BibTeX record has no opening delimiter");
  const char opener = text_[pos_];
  if (opener != '{' && opener != '(')
    return ConvertError::invalid("BibTeX record @" + type + " must use braces or parentheses");
  ++pos_;
  const char closer = opener == '{' ? '}' : ')';
  if (type == "string") {
    LQ_ASSIGN_OR_RETURN(const bool defined, define_macro(closer));
    if (defined) return ok_status();
    LQ_TRY(skip_bib_record(closer));
    warn(kBibStringWarning);
    return ok_status();
  }
  if (type == "preamble" || type == "comment") {
    LQ_TRY(skip_bib_record(closer));
    if (type == "preamble") warn(kBibPreambleWarning);
    return ok_status();
  }
  return entry(std::move(type), closer);
}

Status BibParser::render(const BibEntry& entry, const std::vector<const BibField*>& inherited,
                         std::vector<DocumentBlock>& blocks) {
  std::string text = "@" + entry.type + "{" + entry.key + "}";
  const auto add = [&](const BibField& field) {
    text += '\n';
    text += field.name;
    text += ": ";
    text += field.value;
  };
  for (const BibField& field : entry.fields) add(field);
  for (const BibField* field : inherited) add(*field);
  rendered_bytes_ += text.size();
  if (rendered_bytes_ > kBibMaxRendered)
    return ConvertError::limit(bib_limit_text("BibTeX rendered text exceeds", kBibMaxRendered) + " bytes");
  ++rendered_entries_;
  blocks.push_back({DocumentBlock::Paragraph{std::move(text)}});
  return ok_status();
}

// The fields a child inherits: those of its crossref parent (then the parent's parent, and
// so on) whose names the child and nearer parents lack, up to the field limit.
Result<std::vector<const BibField*>> BibParser::inherited_fields(
    std::size_t child, const std::unordered_map<std::string, std::size_t>& keys, std::uint64_t& missing) const {
  std::vector<const BibField*> out;
  std::unordered_set<std::string> names;
  std::unordered_set<std::size_t> visited{child};
  for (const BibField& field : entries_[child].fields) names.insert(field.name);
  std::size_t at = child;
  for (int depth = 0; depth < kBibMaxCrossrefDepth; ++depth) {
    const BibField* reference = nullptr;
    for (const BibField& field : entries_[at].fields)
      if (field.name == "crossref") {
        reference = &field;
        break;
      }
    if (reference == nullptr) break;
    const auto found = keys.find(ascii_lower(reference->value));
    if (found == keys.end()) {
      if (at == child) text_records::saturating_increment(missing);
      break;
    }
    if (!visited.insert(found->second).second) break;
    at = found->second;
    for (const BibField& field : entries_[at].fields) {
      if (field.name == "crossref" || !names.insert(field.name).second) continue;
      if (entries_[child].fields.size() + out.size() >= kBibMaxFields) return out;
      out.push_back(&field);
    }
  }
  return out;
}

Result<BibDatabase> BibParser::run() {
  {
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text_.size()) {
      std::size_t end = text_.find('\n', start);
      const std::size_t next = end == std::string_view::npos ? text_.size() : end + 1;
      if (end == std::string_view::npos) end = text_.size();
      std::size_t length = end - start;
      if (length > 0 && end < text_.size() && text_[end - 1] == '\r') --length;
      if (++lines > kBibMaxLines)
        return ConvertError::limit(bib_limit_text("BibTeX input exceeds", kBibMaxLines) + " lines");
      if (length > kBibMaxLine)
        return ConvertError::limit(bib_limit_text("BibTeX line exceeds", kBibMaxLine) + " bytes");
      start = next;
    }
  }
  while (true) {
    skip_white_space();
    if (at_end()) break;
    const char c = text_[pos_];
    if (c == '%') {
      const std::size_t end = text_.find('\n', pos_);
      pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    } else if (c == '@') {
      ++pos_;
      LQ_TRY(record());
    } else {
      pos_ += char_length(pos_);
    }
  }
  BibDatabase database;
  database.blocks.reserve(entries_.size() + 1);
  database.blocks.push_back({DocumentBlock::Heading{"BibTeX bibliography", 1}});
  std::unordered_map<std::string, std::size_t> keys;
  bool any_crossref = false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    keys.emplace(ascii_lower(entries_[i].key), i);
    for (const BibField& field : entries_[i].fields) any_crossref = any_crossref || field.name == "crossref";
  }
  std::uint64_t missing = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::vector<const BibField*> inherited;
    if (any_crossref) {
      LQ_ASSIGN_OR_RETURN(inherited, inherited_fields(i, keys, missing));
    }
    LQ_TRY(render(entries_[i], inherited, database.blocks));
  }
  if (missing != 0)
    warn(std::to_string(missing) + " BibTeX crossref(s) name no entry of the file; nothing was inherited");
  if (rendered_entries_ == 0) warn(kBibEmptyWarning);
  database.warnings = std::move(warnings_);
  return database;
}

}  // namespace

Result<BibDatabase> parse_bibtex(std::string_view text) {
  BibParser parser(text);
  return parser.run();
}

}  // namespace lq
