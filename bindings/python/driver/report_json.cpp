#include "driver/report_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "text_utf8.hpp"

namespace lq {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u64(std::string& out, unsigned long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void append_u128(std::string& out, unsigned __int128 v) {
  char buf[48];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

// One report writer for both forms: `indent` < 0 gives the compact form.
class ReportWriter {
 public:
  ReportWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  void open(char c) {
    out_ += c;
    ++depth_;
    first_ = true;
  }
  void close(char c) {
    --depth_;
    if (pretty_) newline();
    out_ += c;
    first_ = false;
  }
  void key(std::string_view k) {
    separator();
    append_json_string(out_, k);
    out_ += ':';
    if (pretty_) out_ += ' ';
  }
  void element() { separator(); }
  std::string& out() { return out_; }
  void empty_array() { out_ += "[]"; }

 private:
  void separator() {
    if (!first_) out_ += ',';
    first_ = false;
    if (pretty_) newline();
  }
  void newline() {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  std::string& out_;
  bool pretty_;
  int depth_ = 0;
  bool first_ = true;
};

void write_string_list(ReportWriter& w, const std::vector<std::string>& list) {
  if (list.empty()) {
    w.empty_array();
    return;
  }
  w.open('[');
  for (const auto& s : list) {
    w.element();
    append_json_string(w.out(), s);
  }
  w.close(']');
}

void write_report(ReportWriter& w, const ConversionReport& r) {
  std::string& o = w.out();
  w.open('{');
  w.key("converter");
  append_json_string(o, r.converter);
  w.key("version");
  append_json_string(o, r.version);
  w.key("source");
  append_json_string(o, r.source);
  w.key("source_format");
  append_json_string(o, format_id(r.source_format));
  w.key("output_directory");
  append_json_string(o, r.output_directory);
  w.key("elapsed_ms");
  append_u128(o, r.elapsed_ms);
  w.key("input_bytes");
  append_u64(o, r.input_bytes);
  w.key("page_count");
  append_u64(o, r.page_count);
  w.key("largest_page_ir_bytes");
  append_u64(o, r.largest_page_ir_bytes);
  w.key("pages");
  if (r.pages.empty()) {
    w.empty_array();
  } else {
    w.open('[');
    for (const auto& p : r.pages) {
      w.element();
      w.open('{');
      w.key("number");
      append_u64(o, p.number);
      w.key("svg");
      append_json_string(o, p.svg);
      w.key("width_points");
      append_json_f64(o, p.width_points);
      w.key("height_points");
      append_json_f64(o, p.height_points);
      w.key("node_count");
      append_u64(o, p.node_count);
      w.key("warning_count");
      append_u64(o, p.warning_count);
      w.key("warnings");
      write_string_list(w, p.warnings);
      w.key("estimated_ir_bytes");
      append_u64(o, p.estimated_ir_bytes);
      w.close('}');
    }
    w.close(']');
  }
  w.key("warnings");
  write_string_list(w, r.warnings);
  w.close('}');
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\t': esc = "\\t"; break;
      case '\n': esc = "\\n"; break;
      case '\f': esc = "\\f"; break;
      case '\r': esc = "\\r"; break;
      default: break;
    }
    if (!esc && c >= 0x20) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    if (esc) {
      out += esc;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

void append_json_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
  char sci[64];
  auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  std::string_view s(sci, static_cast<std::size_t>(r.ptr - sci));
  bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  auto epos = s.find('e');
  std::string_view mant = s.substr(0, epos);
  int exp = std::atoi(std::string(s.substr(epos + 1)).c_str());
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  if (negative) out += '-';
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else {
      std::size_t int_len = static_cast<std::size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len, std::string::npos);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    append_u64(out, static_cast<unsigned long long>(exp < 0 ? -exp : exp));
  }
}

std::string path_to_text(std::string_view p) { return utf8_lossy(p); }

Status write_report_json(const ConversionReport& report, OutBuffer& out) {
  std::string text;
  ReportWriter w(text, true);
  write_report(w, report);
  out.put(text);
  return out.status();
}

std::string build_report_json(const ConversionReport& report) {
  std::string text;
  text.reserve(512 + report.pages.size() * 192);
  ReportWriter w(text, false);
  write_report(w, report);
  return text;
}

}  // namespace lq
