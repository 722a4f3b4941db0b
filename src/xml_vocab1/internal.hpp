// Helpers shared by several formats of this folder's sniffers; private to the folder.
#pragma once

#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq::xml_vocab1 {

// The first start or empty-element tag, read with namespace resolution: its local name and
// its namespace name when it has one.
struct ResolvedRoot {
  std::string local;
  std::optional<std::string> ns;
};

std::optional<ResolvedRoot> resolved_root(HeadBytes head);

}  // namespace lq::xml_vocab1
