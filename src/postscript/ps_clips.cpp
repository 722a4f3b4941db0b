// The clips a long document keeps between pages. Every clip a program sets is held by index
// (graphics states name their clip by it), so a document that clips afresh on each page
// would hold all of them to its end. When a page is done the clips no graphics state can
// reach any more are dropped and the rest renumbered in their order, so what the program
// holds stays what its live graphics states need.
#include <algorithm>

#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// Clips set since the last compaction before one is worth its walk.
constexpr std::size_t kCompactAfter = 4096;

template <typename F>
void for_each_held_clip(Interpreter& in, F&& f) {
  const auto state = [&](GraphicsState& gs) {
    f(gs.clip);
    for (std::int64_t& saved : gs.clip_saves) f(saved);
  };
  state(in.gs);
  for (GraphicsState& gs : in.gstack) state(gs);
  for (Interpreter::SaveSnapshot& save : in.saves) state(save.gs);
}

}  // namespace

void compact_clips(Interpreter& in) {
  // An image whose data procedure is running holds its clip by index too.
  if (in.data_procedure_depth > 0 || in.clips.size() < in.clips_kept_at_compaction + kCompactAfter) return;
  std::vector<bool> live(in.clips.size(), false);
  for_each_held_clip(in, [&](std::int64_t clip) {
    // Each clip's parent is older than it, so the walk up its chain ends.
    for (std::int64_t at = clip; at >= 0 && std::size_t(at) < live.size() && !live[std::size_t(at)];
         at = in.clips[std::size_t(at)].parent) {
      live[std::size_t(at)] = true;
    }
  });
  std::vector<std::int64_t> renumbered(in.clips.size(), -1);
  std::vector<ClipDef> kept;
  kept.reserve(std::size_t(std::count(live.begin(), live.end(), true)));
  for (std::size_t k = 0; k < in.clips.size(); ++k) {
    if (!live[k]) continue;
    ClipDef def = std::move(in.clips[k]);
    if (def.parent >= 0) def.parent = renumbered[std::size_t(def.parent)];
    renumbered[k] = std::int64_t(kept.size());
    kept.push_back(std::move(def));
  }
  for_each_held_clip(in, [&](std::int64_t& clip) {
    if (clip >= 0) clip = std::size_t(clip) < renumbered.size() ? renumbered[std::size_t(clip)] : -1;
  });
  // The clip paths the page being drawn already holds, under their new numbers.
  std::unordered_map<std::int64_t, std::string> on_page;
  for (auto& [clip, id] : in.page_clips) {
    if (clip >= 0 && std::size_t(clip) < renumbered.size() && renumbered[std::size_t(clip)] >= 0)
      on_page.emplace(renumbered[std::size_t(clip)], std::move(id));
  }
  in.page_clips = std::move(on_page);
  in.clips = std::move(kept);
  in.clip_lookup.clear();
  for (std::size_t k = 0; k < in.clips.size(); ++k) {
    in.clip_lookup.emplace(clip_key(in.clips[k]), std::int64_t(k));
  }
  in.clips_kept_at_compaction = in.clips.size();
  // The open text runs of the page just done name clips of the old numbering.
  in.open_text.reset();
  in.open_layer.reset();
}

}  // namespace lq::postscript
