// The sequence renderer: participant columns sized by their label length, lifelines, the
// participant figures in a top and a bottom band, and one message row per message. Path
// numbers have exactly one decimal.
#include <string>
#include <unordered_map>
#include <utility>

#include "diagram/internal.hpp"
#include "diagram/sequence.hpp"
#include "svg/svg_escape.hpp"

namespace lq {
namespace {

constexpr std::string_view kFont = "Helvetica, Arial, sans-serif";
constexpr double kLeft = 48;
constexpr double kColumnGap = 56;
constexpr double kBandHeight = 64;
constexpr double kTopBand = 28;
constexpr double kLifelineTop = 92;
constexpr double kFirstMessage = 140;
constexpr double kMessagePitch = 48;
// Half the width of an activation bar on a lifeline.
constexpr double kBarHalf = 5;

// Sequence path data has one decimal.
diagram::PathBuilder SeqPath() { return diagram::PathBuilder(1); }

Stroke seq_stroke(std::string_view color, double width) {
  return diagram::solid_stroke(color, width, LineCap::Butt, LineJoin::Miter);
}

std::string line(double x1, double y1, double x2, double y2) {
  return SeqPath().raw("M ").pt(x1, y1).raw(" L ").pt(x2, y2).take();
}

std::string triangle(double x1, double y1, double x2, double y2, double x3, double y3) {
  return SeqPath().raw("M ").pt(x1, y1).raw(" L ").pt(x2, y2).raw(" L ").pt(x3, y3).raw(" Z").take();
}

double column_width(const SequenceParticipant& participant) {
  return std::max(7.5 * static_cast<double>(count_scalar_values(participant.label)) + 32, 104.0);
}

}  // namespace

ConvertError sequence_participants_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum participants (" +
                             std::to_string(kMaxSequenceParticipants) + ")");
}

ConvertError sequence_messages_limit_error(std::string_view label) {
  return ConvertError::limit(std::string(label) + " exceeds maximum messages (" + std::to_string(kMaxSequenceMessages) +
                             ")");
}

void draw_sequence_participant(std::vector<Node>& nodes, const SequenceParticipant& participant, double cx,
                               double column_width, double band_top) {
  const double g = band_top;
  if (!participant.actor) {
    std::string d = SeqPath()
                        .raw("M ")
                        .pt(cx - column_width / 2 + 4, g + 14)
                        .raw(" h ")
                        .num(column_width - 8)
                        .raw(" a 4 4 0 0 1 4 4 v ")
                        .num(28)
                        .raw(" a 4 4 0 0 1 -4 4 h -")
                        .num(column_width - 8)
                        .raw(" a 4 4 0 0 1 -4 -4 v -")
                        .num(28)
                        .raw(" a 4 4 0 0 1 4 -4 Z")
                        .take();
    nodes.emplace_back(diagram::path_node(std::move(d), solid_paint("#f1f5f9"), seq_stroke("#2563eb", 1.5)));
    nodes.emplace_back(
        diagram::text_node(cx, g + 36, TextAnchor::Middle, participant.label, kFont, 12, true, "#0f172a"));
    return;
  }
  std::string head =
      SeqPath().raw("M ").pt(cx - 6.5, g + 11).raw(" a 6.5 6.5 0 1 0 13 0 a 6.5 6.5 0 1 0 -13 0 Z").take();
  nodes.emplace_back(diagram::path_node(std::move(head), solid_paint("#f1f5f9"), seq_stroke("#2563eb", 1.6)));
  std::string body = SeqPath()
                         .raw("M ")
                         .pt(cx, g + 17.5)
                         .raw(" L ")
                         .pt(cx, g + 29)
                         .raw(" M ")
                         .pt(cx - 12, g + 21)
                         .raw(" L ")
                         .pt(cx + 12, g + 21)
                         .raw(" M ")
                         .pt(cx, g + 29)
                         .raw(" L ")
                         .pt(cx - 9, g + 42)
                         .raw(" M ")
                         .pt(cx, g + 29)
                         .raw(" L ")
                         .pt(cx + 9, g + 42)
                         .take();
  nodes.emplace_back(diagram::path_node(std::move(body), PaintNone{}, seq_stroke("#2563eb", 1.6)));
  nodes.emplace_back(diagram::text_node(cx, g + 56, TextAnchor::Middle, participant.label, kFont, 12, true, "#0f172a"));
}

Result<Page> render_sequence_diagram(const SequenceDiagram& diagram) {
  std::vector<SequenceParticipant> fallback;
  if (diagram.participants.empty()) {
    for (const std::string& name : diagram.participant_names) fallback.push_back({name, name, false});
  }
  const std::vector<SequenceParticipant>& people = diagram.participants.empty() ? fallback : diagram.participants;
  if (people.size() > kMaxSequenceParticipants) return sequence_participants_limit_error("sequence diagram");
  if (diagram.messages.size() > kMaxSequenceMessages) return sequence_messages_limit_error("sequence diagram");

  std::vector<double> widths;
  std::vector<double> centres;
  std::unordered_map<std::string_view, double> centre_of;
  double x = kLeft;
  double total = 0;
  for (const SequenceParticipant& p : people) {
    const double w = column_width(p);
    const double cx = x + w / 2;
    widths.push_back(w);
    centres.push_back(cx);
    centre_of[p.label] = cx;
    centre_of[p.id] = cx;
    x += w + kColumnGap;
    total += w;
  }
  const double content =
      people.empty() ? 40 : kLeft + total + kColumnGap * static_cast<double>(people.size() - 1) + kLeft;
  const double width = std::max(content, 360.0);
  const double rows = static_cast<double>(std::max<std::size_t>(diagram.messages.size(), 1));
  const double height = (rows + 1) * kMessagePitch + kLifelineTop + kBandHeight + kTopBand;
  const double bottom_band = height - kLifelineTop;

  Page page = new_page(1, "sequence_diagram", width, height);
  page.embedded_source = diagram.source_text;
  Stroke lifeline = seq_stroke("#94a3b8", 1.5);
  lifeline.dash_array = {4, 4};
  for (std::size_t j = 0; j < people.size(); ++j) {
    page.nodes.emplace_back(
        diagram::path_node(line(centres[j], kLifelineTop, centres[j], bottom_band), PaintNone{}, lifeline));
    draw_sequence_participant(page.nodes, people[j], centres[j], widths[j], kTopBand);
    draw_sequence_participant(page.nodes, people[j], centres[j], widths[j], bottom_band);
  }

  // Activation bars, drawn over the lifelines before the messages: per participant centre,
  // the rows where its open activations began (bounded by the messages).
  std::unordered_map<double, std::vector<double>> open_bars;
  const auto bar = [&](double cx, double top, double bottom) {
    page.nodes.emplace_back(diagram::path_node(SeqPath()
                                                   .raw("M ")
                                                   .pt(cx - kBarHalf, top)
                                                   .raw(" H ")
                                                   .num(cx + kBarHalf)
                                                   .raw(" V ")
                                                   .num(bottom)
                                                   .raw(" H ")
                                                   .num(cx - kBarHalf)
                                                   .raw(" Z")
                                                   .take(),
                                               solid_paint("#e2e8f0"), seq_stroke("#64748b", 1)));
  };
  {
    double row = kFirstMessage;
    for (const SequenceMessage& message : diagram.messages) {
      const auto from = centre_of.find(message.from);
      const auto to = centre_of.find(message.to);
      if (from != centre_of.end() && to != centre_of.end()) {
        if (message.deactivates_sender) {
          std::vector<double>& bars = open_bars[from->second];
          if (!bars.empty()) {
            bar(from->second, bars.back(), row);
            bars.pop_back();
          }
        }
        if (message.activates_receiver) open_bars[to->second].push_back(row);
      }
      row += kMessagePitch;
    }
    // What is still open runs to the last row.
    for (auto& [cx, bars] : open_bars) {
      for (const double top : bars) bar(cx, top, row - kMessagePitch / 2);
    }
  }

  double y = kFirstMessage;
  const Stroke solid = seq_stroke("#334155", 1.5);
  Stroke dashed = solid;
  dashed.dash_array = {4, 3};
  for (std::size_t k = 0; k < diagram.messages.size(); ++k) {
    const SequenceMessage& message = diagram.messages[k];
    const auto from = centre_of.find(message.from);
    const auto to = centre_of.find(message.to);
    if (from == centre_of.end() || to == centre_of.end()) continue;
    const double xf = from->second;
    const double xt = to->second;
    std::string label = diagram.autonumber ? std::to_string(k + 1) + ": " + message.text : message.text;
    const Stroke& stroke = message.dashed ? dashed : solid;
    if (std::abs(xf - xt) < 1) {
      std::string d =
          SeqPath().raw("M ").pt(xf, y).raw(" h ").num(36).raw(" v ").num(22).raw(" L ").pt(xf + 2, y + 22).take();
      page.nodes.emplace_back(diagram::path_node(std::move(d), PaintNone{}, stroke));
      page.nodes.emplace_back(diagram::path_node(triangle(xf + 2, y + 22, xf + 8, y + 18.5, xf + 8, y + 25.5),
                                                 solid_paint("#334155"), Stroke{}));
      page.nodes.emplace_back(
          diagram::text_node(xf + 8, y - 5, TextAnchor::Start, std::move(label), kFont, 11, false, "#1e293b"));
    } else {
      const double e = xf <= xt ? xt - 2 : xt + 2;
      const double b = xt >= xf ? e - 6 : e + 6;
      page.nodes.emplace_back(diagram::path_node(line(xf, y, e, y), PaintNone{}, stroke));
      page.nodes.emplace_back(
          diagram::path_node(triangle(e, y, b, y - 3.5, b, y + 3.5), solid_paint("#334155"), Stroke{}));
      page.nodes.emplace_back(
          diagram::text_node((xf + xt) / 2, y - 6, TextAnchor::Middle, std::move(label), kFont, 11, false, "#1e293b"));
    }
    y += kMessagePitch;
  }
  return page;
}

}  // namespace lq
