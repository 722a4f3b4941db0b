#include "document/markup_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_docbook(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_fb2(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_flat_opc(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_org(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_rst(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
SubtitleSniff sniff_srt(std::span<const std::uint8_t>) { return SubtitleSniff::Neither; }

}  // namespace lq
