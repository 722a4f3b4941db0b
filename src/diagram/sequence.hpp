// The shared sequence renderer: participants side by side with a dashed lifeline under
// each, messages as horizontal arrows from top to bottom in source order. One fixed look.
//
// render_sequence_diagram only reads the diagram. It fails only when the diagram holds more
// participants or messages than the caps below, with LimitExceeded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/page.hpp"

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

struct SequenceDiagram {
  // Used only when `participants` is empty: each name becomes a box participant.
  std::vector<std::string> participant_names;
  std::vector<SequenceParticipant> participants;
  std::vector<SequenceMessage> messages;
  std::string source_text;
  bool autonumber = false;
};

inline constexpr std::size_t kMaxSequenceParticipants = 10000;
inline constexpr std::size_t kMaxSequenceMessages = 200000;

// "{label} exceeds maximum participants (10000)" and "... maximum messages (200000)".
ConvertError sequence_participants_limit_error(std::string_view label);
ConvertError sequence_messages_limit_error(std::string_view label);

// Page 1 of format "sequence_diagram" with the diagram's source text embedded.
Result<Page> render_sequence_diagram(const SequenceDiagram& diagram);

// Draws one participant figure (box or actor, with its label) centred on cx in the band
// whose top is band_top; called once for the top band and once for the bottom band.
void draw_sequence_participant(std::vector<Node>& nodes, const SequenceParticipant& participant, double cx,
                               double column_width, double band_top);

}  // namespace lq
