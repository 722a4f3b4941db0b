// PlantUML sequence diagrams in two passes: the participant declarations and the numbering
// switch first, so that declarations stand before implicit participants wherever they are
// written, then the messages. Grouping lines skip only themselves.
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "base/text_lines.hpp"
#include "diagram/internal.hpp"
#include "diagram/plantuml/plantuml.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

// Turns the text into a SequenceDiagram through one SequenceBuilder, which fills the caller's
// diagram in place. Declarations record each participant's display name and its alias; messages
// then map both endpoints through those aliases and add a participant for an endpoint not seen
// before. The set of names therefore has to be filled by the first pass before any message is
// resolved. A line with no arrow or an empty endpoint is passed over, while exceeding a
// participant or message limit ends the parse with an error.
constexpr std::array<std::string_view, 8> kParticipantKeywords = {
    "participant ", "actor ", "boundary ", "control ", "entity ", "database ", "collections ", "queue "};

struct SequenceArrow {
  std::string_view token;
  bool dashed;
  bool reversed;
};

// Tried in this order, so the longer tokens must stand first: "->" also occurs inside "-->", and
// "A --> B" split at "->" would leave "A -" as the left endpoint.
constexpr std::array<SequenceArrow, 4> kArrows = {
    {{"-->", true, false}, {"<--", true, true}, {"->", false, false}, {"<-", false, true}}};

std::optional<std::string_view> participant_keyword(std::string_view line) {
  for (const std::string_view keyword : kParticipantKeywords) {
    if (starts_with(line, keyword)) return keyword;
  }
  return std::nullopt;
}

class SequenceBuilder {
 public:
  explicit SequenceBuilder(SequenceDiagram& diagram) : d_(diagram) {}

  // For "participant "Web shop" as W" the name is Web shop and the key W; without " as " both are
  // the same text. A name declared again adds no second participant, but its new alias is still
  // recorded.
  Status declaration(std::string_view keyword, std::string_view line) {
    const std::string_view rest = trim(line.substr(keyword.size()));
    std::string_view name = strip_quotes(rest);
    std::string_view key = name;
    if (const std::size_t as = rest.find(" as "); as != std::string_view::npos) {
      name = strip_quotes(trim(rest.substr(0, as)));
      key = strip_quotes(trim(rest.substr(as + 4)));
    }
    if (name.empty()) return ok_status();
    if (names_.count(std::string(name)) == 0) LQ_TRY(add(key, name, keyword == "actor "));
    if (!key.empty()) aliases_[std::string(key)] = std::string(name);
    return ok_status();
  }

  // Returns the display name, which is what messages store. An alias always leads to a name
  // already added, so only an endpoint that is neither alias nor known name becomes an implicit
  // participant, never an actor.
  Result<std::string> resolve(std::string_view endpoint) {
    const auto it = aliases_.find(std::string(endpoint));
    std::string name = it == aliases_.end() ? std::string(endpoint) : it->second;
    if (names_.count(name) == 0) LQ_TRY(add(endpoint, name, false));
    return name;
  }

  Status message(std::string_view line) {
    for (const SequenceArrow& arrow : kArrows) {
      const std::size_t at = line.find(arrow.token);
      if (at == std::string_view::npos) continue;
      const std::string_view left = strip_quotes(trim(line.substr(0, at)));
      const std::string_view after = line.substr(at + arrow.token.size());
      std::string_view right = strip_quotes(trim(after));
      std::string_view text;
      if (const std::size_t colon = after.find(':'); colon != std::string_view::npos) {
        right = strip_quotes(trim(after.substr(0, colon)));
        text = trim(after.substr(colon + 1));
      }
      // "A <-- B : ok" is a dashed message from B to A. The sender is resolved first, so for two
      // new endpoints B also becomes a participant before A.
      const std::string_view from_text = arrow.reversed ? right : left;
      const std::string_view to_text = arrow.reversed ? left : right;
      if (from_text.empty() || to_text.empty()) return ok_status();
      LQ_ASSIGN_OR_RETURN(std::string from, resolve(from_text));
      LQ_ASSIGN_OR_RETURN(std::string to, resolve(to_text));
      if (d_.messages.size() >= kMaxSequenceMessages) return sequence_messages_limit_error(kPlantumlLabel);
      d_.messages.push_back({std::move(from), std::move(to), std::string(text), arrow.dashed});
      return ok_status();
    }
    return ok_status();
  }

 private:
  // Does not look for duplicates: callers check names_ first, which keeps participant_names and
  // participants free of repeats.
  Status add(std::string_view id, std::string_view name, bool actor) {
    if (d_.participants.size() >= kMaxSequenceParticipants) return sequence_participants_limit_error(kPlantumlLabel);
    names_.emplace(name);
    d_.participant_names.emplace_back(name);
    d_.participants.push_back({std::string(id), std::string(name), actor});
    return ok_status();
  }

  SequenceDiagram& d_;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::string> aliases_;
};

// Matters for lines that contain an arrow without being messages, such as "alt a -> b". "end" is
// compared whole, so that a participant whose name merely begins with it can still send.
bool skipped_message_line(std::string_view line) {
  if (line.empty() || starts_with(line, "'") || starts_with(line, "@") || starts_with(line, "/'")) return true;
  if (line == "end") return true;
  for (std::string_view head : {"autonumber", "activate ", "deactivate ", "alt ", "opt ", "loop ", "else"}) {
    if (starts_with(line, head)) return true;
  }
  return participant_keyword(line).has_value();
}

}  // namespace

Result<SequenceDiagram> parse_plantuml_sequence_diagram(std::string_view text) {
  SequenceDiagram diagram;
  SequenceBuilder builder(diagram);
  TextLines first(text);
  while (const std::optional<std::string_view> raw = first.next()) {
    const std::string_view line = trim(*raw);
    if (line == "autonumber" || starts_with(line, "autonumber ")) {
      diagram.autonumber = true;
    } else if (const auto keyword = participant_keyword(line)) {
      LQ_TRY(builder.declaration(*keyword, line));
    }
  }
  TextLines second(text);
  while (const std::optional<std::string_view> raw = second.next()) {
    const std::string_view line = trim(*raw);
    if (!skipped_message_line(line)) LQ_TRY(builder.message(line));
  }
  // Declarations alone are enough for a diagram; only a text with neither participants nor
  // messages is refused.
  if (diagram.participant_names.empty() && diagram.messages.empty()) {
    return ConvertError::invalid("no sequence elements found in PlantUML");
  }
  diagram.source_text = std::string(text);
  return diagram;
}

}  // namespace lq
