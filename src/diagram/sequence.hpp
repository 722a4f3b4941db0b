// The shared sequence renderer: participants side by side with a dashed lifeline under
// each, messages as horizontal arrows from top to bottom in source order, with the frames,
// notes and activation bars written between them. One fixed look.
//
// render_sequence_diagram only reads the diagram. It fails only when the diagram holds more
// participants or messages (marks count as messages) than the caps below, with
// LimitExceeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"
#include "core/page_body_format.hpp"

namespace lq {

struct SequenceParticipant {
  std::string id;
  std::string label;
  bool actor = false;
};

struct SequenceMessage {
  std::string from;
  std::string to;
  std::string text;
  bool dashed = false;
  // Activations this message changes: it starts one on its receiver ("->>+"), or ends the
  // innermost one of its sender ("-->>-"). Drawn as a bar over the lifeline.
  bool activates_receiver = false;
  bool deactivates_sender = false;
};

// What a sequence diagram draws between its messages, in source order: frames round a run
// of messages ("alt" ... "else" ... "end"), notes beside or over lifelines, and activation
// bars begun and ended by name.
enum class SequenceMarkKind : std::uint8_t {
  FrameOpen,     // `keyword` is the frame's word ("alt", "loop", "rect", ...), `text` its label
  FrameSection,  // a dashed divider inside the open frame ("else", "and", "option"), `text` its label
  FrameClose,
  Note,        // `text` over or beside the participants of `over` (one or two), by `side`
  Activate,    // the bar of `over[0]` begins at the last message
  Deactivate,  // its innermost open bar ends at the last message
};

enum class SequenceNoteSide : std::uint8_t { Over, Left, Right };

struct SequenceMark {
  SequenceMarkKind kind = SequenceMarkKind::Note;
  // How many messages come before the mark.
  std::size_t at = 0;
  std::string keyword;
  std::string text;
  std::vector<std::string> over;  // participant labels
  SequenceNoteSide side = SequenceNoteSide::Over;
};

struct SequenceDiagram {
  // Used only when `participants` is empty: each name becomes a box participant.
  std::vector<std::string> participant_names;
  std::vector<SequenceParticipant> participants;
  std::vector<SequenceMessage> messages;
  std::vector<SequenceMark> marks;
  std::string source_text;
  bool autonumber = false;
};

inline constexpr std::size_t kMaxSequenceParticipants = 10000;
inline constexpr std::size_t kMaxSequenceMessages = 200000;

// "{label} exceeds maximum participants (10000)" and "... maximum messages (200000)".
ConvertError sequence_participants_limit_error(std::string_view label);
ConvertError sequence_messages_limit_error(std::string_view label);

// Page 1 of format "sequence_diagram" with the diagram's source text embedded. With `ahead`
// (the sink's PageSink::body_format) its nodes are written into the page's body as they are
// drawn, and the body's budget may end the drawing early.
Result<Page> render_sequence_diagram(const SequenceDiagram& diagram,
                                     const std::optional<PageBodyFormat>& ahead = std::nullopt);

// Draws one participant figure (box or actor, with its label) centred on cx in the band
// whose top is band_top; called once for the top band and once for the bottom band.
void draw_sequence_participant(std::vector<Node>& nodes, const SequenceParticipant& participant, double cx,
                               double column_width, double band_top);

}  // namespace lq
