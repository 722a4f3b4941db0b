/*
 * Builds the compact JSON text of a reverse conversion report by appending to one string, with
 * each comma written by hand between members. The members follow a fixed order that is not
 * alphabetical, unlike the preview's sorted keys.
 */
#include "driver/reverse_report_json.hpp"

#include "base/json_writer.hpp"

namespace lq {

namespace {

void append_key(std::string& out, std::string_view key) {
  append_json_string(out, key);
  out += ':';
}

}  // namespace

std::string build_reverse_report_json(const ReverseReport& report) {
  std::string out;
  out.reserve(128);
  out += '{';
  append_key(out, "converter");
  append_json_string(out, report.converter);
  out += ',';
  append_key(out, "version");
  append_json_string(out, report.version);
  out += ',';
  append_key(out, "source");
  append_json_string(out, report.source);
  out += ',';
  append_key(out, "output");
  append_json_string(out, report.output);
  out += ',';
  append_key(out, "output_format");
  append_json_string(out, reverse_target_name(report.target));
  out += ',';
  append_key(out, "page_count");
  append_json_u64(out, report.page_count);
  out += ',';
  append_key(out, "input_bytes");
  append_json_u64(out, report.input_bytes);
  out += ',';
  append_key(out, "warnings");
  out += '[';
  // The comma precedes every entry but the first, so a report without warnings ends in an empty
  // array.
  for (std::size_t i = 0; i < report.warnings.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, report.warnings[i]);
  }
  out += "]}";
  return out;
}

}  // namespace lq
