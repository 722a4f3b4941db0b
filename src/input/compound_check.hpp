// The directory check that every compound-file reader of legacy Office inputs runs right
// after opening its container and before it reads a single stream: the whole directory is
// walked once, root first, against fixed limits on the entry count and on the path texts,
// and no stream may declare more bytes than the input that holds it. A hostile directory
// therefore cannot make a reader walk millions of entries, build huge path texts or trust a
// stream length the file cannot back. One member per caller; they differ only in wording.
//
// Nothing is kept: the check answers success or the first fault as a ConvertError.
#pragma once

#include <cstdint>

#include "core/error.hpp"
#include "input/compound_file.hpp"

namespace lq {

enum class CompoundMember : std::uint8_t { LegacyWord, LegacyPowerPoint, OutlookMsg };

inline constexpr std::uint64_t kMaxCompoundEntries = 50000;
inline constexpr std::uint64_t kMaxCompoundPathBytes = 1024;
inline constexpr std::uint64_t kMaxCompoundPathTotal = 8388608;

// Walks every entry of `file` from the root. Fails with LimitExceeded past 50000 entries
// (root included), for a path text over 1024 bytes or path texts over 8388608 bytes in all,
// and with InvalidInput for a stream whose declared length exceeds `container_length` (the
// byte length of the whole input); storages and the root are not length-tested. A directory
// the reader finds damaged on the way fails with InvalidInput "{member} compound file is
// invalid: " and the reader's text.
Status check_compound_directory(const CompoundFile& file, std::uint64_t container_length, CompoundMember member);

// The Outlook attachment storages (storage or root entries whose name, ASCII letters
// lower-cased, begins with "__attach_version1.0_#") at any depth. No limits: the check has
// already run on the same file. A damaged directory ends the count where it is.
std::uint64_t count_msg_attachments(const CompoundFile& file);

// The two checks of the legacy Word and PowerPoint readers.
inline Status validate_word_compound(const CompoundFile& file, std::uint64_t container_size) {
  return check_compound_directory(file, container_size, CompoundMember::LegacyWord);
}
inline Status validate_ppt_compound(const CompoundFile& file, std::uint64_t container_size) {
  return check_compound_directory(file, container_size, CompoundMember::LegacyPowerPoint);
}

}  // namespace lq
