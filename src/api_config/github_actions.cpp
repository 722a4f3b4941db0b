// The "github-actions" format: workflow files as a paragraph of counts and one row per job
// (runner, needs, steps, action uses and run commands). The text passes the YAML loader as a
// gate and is then read line by line by relative indentation: a job id is a key one level
// under "jobs", its keys one level deeper, so a four-space workflow gives the same rows as its
// two-space twin. Nothing is evaluated, shown of commands, run or dispatched.
#include "api_config/api_config.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "api_config/internal.hpp"
#include "api_config/yaml_loader.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

namespace lq {
namespace {

using api_config::head_is_utf8;

}  // namespace

// Scans for evidence in order: a top-level "jobs" key, a key indented by two bytes, then a known
// job key indented by four or more. "jobs:", "  build:", "    runs-on: x" matches on its third
// line.
bool sniff_github_actions(HeadBytes head) {
  if (!head_is_utf8(head)) return false;
  static constexpr std::array<std::string_view, 8> kJobKeys = {"if",    "name",    "uses",     "needs",
                                                               "steps", "runs-on", "strategy", "permissions"};
  // Both flags live outside the lambda because they carry state from one line to the next.
  bool in_jobs = false;
  bool in_job = false;
  return any_line(head_view(head), [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    std::string_view key;
    if (!yaml_line_key(t, key)) return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (indent == 0) {
      // Each top-level key decides this anew, so a key such as "env" after the jobs closes the
      // section and its children are not taken for jobs.
      in_jobs = key == "jobs";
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

namespace {

constexpr std::uint64_t kWorkflowMaxInput = 16777216;

// One job while it is being read. The counters grow line by line, and matrix matters only as zero
// or not zero.
struct WorkflowJob {
  std::string id, name, runs_on;
  std::uint64_t needs = 0, steps = 0, uses = 0, runs = 0, matrix = 0;
};

// Without a colon there is no key, so plain text that merely reads "run" is not taken for one.
// Only the first colon counts: "run: echo a:b" gives "run".
std::string key_before_colon(std::string_view t) {
  const std::size_t colon = t.find(':');
  return unquote_scalar(colon == std::string_view::npos ? std::string_view() : t.substr(0, colon));
}

// Takes the lines in order through line() and keeps at most one job open. Level 0 is a top-level
// key, 1 a job id, 2 a job key, 3 an entry below that key, and deeper lines belong to steps. The
// caller must call finish_job() after the last line and before reading rows_.
class WorkflowScan {
 public:
  void line(std::string_view raw) {
    const std::string_view t = trim_unicode_white_space(raw);
    if (t.empty() || t.front() == '#') return;
    // A document mark closes the open job and forgets the nesting, but rows, triggers and the name
    // already gathered are kept.
    if (t == "---" || t == "...") {
      finish_job();
      jobs_ = false;
      top_key_.clear();
      job_key_.clear();
      levels_.reset();
      return;
    }
    const api_config::YamlKeyLine l = api_config::read_yaml_key_line(raw);
    // YAML lets a list item stand at the same column as its parent key, so the level needs to know
    // about the dash as well as the indentation.
    const std::size_t level = levels_.level(l.indent, t.front() == '-');
    if (level == 0) {
      top_line(l);
    } else if (!jobs_) {
      // Only direct children of "on" count, as "push:" or "- push". Their own settings, such as
      // "branches:", lie deeper and are skipped.
      if (top_key_ == "on" && level == 1 && (l.has_colon || t.front() == '-')) api_config::bump_counter(triggers_);
    } else if (level == 1) {
      // Closing comes first, because the assignment below would overwrite the previous job before
      // its row was written. A line without a colon opens no job, and what follows is ignored
      // until the next one.
      finish_job();
      if (l.has_colon) job_ = WorkflowJob{l.key, {}, {}};
      job_key_.clear();
    } else if (level == 2) {
      if (!l.has_colon) return;
      job_key_ = l.key;
      if (!job_) return;
      if (l.key == "name") job_->name = truncate_text_2mib(l.value);
      if (l.key == "runs-on") job_->runs_on = truncate_text_2mib(l.value);
      // Items written on the key's own line are counted here and items on the lines below at level
      // 3. Both add to the same counters.
      if (l.key == "needs") api_config::bump_counter(job_->needs, count_flow_items(l.value));
      if (l.key == "steps") api_config::bump_counter(job_->steps, count_flow_items(l.value));
      if (l.key == "strategy") api_config::bump_counter(job_->matrix, count_flow_items(l.value));
    } else if (level == 3) {
      if (job_key_.empty() || !job_) return;
      // The dash line is the step itself and may also hold its first key. "- uses: x" adds one
      // step and one use, while "- name: Build" followed by "run: make" adds one step here and one
      // run in the deeper branch.
      if (job_key_ == "steps" && t.front() == '-') {
        api_config::bump_counter(job_->steps);
        if (t.find("uses:") != std::string_view::npos) api_config::bump_counter(job_->uses);
        if (t.find("run:") != std::string_view::npos) api_config::bump_counter(job_->runs);
      } else if (job_key_ == "needs") {
        if (t.front() == '-' || l.has_colon) api_config::bump_counter(job_->needs);
      } else if (job_key_ == "strategy") {
        const std::size_t colon = t.find(':');
        if (unquote_scalar(colon == std::string_view::npos ? t : t.substr(0, colon)) == "matrix") {
          api_config::bump_counter(job_->matrix);
        }
      }
    } else if (job_key_ == "steps" && job_) {
      const std::string key = key_before_colon(t);
      if (key == "run") api_config::bump_counter(job_->runs);
      if (key == "uses") api_config::bump_counter(job_->uses);
    }
  }

  // Does nothing when no job is open, so it can be called at every possible end of a job without
  // producing a second row.
  void finish_job() {
    if (!job_) return;
    WorkflowJob job = std::move(*job_);
    // Moving the value out leaves the optional engaged, so without this reset the next call would
    // add a row from the emptied job.
    job_.reset();
    std::string cell = job.name.empty() ? job.id : job.id + " (" + job.name + ")";
    std::string exec = "A:" + std::to_string(job.uses) + " R:" + std::to_string(job.runs);
    if (job.matrix != 0) exec += " M";
    // The cells follow the header Job, Runner, Flow, Execution. A job with one need, three steps,
    // one use, two runs and a matrix reads "N:1 S:3" and "A:1 R:2 M".
    rows_.push_back({truncate_text_2mib(cell),
                     truncate_text_2mib(job.runs_on.empty() ? api_config::kEmDash : job.runs_on),
                     "N:" + std::to_string(job.needs) + " S:" + std::to_string(job.steps), std::move(exec)});
  }

  // The job count is the number of finished rows, so this must run after the last finish_job() and
  // before rows_ is moved away.
  std::vector<std::string> paragraph() const {
    std::vector<std::string> lines = {"Jobs: " + std::to_string(rows_.size()),
                                      "Triggers: " + std::to_string(triggers_)};
    if (!name_.empty()) lines.push_back("Name: " + truncate_text_2mib(name_));
    if (permissions_) lines.emplace_back("Top-level permissions: present");
    return lines;
  }

  std::vector<std::vector<std::string>> rows_;

 private:
  // Any top-level line ends the open job. Only "jobs" turns jobs_ on, and every other line turns
  // it off, which keeps the children of other sections out of the table.
  void top_line(const api_config::YamlKeyLine& l) {
    finish_job();
    job_key_.clear();
    if (!l.has_colon) {
      jobs_ = false;
      top_key_.clear();
      return;
    }
    if (l.key == "name") {
      if (!l.value.empty()) name_ = truncate_text_2mib(l.value);
      top_key_.clear();
      jobs_ = false;
    } else if (l.key == "on") {
      top_key_ = "on";
      api_config::bump_counter(triggers_, count_flow_items(l.value));
      jobs_ = false;
    } else if (l.key == "permissions") {
      permissions_ = true;
      top_key_ = "permissions";
      jobs_ = false;
    } else {
      top_key_.clear();
      jobs_ = l.key == "jobs";
    }
  }

  IndentLevels levels_;
  std::string name_, top_key_, job_key_;
  std::uint64_t triggers_ = 0;
  bool permissions_ = false, jobs_ = false;
  // Empty between jobs; the branches for deeper levels test it before they touch a counter.
  std::optional<WorkflowJob> job_;
};

}  // namespace

ConvertResult convert_github_actions(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text, api_config::read_utf8_input(input_path, options, kWorkflowMaxInput,
                                                                          "GitHub Actions workflow input",
                                                                          "GitHub Actions workflow must be UTF-8: "));
  return convert_github_actions_text(text, options, sink);
}

ConvertResult convert_github_actions_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  // Text the loader refuses stops here. From the result only the warnings are used, since the rows
  // come from the line scan.
  LQ_ASSIGN_OR_RETURN(YamlPreview preview, load_yaml_document(text));
  WorkflowScan scan;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) scan.line(*line);
  // No later line closes the last job, so without this call its row would be missing.
  scan.finish_job();
  if (scan.rows_.empty()) return ConvertError::invalid("GitHub Actions workflow requires a non-empty jobs map");
  Warnings warnings = std::move(preview.warnings);
  warnings.emplace_back(
      "GitHub Actions run/uses commands, expressions, environment and secret values are omitted; "
      "actions, workflows, artifacts, runners and network operations are never executed");
  warnings.emplace_back(
      "Workflow triggers, permissions, matrix expansion, reusable workflows and expressions are "
      "summarized without evaluation");
  // Taken before the next statement moves the rows out, otherwise the job count could be wrong.
  const std::vector<std::string> paragraph = scan.paragraph();
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "GitHub Actions workflow", paragraph, {"Job", "Runner", "Flow", "Execution"}, std::move(scan.rows_), true);
  FormatNotice notice(sink, std::string("github-actions"), std::string("GitHub Actions workflow"),
                      LabelRule::WhenTitleEmpty,
                      std::string("GitHub Actions jobs and steps are rendered as inert metadata; no workflow execution "
                                  "or dispatch is performed"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
