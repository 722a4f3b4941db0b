// Start tags and their attributes.
//
// The reader does not split attributes when it reads a tag: an XmlTag borrows the tag's
// name and the raw text of its attributes from the input, and XmlAttrIter splits that text
// on demand. Each step yields one attribute or one fault; after a fault the iterator
// resynchronises at the next token, so callers that skip faults still see the attributes
// that follow. The optional duplicate check compares keys as written: linearly while a tag
// has few attributes, through a keyed open-addressing hash set above kInlineAttributeKeys,
// so a tag with a million attributes is still checked in linear time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq::xml {

inline constexpr std::size_t kInlineAttributeKeys = 16;

struct XmlAttribute {
  std::string_view key;        // the name as written, prefix included
  std::string_view raw_value;  // the bytes between the quotes, references not resolved
  std::string_view raw;        // the whole attribute, from the key to the closing quote
  char quote = '"';            // the quote character that delimits the value
  std::size_t offset = 0;      // byte offset of the key in the document

  std::string_view local_name() const;
  // The value with references resolved (UTF-8 is not checked); an Xml error describes a
  // reference that does not resolve.
  Result<std::string> value() const;
};

enum class XmlAttrFault : std::uint8_t {
  None,
  BadName,            // a token that cannot start an attribute name ('=', a quote, '/', ...)
  MissingValue,       // a name that is not followed by '='
  UnquotedValue,      // '=' not followed by a quoted value
  UnterminatedValue,  // a quoted value without its closing quote
  MissingSpace,       // an attribute that follows the previous value without white space
  Duplicate,          // a key that an earlier attribute of the tag already has
};

// One step of the iteration. For a fault, `attr.offset` is where the fault is found and
// `attr.key` the name concerned when there is one; a Duplicate carries the whole repeated
// attribute.
struct XmlAttrItem {
  XmlAttrFault fault = XmlAttrFault::None;
  XmlAttribute attr;
  bool ok() const { return fault == XmlAttrFault::None; }
};

// The description of a fault, without position ("duplicate attribute 'id'").
std::string xml_attr_fault_text(const XmlAttrItem& item);

class XmlAttrIter {
 public:
  // `text` is the attribute text of a tag and `base_offset` its offset in the document.
  XmlAttrIter(std::string_view text, std::size_t base_offset, bool check_duplicates);

  // The next attribute or fault; nothing once the text is used up.
  std::optional<XmlAttrItem> next();

 private:
  XmlAttrItem fault_at(XmlAttrFault fault, std::size_t pos, std::string_view key);
  void skip_token();
  bool seen_before(std::string_view key);

  std::string_view text_;
  std::size_t base_;
  std::size_t pos_ = 0;
  bool check_duplicates_;
  bool after_value_ = false;  // the previous step ended on a closing quote
  std::array<std::string_view, kInlineAttributeKeys> inline_keys_{};
  std::size_t inline_count_ = 0;
  // Above the inline keys: open addressing with linear probing, at most half full. An
  // empty slot has a null key pointer (keys of well-formed attributes are never empty).
  struct KeySlot {
    std::uint64_t hash = 0;
    std::string_view key;
  };
  bool insert_key(std::string_view key);
  std::vector<KeySlot> key_slots_;
  std::size_t key_count_ = 0;
};

// A start tag, empty-element tag or end tag as the reader delivers it (end tags have no
// attributes). Declarations and processing instructions use the same shape: their target
// is the name and the text after it the attribute text, so the pseudo-attributes of
// '<?xml version="1.0" encoding="UTF-8"?>' can be read like attributes.
struct XmlTag {
  std::string_view name;        // the name as written
  std::string_view attributes;  // the bytes between the name and '>' or '/>'
  std::size_t attributes_offset = 0;

  std::string_view local_name() const;
  XmlAttrIter attrs(bool check_duplicates = true) const { return {attributes, attributes_offset, check_duplicates}; }
};

}  // namespace lq::xml
