/*
 * Writes a conversion report as JSON, with one routine fixing the member order so that the
 * indented and compact texts differ only in white space. The writer tracks nesting depth and
 * whether a comma is due, while values are appended directly to the string it shares. A key or
 * element call therefore has to come before each value. The indented form is handed to the output
 * buffer in pieces between pages, and the compact form is returned whole.
 */
#include "driver/report_json.hpp"

#include "base/json_writer.hpp"
#include "base/text_utf8.hpp"

namespace lq {
namespace {

// One report writer for both forms: `indent` < 0 gives the compact form.
class ReportWriter {
 public:
  ReportWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

  void open(char c) {
    out_ += c;
    ++depth_;
    // Nothing has been written at this level yet, so the next key or element takes no comma.
    first_ = true;
  }
  void close(char c) {
    // The depth drops before the line break so that the closing bracket lines up with the line
    // that opened it: a bracket closing depth 2 is indented by two spaces, its members by four.
    --depth_;
    if (pretty_) newline();
    out_ += c;
    // The closed value counts as an entry of the enclosing level, so whatever follows it there
    // needs a comma.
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
  // Once the text holds `bytes`, write_report moves it into `to` between pages: a long
  // report is written in pieces instead of made whole first.
  void drain_every(std::size_t bytes, OutBuffer& to) {
    drain_bytes_ = bytes;
    drain_to_ = &to;
  }
  void maybe_drain() {
    // Without a call to drain_every the target stays null and the text just grows, as the compact
    // form needs.
    if (drain_to_ != nullptr && out_.size() >= drain_bytes_) {
      drain_to_->put(out_);
      // Only the text is emptied; depth and comma state stay, so the next page continues correctly
      // in a new piece.
      out_.clear();
    }
  }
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
  std::size_t drain_bytes_ = 0;
  OutBuffer* drain_to_ = nullptr;
};

void write_string_list(ReportWriter& w, const std::vector<std::string>& list) {
  // Going through open and close would put a line break between the brackets in the indented form.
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
  // This refers to the writer's own string, so it stays valid when maybe_drain empties that
  // string.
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
  append_json_u128(o, r.elapsed_ms);
  w.key("input_bytes");
  append_json_u64(o, r.input_bytes);
  w.key("page_count");
  append_json_u64(o, r.page_count);
  w.key("largest_page_ir_bytes");
  append_json_u64(o, r.largest_page_ir_bytes);
  w.key("pages");
  if (r.pages.empty()) {
    w.empty_array();
  } else {
    w.open('[');
    for (const auto& p : r.pages) {
      w.element();
      w.open('{');
      w.key("number");
      append_json_u64(o, p.number);
      w.key("svg");
      append_json_string(o, p.svg);
      w.key("width_points");
      append_json_number(o, p.width_points);
      w.key("height_points");
      append_json_number(o, p.height_points);
      w.key("node_count");
      append_json_u64(o, p.node_count);
      w.key("warning_count");
      append_json_u64(o, p.warning_count);
      w.key("warnings");
      write_string_list(w, p.warnings);
      w.key("estimated_ir_bytes");
      append_json_u64(o, p.estimated_ir_bytes);
      w.close('}');
      w.maybe_drain();
    }
    w.close(']');
  }
  w.key("warnings");
  write_string_list(w, r.warnings);
  w.close('}');
}

}  // namespace

std::string path_to_text(std::string_view p) { return utf8_lossy(p); }

Status write_report_json(const ConversionReport& report, OutBuffer& out) {
  // A report of many pages goes out a few hundred KiB at a time, through text whose storage
  // is made once.
  constexpr std::size_t kPieceBytes = 262144;
  std::string text;
  // The size is tested only after a whole page, so a piece can pass the limit; the extra room
  // takes up an overrun of up to 4096 bytes without a new allocation.
  text.reserve(kPieceBytes + 4096);
  ReportWriter w(text, true);
  w.drain_every(kPieceBytes, out);
  write_report(w, report);
  // Sends what has gathered since the last drain, which at least includes the closing members
  // after the pages.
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
