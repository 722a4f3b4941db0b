/*
 * Splits the raw attribute text of a tag into items, one for each call of next(), without stopping
 * at broken syntax: a fault comes back as an item and the scan goes on behind it. Keys and values
 * are views into that text, which must outlive them, and values stay escaped until value() is
 * called. With duplicate checks on, seen_before keeps the keys in a small inline array and moves
 * them to the hash table of insert_key when that is full.
 */
#include "xml/xml_attributes.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_hash.hpp"
#include "xml/xml_names.hpp"

namespace lq::xml {
namespace {

// The longest part of a name that a fault description quotes.
constexpr std::size_t kMaxQuotedNameBytes = 64;

// The bytes that end an attribute name, looked up in one table.
constexpr std::array<bool, 256> kEndsName = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\r', '=', '"', '\'', '<', '>', '/'}) table[c] = true;
  return table;
}();

// char may be signed, and a byte above 127 would then give a negative index.
bool ends_name(char c) { return kEndsName[static_cast<unsigned char>(c)]; }

std::string quoted_name(std::string_view name) {
  std::string shown = "'";
  // The cut may split a multi-byte character; converting after it keeps the message valid UTF-8.
  shown += utf8_lossy(name.substr(0, kMaxQuotedNameBytes));
  if (name.size() > kMaxQuotedNameBytes) shown += "...";
  shown += "'";
  return shown;
}

}  // namespace

std::string_view XmlAttribute::local_name() const { return xml::local_name(key); }

Result<std::string> XmlAttribute::value() const { return unescape_xml(raw_value); }

std::string_view XmlTag::local_name() const { return xml::local_name(name); }

std::string xml_attr_fault_text(const XmlAttrItem& item) {
  switch (item.fault) {
    case XmlAttrFault::None: return {};
    case XmlAttrFault::BadName: return "malformed attribute name";
    case XmlAttrFault::MissingValue: return "attribute " + quoted_name(item.attr.key) + " has no value";
    case XmlAttrFault::UnquotedValue: return "value of attribute " + quoted_name(item.attr.key) + " is not quoted";
    case XmlAttrFault::UnterminatedValue:
      return "value of attribute " + quoted_name(item.attr.key) + " has no closing quote";
    case XmlAttrFault::MissingSpace:
      return "attribute " + quoted_name(item.attr.key) + " is not separated from the previous one by white space";
    case XmlAttrFault::Duplicate: return "duplicate attribute " + quoted_name(item.attr.key);
  }
  return {};
}

XmlAttrIter::XmlAttrIter(std::string_view text, std::size_t base_offset, bool check_duplicates)
    : text_(text), base_(base_offset), check_duplicates_(check_duplicates) {}

XmlAttrItem XmlAttrIter::fault_at(XmlAttrFault fault, std::size_t pos, std::string_view key) {
  XmlAttrItem item;
  item.fault = fault;
  item.attr.key = key;
  item.attr.offset = base_ + pos;
  return item;
}

// Moves past the rest of a broken token: up to the next white space, stepping over quoted
// runs so that a value containing white space is skipped whole.
void XmlAttrIter::skip_token() {
  while (pos_ < text_.size() && !is_xml_white_space(text_[pos_])) {
    const char c = text_[pos_];
    if (c == '"' || c == '\'') {
      // A quote that is never closed takes the rest of the text with it.
      const std::size_t close = text_.find(c, pos_ + 1);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    } else {
      ++pos_;
    }
  }
}

// Inserts a key; false when it is already present.
bool XmlAttrIter::insert_key(std::string_view key) {
  // Grows so that the table is at most half full, which leaves a free slot to end every probe: 64
  // slots double when the 33rd key arrives. The mask replaces a modulo and needs a power of two,
  // which doubling preserves.
  if (2 * (key_count_ + 1) > key_slots_.size()) {
    std::vector<KeySlot> old = std::move(key_slots_);
    key_slots_.assign(old.empty() ? 4 * kInlineAttributeKeys : 2 * old.size(), KeySlot{});
    const std::size_t mask = key_slots_.size() - 1;
    for (const KeySlot& slot : old) {
      // A null data pointer marks a free slot. Stored keys are non-empty pieces of the text, so
      // theirs is never null.
      if (slot.key.data() == nullptr) continue;
      // The stored hash spares hashing the key again, and old keys are known to differ, so no
      // comparison is needed.
      std::size_t i = slot.hash & mask;
      while (key_slots_[i].key.data() != nullptr) i = (i + 1) & mask;
      key_slots_[i] = slot;
    }
  }
  const std::uint64_t hash = keyed_hash(key);
  const std::size_t mask = key_slots_.size() - 1;
  std::size_t i = hash & mask;
  while (key_slots_[i].key.data() != nullptr) {
    if (key_slots_[i].hash == hash && key_slots_[i].key == key) return false;
    i = (i + 1) & mask;
  }
  key_slots_[i] = KeySlot{hash, key};
  ++key_count_;
  return true;
}

bool XmlAttrIter::seen_before(std::string_view key) {
  // Once the table is in use it holds all earlier keys, and the array is no longer consulted.
  if (!key_slots_.empty()) return !insert_key(key);
  for (std::size_t i = 0; i < inline_count_; ++i) {
    if (inline_keys_[i] == key) return true;
  }
  if (inline_count_ < inline_keys_.size()) {
    inline_keys_[inline_count_++] = key;
    return false;
  }
  // The array is full: its keys move over first, so the new one is checked against all of them.
  for (std::string_view k : inline_keys_) insert_key(k);
  return !insert_key(key);
}

std::optional<XmlAttrItem> XmlAttrIter::next() {
  const std::size_t token_start = pos_;
  while (pos_ < text_.size() && is_xml_white_space(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return std::nullopt;
  const bool separated = pos_ > token_start;

  const std::size_t key_start = pos_;
  while (pos_ < text_.size() && !ends_name(text_[pos_])) ++pos_;
  const std::string_view key = text_.substr(key_start, pos_ - key_start);
  // Happens at a stray '=' or quote, for example. skip_token moves at least one byte here, so the
  // scan cannot stall.
  if (key.empty()) {
    after_value_ = false;
    skip_token();
    return fault_at(XmlAttrFault::BadName, key_start, {});
  }
  // For `a="1"b="2"` the calls give a, then this fault for b, then b itself. Clearing the flag
  // keeps the fault from repeating.
  if (after_value_ && !separated) {
    // Report the missing separator once, then read the attribute from its start.
    after_value_ = false;
    pos_ = key_start;
    return fault_at(XmlAttrFault::MissingSpace, key_start, key);
  }
  after_value_ = false;

  std::size_t p = pos_;
  while (p < text_.size() && is_xml_white_space(text_[p])) ++p;
  // `p` looked ahead while `pos_` stayed behind the name, so in `a b="1"` the fault for a is
  // followed by a normal b.
  if (p >= text_.size() || text_[p] != '=') return fault_at(XmlAttrFault::MissingValue, key_start, key);
  ++p;
  while (p < text_.size() && is_xml_white_space(text_[p])) ++p;
  if (p >= text_.size() || (text_[p] != '"' && text_[p] != '\'')) {
    // Skips the bare value, so that in `a=1 b="2"` the 1 is not read as a name.
    pos_ = p;
    skip_token();
    return fault_at(XmlAttrFault::UnquotedValue, key_start, key);
  }
  const char quote = text_[p];
  const std::size_t close = text_.find(quote, p + 1);
  if (close == std::string_view::npos) {
    // Without a closing quote no later attribute can be told apart, so the scan ends here.
    pos_ = text_.size();
    return fault_at(XmlAttrFault::UnterminatedValue, key_start, key);
  }
  pos_ = close + 1;
  after_value_ = true;

  XmlAttrItem item;
  item.attr.key = key;
  item.attr.raw_value = text_.substr(p + 1, close - p - 1);
  item.attr.raw = text_.substr(key_start, pos_ - key_start);
  item.attr.quote = quote;
  item.attr.offset = base_ + key_start;
  // Comes last, so that just well-formed attributes are remembered and a broken one does not turn
  // a later one into a duplicate. A duplicate still carries its key and value.
  if (check_duplicates_ && seen_before(key)) item.fault = XmlAttrFault::Duplicate;
  return item;
}

}  // namespace lq::xml
