// The members of a .proto schema read statement by statement: messages, enums, services and
// extensions at any depth, each under its qualified name (Outer.Inner), whatever the layout
// (one line or many, braces on their own lines, block comments). An explicit stack of open
// bodies, no recursion. Imports and options are counted, never opened or applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq::api_config {

// One table row: container, kind, name, type or rpc, number or options.
using ProtoRow = std::vector<std::string>;

class ProtoSchema {
 public:
  // Reads one line of the schema; fails on the line and byte limits.
  Status line(std::string_view raw);
  // Ends the text: an open body is an unclosed declaration; no members is an error.
  Status finish();

  std::string summary() const;
  std::vector<std::string> notes() const;
  std::vector<ProtoRow> take_rows() { return std::move(rows_); }

 private:
  enum class Body { kMessage, kEnum, kService, kExtend, kOneof, kIgnored };
  struct Open {
    Body body = Body::kIgnored;
    std::string name;  // the qualified name rows of this body are listed under
    std::size_t first_row = 0;
    bool definition = false;
  };

  Status character(char c);
  Status statement(std::string_view text);
  Status header(std::string_view text);
  Status close();
  Status member(std::string_view text, const Open& open);
  Status add_row(ProtoRow row, bool is_member);
  Status open_definition(Body body, std::string_view name);
  const Open* enclosing_message() const;

  std::vector<Open> stack_;
  std::vector<ProtoRow> rows_;
  std::string pending_;  // the statement read so far
  char quote_ = 0;
  bool escaped_ = false;  // the last character in a string was a backslash
  bool in_comment_ = false;
  std::size_t brackets_ = 0;  // depth of [...] and (...): braces there are text
  std::uint64_t lines_ = 0, definitions_ = 0, members_ = 0, imports_ = 0, options_ = 0;
  std::string syntax_, package_;
};

}  // namespace lq::api_config
