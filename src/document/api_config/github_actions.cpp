// The "github-actions" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "document/api_config/internal.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

using api_config::head_is_utf8;

}  // namespace

bool sniff_github_actions(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  static constexpr std::array<std::string_view, 8> kJobKeys = {"if",    "name",    "uses",     "needs",
                                                               "steps", "runs-on", "strategy", "permissions"};
  // The two flags carry the nesting from line to line: "jobs:" at indent 0 sets in_jobs, "
  // build:" at indent 2 sets in_job, and "    steps:" at indent 4 then matches.
  bool in_jobs = false;
  bool in_job = false;
  return any_line(head_view(head), [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    // Blank lines, comments and document markers leave before the flags are touched, so a comment
    // at column 0 does not close the jobs block.
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    std::string_view key;
    if (!yaml_line_key(t, key)) return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (indent == 0) {
      in_jobs = key == "jobs";
      // Each new top-level key ends the job seen before, so an indent-4 name: under another key is
      // not taken for a job key.
      in_job = false;
    } else if (indent == 2) {
      if (in_jobs) in_job = true;
    } else if (indent >= 4) {
      if (in_jobs && in_job) {
        for (const std::string_view k : kJobKeys) {
          if (key == k) return true;
        }
      }
    }
    return false;
  });
}

ConvertResult convert_github_actions(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                     PageSink& /*sink*/) {
  return no_converter(kTagGithubActions);
}

}  // namespace lq
