// The Mermaid sequence reader: participant and actor declarations with aliases, the
// autonumber switch and message lines with four arrow forms; every other line is ignored.
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "base/text_lines.hpp"
#include "diagram/internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

struct SequenceArrow {
  std::string_view token;
  bool dashed;
};

constexpr std::array<SequenceArrow, 4> kArrows = {{{"-->>", true}, {"->>", false}, {"-->", true}, {"->", false}}};

class SequenceBuilder {
 public:
  explicit SequenceBuilder(SequenceDiagram& diagram) : diagram_(diagram) {}

  // Appends one participant unless its label is already known.
  Status ensure(std::string_view id_text, std::string_view label_text, bool actor) {
    const std::string_view id = strip_quotes(trim(id_text));
    std::string_view label = strip_quotes(trim(label_text));
    if (label.empty()) label = id;
    if (id.empty() || labels_.count(std::string(label)) != 0) return ok_status();
    if (diagram_.participants.size() >= kMaxSequenceParticipants) {
      return sequence_participants_limit_error(kTextDiagramLabel);
    }
    labels_.emplace(label);
    diagram_.participant_names.emplace_back(label);
    diagram_.participants.push_back({std::string(id), std::string(label), actor});
    return ok_status();
  }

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
      LQ_TRY(ensure(sender, sender_label, false));
      LQ_TRY(ensure(receiver, receiver_label, false));
      if (diagram_.messages.size() >= kMaxSequenceMessages) return sequence_messages_limit_error(kTextDiagramLabel);
      diagram_.messages.push_back(
          {sender_label, receiver_label, std::string(text), arrow.dashed, activates, deactivates});
      return ok_status();
    }
    return ok_status();
  }

 private:
  std::string label_of(std::string_view name) const {
    const auto it = aliases_.find(std::string(name));
    return it == aliases_.end() ? std::string(name) : it->second;
  }

  SequenceDiagram& diagram_;
  std::unordered_map<std::string, std::string> aliases_;
  std::unordered_set<std::string> labels_;
};

}  // namespace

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
    } else {
      LQ_TRY(builder.message(line));
    }
  }
  diagram.source_text = std::string(text);
  return diagram;
}

}  // namespace lq
