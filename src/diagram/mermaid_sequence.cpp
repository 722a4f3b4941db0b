// The Mermaid sequence reader: participant and actor declarations with aliases, the
// autonumber switch, message lines with four arrow forms, frames ("alt", "loop", "opt",
// "par", "critical", "break", "rect" with their "else", "and" and "option" sections and
// their "end"), notes and activations; every other line is ignored.
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

// Reads a sequence text line by line into a SequenceDiagram. The parse function sorts lines by
// their first word and hands them to one builder, whose aliases, known labels and open blocks
// carry over from line to line. Messages go into one list; notes, frames and activations go into a
// second list of marks, which record how many messages came before them. Participants are added
// when declared or first mentioned, so their order follows the text. A line is tried as a message
// last, after the keyword forms.
struct SequenceArrow {
  std::string_view token;
  bool dashed;
};

// Longer tokens stand before the ones they contain. With "->" first, "A-->>B" would be cut into
// the sender "A-" and the receiver ">B".
constexpr std::array<SequenceArrow, 4> kArrows = {{{"-->>", true}, {"->>", false}, {"-->", true}, {"->", false}}};

constexpr std::string_view kFrameWords[] = {"alt", "loop", "opt", "par", "critical", "break", "rect"};
constexpr std::string_view kSectionWords[] = {"else", "and", "option"};

SequenceMark new_mark(SequenceMarkKind kind, std::string_view keyword = {}, std::string_view text = {}) {
  SequenceMark m;
  m.kind = kind;
  m.keyword = std::string(keyword);
  m.text = std::string(text);
  return m;
}

// "Note" in any letter case followed by a space.
bool note_line(std::string_view line) { return line.size() > 5 && equals_ascii_ci(line.substr(0, 5), "note "); }

// Writes straight into the diagram it was given and keeps a reference to it, so the diagram must
// outlive the builder. After a limit error the diagram still holds what was added before.
class SequenceBuilder {
 public:
  explicit SequenceBuilder(SequenceDiagram& diagram) : diagram_(diagram) {}

  // Appends one participant unless its label is already known.
  Status ensure(std::string_view id_text, std::string_view label_text, bool actor) {
    const std::string_view id = strip_quotes(trim(id_text));
    std::string_view label = strip_quotes(trim(label_text));
    if (label.empty()) label = id;
    // Labels, not ids, tell participants apart, so two ids with the same label share one
    // participant. The test comes before the cap, so a known label still passes when the list is
    // full.
    if (id.empty() || labels_.count(std::string(label)) != 0) return ok_status();
    if (diagram_.participants.size() >= kMaxSequenceParticipants) {
      return sequence_participants_limit_error(kTextDiagramLabel);
    }
    labels_.emplace(label);
    diagram_.participant_names.emplace_back(label);
    diagram_.participants.push_back({std::string(id), std::string(label), actor});
    return ok_status();
  }

  // "A as Alice" stores the alias from A to Alice and adds a participant with the id A and the
  // label Alice; a later "A->>B: hi" then finds Alice through label_of(). Without " as " the name
  // is its own label. Declaring an id again changes its label for the lines that follow.
  Status declaration(std::string_view rest, bool actor) {
    rest = trim(rest);
    std::string_view name = rest;
    std::string_view alias = rest;
    if (const std::size_t as = rest.find(" as "); as != std::string_view::npos) {
      name = trim(rest.substr(0, as));
      alias = trim(rest.substr(as + 4));
    }
    const std::string_view id = strip_quotes(name);
    const std::string_view label = strip_quotes(alias);
    aliases_[std::string(id)] = std::string(label);
    return ensure(id, label, actor);
  }

  // "A->>+B: at 10:30" gives the sender A, the receiver B with an activation and the text "at
  // 10:30", because the first colon after the arrow ends the receiver. A line without an arrow
  // succeeds and adds nothing.
  Status message(std::string_view line) {
    for (const SequenceArrow& arrow : kArrows) {
      const std::size_t at = line.find(arrow.token);
      if (at == std::string_view::npos) continue;
      const std::string_view sender = trim(line.substr(0, at));
      const std::string_view after = line.substr(at + arrow.token.size());
      std::string_view receiver = trim(after);
      std::string_view text;
      if (const std::size_t colon = after.find(':'); colon != std::string_view::npos) {
        receiver = trim(after.substr(0, colon));
        text = trim(after.substr(colon + 1));
      }
      // "+" and "-" after the arrow activate the receiver and end the sender's activation.
      bool activates = false;
      bool deactivates = false;
      if (!receiver.empty() && (receiver.front() == '+' || receiver.front() == '-')) {
        activates = receiver.front() == '+';
        deactivates = receiver.front() == '-';
        receiver = trim(receiver.substr(1));
      }
      const std::string sender_label = label_of(sender);
      const std::string receiver_label = label_of(receiver);
      // The sender goes first, so of two new names it takes the earlier place among the
      // participants.
      LQ_TRY(ensure(sender, sender_label, false));
      LQ_TRY(ensure(receiver, receiver_label, false));
      // Messages and marks share one cap, tested the same way in mark().
      if (diagram_.messages.size() + diagram_.marks.size() >= kMaxSequenceMessages) {
        return sequence_messages_limit_error(kTextDiagramLabel);
      }
      diagram_.messages.push_back(
          {sender_label, receiver_label, std::string(text), arrow.dashed, activates, deactivates});
      return ok_status();
    }
    return ok_status();
  }

  // A frame's head, a section divider or its end; false when the line is none of these.
  Result<bool> frame_line(std::string_view line) {
    // Takes the innermost open block off the stack. A box leaves no mark, and an "end" with
    // nothing open is used up without an error.
    if (line == "end") {
      if (open_.empty()) return true;
      const bool frame = open_.back();
      open_.pop_back();
      if (frame) LQ_TRY(mark(new_mark(SequenceMarkKind::FrameClose)));
      return true;
    }
    if (mermaid_after_word(line, "box")) {
      // A box groups participants; it draws no frame, but its "end" is its own.
      if (open_.size() >= diagram::kMaxTextDiagramNesting) return diagram::nesting_limit_error(kTextDiagramLabel);
      open_.push_back(false);
      return true;
    }
    // With no earlier messages, "alt ok", a message, "else", a message and "end" leave FrameOpen
    // at 0, FrameSection at 1 and FrameClose at 2.
    for (std::string_view word : kFrameWords) {
      if (const auto rest = mermaid_after_word(line, word)) {
        // Boxes and frames count together towards the nesting bound. The test comes before the
        // push, so the depth can reach the bound but not pass it.
        if (open_.size() >= diagram::kMaxTextDiagramNesting) return diagram::nesting_limit_error(kTextDiagramLabel);
        open_.push_back(true);
        LQ_TRY(mark(new_mark(SequenceMarkKind::FrameOpen, word, *rest)));
        return true;
      }
    }
    for (std::string_view word : kSectionWords) {
      if (const auto rest = mermaid_after_word(line, word)) {
        // A divider belongs to the innermost block; outside a frame, or directly inside a box, it
        // is used up without a mark.
        if (!open_.empty() && open_.back()) {
          LQ_TRY(mark(new_mark(SequenceMarkKind::FrameSection, word, *rest)));
        }
        return true;
      }
    }
    return false;
  }

  // "Note left of A: text", "Note right of A: text", "Note over A: text", "Note over A,B: text".
  Status note(std::string_view line) {
    // The cut is in range because note_line() requires more than five characters.
    std::string_view rest = trim(line.substr(5));
    SequenceMark m = new_mark(SequenceMarkKind::Note);
    if (const auto r = mermaid_after_word(rest, "left of")) {
      m.side = SequenceNoteSide::Left;
      rest = *r;
    } else if (const auto r2 = mermaid_after_word(rest, "right of")) {
      m.side = SequenceNoteSide::Right;
      rest = *r2;
    } else if (const auto r3 = mermaid_after_word(rest, "over")) {
      // This form leaves the side at the default of the mark.
      rest = *r3;
    } else {
      return ok_status();
    }
    const std::size_t colon = rest.find(':');
    // Without a colon the whole rest is taken as names and the text stays empty.
    std::string_view names = rest;
    if (colon != std::string_view::npos) {
      names = trim(rest.substr(0, colon));
      m.text = with_line_breaks(std::string(trim(rest.substr(colon + 1))));
    }
    const std::size_t comma = names.find(',');
    // "A,B" gives two names. Without a comma the length is npos, which takes the whole string as
    // one name.
    std::vector<std::string_view> who = {trim(names.substr(0, comma))};
    if (comma != std::string_view::npos) who.push_back(trim(names.substr(comma + 1)));
    for (std::string_view name : who) {
      // A missing name drops the note without an error.
      if (name.empty()) return ok_status();
      const std::string label = label_of(name);
      LQ_TRY(ensure(name, label, false));
      m.over.push_back(label);
    }
    return mark(std::move(m));
  }

  // "activate A" and "deactivate A".
  Status activation(std::string_view name, bool begins) {
    name = trim(name);
    if (name.empty()) return ok_status();
    const std::string label = label_of(name);
    LQ_TRY(ensure(name, label, false));
    // This form becomes a mark of its own, whereas "+" and "-" after an arrow are stored as flags
    // on the message.
    SequenceMark m = new_mark(begins ? SequenceMarkKind::Activate : SequenceMarkKind::Deactivate);
    m.over.push_back(label);
    return mark(std::move(m));
  }

 private:
  Status mark(SequenceMark m) {
    if (diagram_.messages.size() + diagram_.marks.size() >= kMaxSequenceMessages) {
      return sequence_messages_limit_error(kTextDiagramLabel);
    }
    // The number of messages so far is the mark's place in time: 2 puts it after the second
    // message and before the third. Marks with equal numbers are told apart by their order in the
    // list.
    m.at = diagram_.messages.size();
    diagram_.marks.push_back(std::move(m));
    return ok_status();
  }

  // A name without a declaration stands for itself.
  std::string label_of(std::string_view name) const {
    const auto it = aliases_.find(std::string(name));
    return it == aliases_.end() ? std::string(name) : it->second;
  }

  SequenceDiagram& diagram_;
  // From id to label, filled by declarations alone.
  std::unordered_map<std::string, std::string> aliases_;
  // Labels of the participants added so far; ensure() keeps it in step with the diagram's lists.
  std::unordered_set<std::string> labels_;
  // The blocks open at this line: true for a frame, false for a participant box.
  std::vector<bool> open_;
};

}  // namespace

// Fails on a limit alone. A text without participants or messages gives an empty diagram, not an
// error.
Result<SequenceDiagram> parse_mermaid_sequence(std::string_view text) {
  SequenceDiagram diagram;
  SequenceBuilder builder(diagram);
  TextLines lines(text);
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim(*raw);
    if (line.empty() || starts_with(line, "%%") || starts_with(line, "sequenceDiagram")) continue;
    if (line == "autonumber" || starts_with(line, "autonumber ")) {
      diagram.autonumber = true;
    } else if (starts_with(line, "actor ")) {
      LQ_TRY(builder.declaration(line.substr(6), true));
    } else if (starts_with(line, "participant ")) {
      LQ_TRY(builder.declaration(line.substr(12), false));
    } else if (note_line(line)) {
      LQ_TRY(builder.note(line));
    } else if (const auto who = mermaid_after_word(line, "activate")) {
      LQ_TRY(builder.activation(*who, true));
    } else if (const auto whom = mermaid_after_word(line, "deactivate")) {
      LQ_TRY(builder.activation(*whom, false));
    } else {
      // Frames are tried before messages, so "loop until A->B" opens a frame although it holds an
      // arrow.
      LQ_ASSIGN_OR_RETURN(const bool framed, builder.frame_line(line));
      if (!framed) LQ_TRY(builder.message(line));
    }
  }
  diagram.source_text = std::string(text);
  return diagram;
}

}  // namespace lq
