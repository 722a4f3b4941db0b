/*
 * Walks the directory of an opened compound file for two purposes: testing it against fixed limits
 * and counting attachment storages. Both functions pull entries one at a time from their own fresh
 * walk of the root, so neither depends on how far the other got. The checking walk turns a reader
 * error into a failure, while the counting walk takes it as the end. The member value picks the
 * error wording and changes no limit.
 */
#include "input/compound_check.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.hpp"

namespace lq {
namespace {

// The views point at string literals, which live as long as the program, so the struct can be
// returned by value.
struct MemberTexts {
  std::string_view entries;    // {} is the entry limit
  std::string_view one_path;   // {} is the one-path limit
  std::string_view all_paths;  // {} is the all-paths limit
  std::string_view stream_length;
  std::string_view invalid;  // prefix of the reader's own error text
};

MemberTexts member_texts(CompoundMember member) {
  switch (member) {
    case CompoundMember::LegacyWord:
      return {"legacy Word compound file contains more than {} entries", "legacy Word compound path exceeds {} bytes",
              "legacy Word compound paths exceed {} bytes", "legacy Word stream declares more bytes than its container",
              "legacy Word compound file is invalid: "};
    case CompoundMember::LegacyPowerPoint:
      return {"legacy PowerPoint compound file contains more than {} entries",
              "legacy PowerPoint compound path exceeds {} bytes", "legacy PowerPoint compound paths exceed {} bytes",
              "legacy PowerPoint stream declares more bytes than its container",
              "legacy PowerPoint compound file is invalid: "};
    // The Outlook texts stand after the switch, so a value outside the enumeration gets them too
    // and no path ends without a result.
    case CompoundMember::OutlookMsg: break;
  }
  return {"Outlook MSG contains more than {} compound entries", "Outlook MSG compound path exceeds {} bytes",
          "Outlook MSG paths exceed {} bytes", "Outlook MSG stream declares more bytes than its container",
          "Outlook MSG compound file is invalid: "};
}

// Replaces the first {} alone and returns a pattern without one unchanged. The Outlook one_path
// text with 1024 becomes "Outlook MSG compound path exceeds 1024 bytes".
std::string fill(std::string_view pattern, std::uint64_t value) {
  std::string out(pattern);
  const std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(value));
  return out;
}

constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";

}  // namespace

Status check_compound_directory(const CompoundFile& file, std::uint64_t container_length, CompoundMember member) {
  const MemberTexts texts = member_texts(member);
  Result<CompoundWalk> walk = file.walk("/");
  if (!walk.ok()) return ConvertError::invalid(std::string(texts.invalid) + walk.error().message);
  std::uint64_t budget = kMaxCompoundEntries;
  std::uint64_t path_total = 0;
  while (true) {
    Result<std::optional<CompoundEntry>> next = walk->next();
    if (!next.ok()) return ConvertError::invalid(std::string(texts.invalid) + next.error().message);
    if (!next->has_value()) return ok_status();
    const CompoundEntry& entry = **next;
    // Tested once an entry has arrived but before it is counted: entry 50000 takes the budget from
    // 1 to 0 and passes, and the next one fails.
    if (budget == 0) return ConvertError::limit(fill(texts.entries, kMaxCompoundEntries));
    --budget;
    const std::uint64_t length = entry.path.size();
    if (length > kMaxCompoundPathBytes) return ConvertError::limit(fill(texts.one_path, kMaxCompoundPathBytes));
    path_total += length;  // at most 50000 x 1024 bytes: no overflow
    if (path_total > kMaxCompoundPathTotal) return ConvertError::limit(fill(texts.all_paths, kMaxCompoundPathTotal));
    if (entry.kind == CompoundEntryKind::Stream && entry.length > container_length) {
      return ConvertError::invalid(std::string(texts.stream_length));
    }
  }
}

std::uint64_t count_msg_attachments(const CompoundFile& file) {
  Result<CompoundWalk> walk = file.walk("/");
  // A walk that cannot start gives 0, the same answer as a file without attachments.
  if (!walk.ok()) return 0;
  std::uint64_t count = 0;
  while (true) {
    Result<std::optional<CompoundEntry>> next = walk->next();
    if (!next.ok() || !next->has_value()) return count;
    const CompoundEntry& entry = **next;
    if (entry.kind == CompoundEntryKind::Stream) continue;
    if (starts_with_ascii_ci(entry.name, kAttachmentPrefix)) ++count;
  }
}

}  // namespace lq
