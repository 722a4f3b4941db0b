#include "document/mail_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_emlx(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_feed(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_mbox(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_msg(const Path&) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_vcard(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_warc(std::span<const std::uint8_t>) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_warc_gz(const Path&) { return false; }

}  // namespace lq
