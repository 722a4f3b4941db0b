// The Microsoft Project XML reader: streams the document through the pull parser (no tree
// is built) and keeps the project's name and, per Task record, the fields the Gantt pages
// draw. Every other element is skipped; document type declarations are refused.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/converter.hpp"
#include "core/read_input.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/diagram_sniff.hpp"
#include "diagram/project/project_schedule.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// Upper bounds for one conversion. The input and event limits are combined with the caller's
// options through std::min, so options can lower them but not raise them. The others are fixed
// here.
constexpr std::uint64_t kMaxInputBytes = 67108864;
constexpr std::uint64_t kMaxEvents = 1000000;
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxTasks = 100000;
constexpr std::uint64_t kMaxLinks = 500000;
constexpr std::uint64_t kMaxCapturedBytes = 33554432;
constexpr std::uint64_t kMaxFieldBytes = 1048576;

enum class Field {
  ProjectName,
  Uid,
  Name,
  Start,
  Finish,
  Summary,
  Milestone,
  OutlineLevel,
  PercentComplete,
  Predecessor
};

// The field an element captures, by its own local name and its parent's.
std::optional<Field> field_of(std::string_view name, std::string_view parent, bool task_open, bool have_project_name) {
  // The first project name that ends wins, even an empty one, since store then sets project_name_.
  // Inside an open task this pair captures nothing.
  if (name == "Name" && parent == "Project") {
    if (!task_open && !have_project_name) return Field::ProjectName;
    return std::nullopt;
  }
  if (!task_open) return std::nullopt;
  if (parent == "Task") {
    if (name == "UID") return Field::Uid;
    if (name == "Name") return Field::Name;
    if (name == "Start") return Field::Start;
    if (name == "Finish") return Field::Finish;
    if (name == "Summary") return Field::Summary;
    if (name == "Milestone") return Field::Milestone;
    if (name == "OutlineLevel") return Field::OutlineLevel;
    if (name == "PercentComplete") return Field::PercentComplete;
  }
  // The test looks at the immediate parent alone, so the link's other children are skipped.
  if (name == "PredecessorUID" && parent == "PredecessorLink") return Field::Predecessor;
  return std::nullopt;
}

// Decimal digits with an optional leading '+' (and '-' when allowed), checked for the
// target type's range.
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus) {
  std::string_view digits = text;
  bool negative = false;
  // The plus is dropped because std::from_chars does not accept one. At most one sign is removed,
  // so "+-5" still holds a '-' and fails the digit check below.
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
  } else if (allow_minus && !digits.empty() && digits[0] == '-') {
    negative = true;
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // The sign stays in front of the digits for the conversion.
  const std::string_view number = negative ? text.substr(text.size() - digits.size() - 1) : digits;
  const char* last = number.data() + number.size();
  T value{};
  const auto [end, ec] = std::from_chars(number.data(), last, value);
  // A value too large for T lands here as well: "300" read as std::uint8_t gives nothing rather
  // than a wrapped number.
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// Any other text, empty text included, reads as false and raises no warning.
bool is_true_text(std::string_view text) { return text == "true" || text == "TRUE" || text == "True" || text == "1"; }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Subtracting b from the maximum tests for overflow without performing the addition that would
  // wrap.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

ConvertError limit_error(std::string_view head, std::uint64_t limit, std::string_view tail) {
  return ConvertError::limit(std::string(head) + std::to_string(limit) + std::string(tail));
}

// Turns parser events into tasks with three pieces of state: the stack of open element names, the
// task being filled and the field being captured. A start tag may open a task or a capture, text
// events append to the capture, and the matching end tag passes it to store, which writes into the
// open task. The Task end tag moves that task into tasks_. Call finish once, after the last event,
// because it moves the tasks out. An error from a method ends the read, so nothing is rolled back.
class ProjectReader {
 public:
  Status start(const xml::XmlTag& tag) {
    // With 64 elements open the next start tag is refused. Empty-element tags are not pushed and
    // do not meet this check.
    if (stack_.size() >= kMaxDepth)
      return limit_error("Microsoft Project XML exceeds ", kMaxDepth, " levels of nesting");
    std::string name = utf8_lossy(xml::local_name(tag.name));
    if (!root_seen_) {
      LQ_TRY(check_root(name, tag));
    } else if (name == "Task" && parent() == "Tasks") {
      if (task_) return ConvertError::invalid("Microsoft Project XML contains nested Task elements");
      if (tasks_.size() >= kMaxTasks) return limit_error("Microsoft Project XML exceeds ", kMaxTasks, " tasks");
      task_.emplace();
    } else if (const auto field = field_of(name, parent(), task_.has_value(), project_name_.has_value())) {
      // The element itself is pushed below, hence the + 1: for Project/Tasks/Task/Name the stack
      // holds 3 names here and the capture depth is 4.
      capture_ = Capture{{}, stack_.size() + 1, *field};
    }
    // The push comes after the checks above because parent() must still name the enclosing element
    // there.
    stack_.push_back(std::move(name));
    root_seen_ = true;
    return ok_status();
  }

  Status end(const xml::XmlTag& tag) {
    const std::string name = utf8_lossy(xml::local_name(tag.name));
    if (stack_.empty() || stack_.back() != name) {
      return ConvertError::invalid("Microsoft Project XML has mismatched element tags");
    }
    // A child of the captured element ends at a greater depth and so leaves the capture open. The
    // comparison needs the stack before its pop.
    if (capture_ && capture_->depth == stack_.size()) {
      Capture done = std::move(*capture_);
      capture_.reset();
      LQ_TRY(store(done));
    }
    // The ending element is still on the stack, so size 3 means Project, Tasks, Task. A Task
    // element deeper inside a record does not close it.
    if (name == "Task" && stack_.size() == 3 && stack_[1] == "Tasks" && task_) {
      ProjectTask task = std::move(*task_);
      task_.reset();
      // A name that is missing or blank after trimming is replaced by the task's 1-based position:
      // with two tasks stored, this one becomes "Task 3".
      if (task.name.empty()) task.name = "Task " + std::to_string(tasks_.size() + 1);
      tasks_.push_back(std::move(task));
    }
    stack_.pop_back();
    return ok_status();
  }

  // An empty-element tag gets no end call, so it is neither pushed nor captured. A field written
  // this way keeps the value it had, and an empty project Name leaves room for a later one.
  Status empty(const xml::XmlTag& tag) {
    const std::string name = utf8_lossy(xml::local_name(tag.name));
    if (!root_seen_) {
      LQ_TRY(check_root(name, tag));
    } else if (name == "Task" && parent() == "Tasks") {
      return ConvertError::invalid("Microsoft Project XML contains an empty Task element");
    }
    root_seen_ = true;
    return ok_status();
  }

  Status text(std::string_view raw) {
    // The checks run before append decides whether the text is wanted, so malformed text in a
    // skipped element also fails the conversion.
    if (const auto fault = utf8_error_text(raw)) return ConvertError::invalid("invalid Project XML text: " + *fault);
    auto unescaped = xml::unescape_xml(raw);
    if (!unescaped.ok()) return ConvertError::invalid("invalid Project XML entity: " + unescaped.error().message);
    return append(*unescaped);
  }

  Status cdata(std::string_view raw) {
    if (const auto fault = utf8_error_text(raw)) return ConvertError::invalid("invalid Project XML CDATA: " + *fault);
    // CDATA is literal, so it is not unescaped: "&amp;" stays five characters.
    return append(raw);
  }

  Status reference(std::string_view name) {
    LQ_ASSIGN_OR_RETURN(const std::string resolved, xml::resolve_entity_ref(name, "Project XML"));
    return append(resolved);
  }

  Result<ProjectSchedule> finish() {
    // An open element, task or capture means the input stopped early. Input without any element
    // fails here too, through root_seen_.
    if (!root_seen_ || !stack_.empty() || task_ || capture_) {
      return ConvertError::invalid("Microsoft Project XML ended inside an incomplete document or Task");
    }
    if (tasks_.empty()) return ConvertError::invalid("Microsoft Project XML contains no Tasks/Task records");
    ProjectSchedule schedule;
    if (invalid_dates_ > 0) {
      schedule.warnings.push_back(std::to_string(invalid_dates_) +
                                  " invalid Microsoft Project date value(s) were omitted");
    }
    if (invalid_values_ > 0) {
      schedule.warnings.push_back(std::to_string(invalid_values_) +
                                  " invalid or out-of-range Microsoft Project progress/outline value(s) were clamped "
                                  "or defaulted");
    }
    const std::string_view title = project_name_ ? trim_unicode_white_space(*project_name_) : std::string_view();
    schedule.title = title.empty() ? "Microsoft Project schedule" : std::string(title);
    schedule.tasks = std::move(tasks_);
    return schedule;
  }

 private:
  struct Capture {
    std::string text;
    std::size_t depth = 0;  // the depth once the captured element's start tag was pushed
    Field field = Field::Name;
  };

  // The view points into stack_, so use it before the next push or pop. It is empty at the root.
  std::string_view parent() const { return stack_.empty() ? std::string_view() : std::string_view(stack_.back()); }

  // Both the local name and the namespace declaration must match. The error is "unsupported"
  // rather than "invalid" because the input may be well-formed XML of another kind.
  static Status check_root(std::string_view name, const xml::XmlTag& tag) {
    if (name != "Project" || !declares_project_namespace(tag)) {
      return ConvertError::unsupported("XML is not a Microsoft Project XML interchange document");
    }
    return ok_status();
  }

  // Only text directly inside the captured element counts, under the document's and the
  // field's byte limits.
  Status append(std::string_view piece) {
    if (!capture_ || stack_.size() != capture_->depth) return ok_status();
    // Counts unescaped bytes over the whole document, surrounding white space included, and
    // ignores text outside captures.
    captured_bytes_ = saturating_add(captured_bytes_, piece.size());
    if (captured_bytes_ > kMaxCapturedBytes) {
      return limit_error("Microsoft Project XML text exceeds ", kMaxCapturedBytes, " bytes");
    }
    // The check above has already bounded the piece, so this sum cannot wrap. A field of exactly
    // 1048576 bytes is accepted.
    if (capture_->text.size() + piece.size() > kMaxFieldBytes) {
      return limit_error("Microsoft Project XML field exceeds ", kMaxFieldBytes, " bytes");
    }
    capture_->text.append(piece);
    return ok_status();
  }

  void count_invalid_value() { invalid_values_ = saturating_add(invalid_values_, 1); }

  // Applies one finished field to the open task. When a field repeats, the later element
  // overwrites the earlier one, except that predecessors accumulate. The trimmed value is a view
  // into the capture's text, so strings are copied out of it.
  Status store(const Capture& capture) {
    const std::string_view value = trim_unicode_white_space(capture.text);
    if (capture.field == Field::ProjectName) {
      project_name_ = std::string(value);
      return ok_status();
    }
    if (!task_) return ok_status();
    ProjectTask& task = *task_;
    switch (capture.field) {
      case Field::ProjectName: break;
      case Field::Name: task.name = std::string(value); break;
      // An unreadable UID leaves the task without one and is not counted as a warning.
      case Field::Uid: task.uid = parse_decimal<std::uint32_t>(value, false); break;
      case Field::Start:
      case Field::Finish: {
        auto& slot = capture.field == Field::Start ? task.start : task.finish;
        slot = parse_project_date(value);
        // Empty dates are simply absent. Unreadable text is counted for the warning and also
        // clears a date set earlier.
        if (!slot && !value.empty()) invalid_dates_ = saturating_add(invalid_dates_, 1);
        break;
      }
      case Field::PercentComplete: {
        if (value.empty()) break;
        // The wide signed type lets out-of-range numbers parse so they can be clamped: "250" is
        // counted and becomes 100, "-5" is counted and becomes 0. Text such as "45%" is counted
        // and leaves the percentage unchanged.
        const auto parsed = parse_decimal<std::int64_t>(value, true);
        if (!parsed) {
          count_invalid_value();
          break;
        }
        if (*parsed < 0 || *parsed > 100) count_invalid_value();
        task.percent_complete = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*parsed, 0, 100));
        break;
      }
      case Field::OutlineLevel: {
        if (value.empty()) break;
        // "12" parses and is lowered to 8 without a warning, while "300" or "-1" does not parse,
        // is counted and leaves the level unchanged.
        const auto parsed = parse_decimal<std::uint8_t>(value, false);
        if (!parsed) {
          count_invalid_value();
          break;
        }
        task.outline_level = std::min<std::uint8_t>(*parsed, 8);
        break;
      }
      case Field::Summary: task.summary = is_true_text(value); break;
      case Field::Milestone: task.milestone = is_true_text(value); break;
      case Field::Predecessor: {
        if (value.empty()) break;
        const auto uid = parse_decimal<std::uint32_t>(value, false);
        // Unlike the other fields, a bad predecessor fails the whole conversion instead of being
        // defaulted.
        if (!uid) return ConvertError::invalid("Microsoft Project PredecessorUID is invalid");
        // The total runs across all tasks, not per task, and repeated links count again.
        links_ = saturating_add(links_, 1);
        if (links_ > kMaxLinks) return limit_error("Microsoft Project XML exceeds ", kMaxLinks, " predecessor links");
        task.predecessors.push_back(*uid);
        break;
      }
    }
    return ok_status();
  }

  // Local names of the open elements, outermost first, so index 0 is the root.
  std::vector<std::string> stack_;
  bool root_seen_ = false;
  std::optional<ProjectTask> task_;
  std::optional<Capture> capture_;
  std::optional<std::string> project_name_;
  std::vector<ProjectTask> tasks_;
  std::uint64_t captured_bytes_ = 0;
  std::uint64_t links_ = 0;
  std::uint64_t invalid_dates_ = 0;
  std::uint64_t invalid_values_ = 0;
};

Result<ProjectSchedule> read_project_schedule(std::string_view bytes, std::uint64_t budget) {
  xml::XmlReaderOptions reader_options;
  reader_options.check_end_names = true;
  // A field can arrive in several pieces, as in "R &amp; D". Trimming them separately could lose
  // the inner spaces, so store trims the joined text.
  reader_options.trim_text = false;
  xml::XmlReader reader(bytes, reader_options);
  ProjectReader project;
  for (std::uint64_t events = 0;; ++events) {
    // Every event counts, the end of input included; the budget is checked before the next
    // event is read, so a budget of 0 reads nothing.
    if (events >= budget) return limit_error("Microsoft Project XML exceeds ", budget, " parser events");
    auto event = reader.next();
    if (!event.ok()) return ConvertError::invalid("invalid Project XML: " + event.error().message);
    switch (event->kind) {
      case xml::XmlEventKind::Start: LQ_TRY(project.start(event->tag)); break;
      case xml::XmlEventKind::End: LQ_TRY(project.end(event->tag)); break;
      case xml::XmlEventKind::Empty: LQ_TRY(project.empty(event->tag)); break;
      case xml::XmlEventKind::Text: LQ_TRY(project.text(event->content)); break;
      case xml::XmlEventKind::CData: LQ_TRY(project.cdata(event->content)); break;
      case xml::XmlEventKind::Reference: LQ_TRY(project.reference(event->content)); break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("Microsoft Project XML document type declarations are not supported");
      // These events leave the capture open, so field text on both sides of a comment is joined.
      case xml::XmlEventKind::Comment:
      case xml::XmlEventKind::Declaration:
      case xml::XmlEventKind::ProcessingInstruction: break;
      case xml::XmlEventKind::Eof: return project.finish();
    }
  }
}

}  // namespace

ConvertResult convert_projectxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(
      const auto bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxInputBytes), "Microsoft Project XML input"));
  // The view borrows from bytes, which stays alive until the nested call has returned.
  return convert_projectxml_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options,
                                  sink);
}

ConvertResult convert_projectxml_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(auto schedule, read_project_schedule(bytes, std::min(options.max_xml_events, kMaxEvents)));
  return render_project_schedule(std::move(schedule), options.max_pages, sink);
}

}  // namespace lq
