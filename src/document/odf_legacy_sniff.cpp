#include "document/odf_legacy_sniff.hpp"

namespace lq {

// Still to come with this format's reader; answers no until then.
bool sniff_doc(const Path&) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_ods(const Path&) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_ppt(const Path&) { return false; }

// Still to come with this format's reader; answers no until then.
bool sniff_vsd(const Path&) { return false; }

}  // namespace lq
