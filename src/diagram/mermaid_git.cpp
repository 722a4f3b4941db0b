// Mermaid git graphs: "gitGraph", then "commit", "branch NAME", "checkout NAME" (or
// "switch NAME"), "merge NAME" and "cherry-pick id: \"X\"" lines, each with optional
// `id: "..."`, `tag: "..."`, `type: NORMAL|REVERSE|HIGHLIGHT` and, for branches,
// `order: N`. Commits go left to right in the order written, one lane per branch from
// "main" down; a branch's first commit leaves the commit it was made from, a merge is a
// ringed commit joined to the head of the branch merged.
#include <algorithm>
#include <unordered_map>

#include "base/text_numbers.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::strip_quotes;
using diagram::trim;

constexpr std::string_view kGitFont = "Helvetica, Arial, sans-serif";
// Caps commits and, separately, branches. Both checks run before the push, so neither list grows
// past this size.
constexpr std::size_t kMaxGitCommits = 10000;
constexpr double kGitMargin = 24;
constexpr double kLane = 56;
// The least distance between neighbouring commits; place_commits widens it for long ids.
constexpr double kPitch = 44;
constexpr double kDot = 8;
constexpr std::string_view kLaneColors[] = {"#2563eb", "#16a34a", "#dc2626", "#9333ea", "#ea580c",
                                            "#0891b2", "#ca8a04", "#db2777", "#4b5563", "#65a30d"};

enum class CommitType { Normal, Reverse, Highlight };

struct Commit {
  std::size_t branch = 0;
  std::string id;
  std::string tag;
  CommitType type = CommitType::Normal;
  // Index into the commit list, as merged is. Both are taken from a branch head before this commit
  // is stored, so they are smaller than its own index and point to its left. Empty when the branch
  // had no commit to continue from.
  std::optional<std::size_t> parent;
  std::optional<std::size_t> merged;  // the head of the branch merged in
  bool cherry_pick = false;
};

struct Branch {
  std::string name;
  // Sort key for the lane, smaller is higher. It defaults to the branch's index, so branches
  // without an explicit order keep the order they were written in.
  double order = 0;
  std::size_t created = 0;
  // A new branch copies this from the branch it leaves, so it can name a commit that lies on
  // another lane. Empty only while there is no commit to start from.
  std::optional<std::size_t> head;   // the newest commit on the branch, or where it was made from
  // Stays empty while the head is merely inherited, which is how the drawing tells a branch with
  // its own commits from one without.
  std::optional<std::size_t> first;  // its first own commit
};

// The value of `key: value` in the attributes of a line, unquoted.
std::optional<std::string_view> attribute(std::string_view text, std::string_view key) {
  // A hit counts only at the start of the text or after a space or tab, and only with a colon
  // behind it; otherwise the search moves on by one character. So "id" inside a longer word such
  // as "grid" is passed over. The result is a view into the text and lives no longer than it does.
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '\t') continue;
    std::string_view rest = trim(text.substr(at + key.size()));
    if (!starts_with(rest, ":")) continue;
    rest = trim(rest.substr(1));
    if (starts_with(rest, "\"")) {
      const std::size_t close = rest.find('"', 1);
      // The second argument is a length: in `"v1"` the closing quote is at 3, so two characters
      // are taken from position 1. Without a closing quote the value runs to the end of the line.
      return rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    return rest.substr(0, rest.find_first_of(" \t"));
  }
  return std::nullopt;
}

// The first word of the text (a branch name, quoted or not).
std::string_view first_name(std::string_view text) {
  // Empty text gives an empty name, which the branch command tests for. A quoted name may hold
  // spaces; a bare one ends at the first space or tab, before any attributes.
  text = trim(text);
  if (starts_with(text, "\"")) {
    const std::size_t close = text.find('"', 1);
    return text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  return text.substr(0, text.find_first_of(" \t"));
}

std::string circle(double cx, double cy, double r) {
  // Two half arcs, from the left point to the right one and back, because an SVG arc whose start
  // and end coincide draws nothing.
  return diagram::PathBuilder(2)
      .raw("M ")
      .pt(cx - r, cy)
      .raw(" A ")
      .num(r)
      .raw(" ")
      .num(r)
      .raw(" 0 1 0 ")
      .pt(cx + r, cy)
      .raw(" A ")
      .num(r)
      .raw(" ")
      .num(r)
      .raw(" 0 1 0 ")
      .pt(cx - r, cy)
      .raw(" Z")
      .take();
}

// Replays the statements in order, keeping the current branch and each branch's head, and leaves
// two lists that refer to each other by index. Entries are only appended, so the indexes stay
// valid.
class GitBuilder {
 public:
  // "main" exists before any line is read, so the current index is always valid and the layout can
  // subtract one from the branch count.
  GitBuilder() { branches_.push_back({"main", 0, 0, std::nullopt, std::nullopt}); }

  // Lines it does not recognise, and commands that cannot apply, are skipped with an ok status;
  // only reaching the size cap gives an error. Each keyword must be followed by a blank or the end
  // of the line, so the order of the tests does not matter.
  Status line(std::string_view line) {
    if (const auto rest = mermaid_after_word(line, "commit")) return commit(*rest, std::nullopt, false);
    if (const auto rest = mermaid_after_word(line, "branch")) {
      const std::string name(first_name(*rest));
      // A repeated name changes nothing: the existing branch is kept and the current branch stays
      // as it was.
      if (name.empty() || find(name)) return ok_status();
      if (branches_.size() >= kMaxGitCommits) return limit();
      // The new branch starts at the current head. With commits 0 and 1 on "main", `branch dev`
      // gets index 1, order 1 and head 1, so the next commit, number 2, has parent 1 on the other
      // lane.
      Branch b{name, static_cast<double>(branches_.size()), branches_.size(), branches_[current_].head, std::nullopt};
      if (const auto order = attribute(*rest, "order")) {
        // Text that is not a finite number leaves the default order. A NaN here would break the
        // ordering that the lane sort relies on.
        if (auto v = parse_f64_text(std::string(*order)); v && std::isfinite(*v)) b.order = *v;
      }
      branches_.push_back(std::move(b));
      // Making a branch also switches to it, so following commits land there without a checkout.
      current_ = branches_.size() - 1;
      return ok_status();
    }
    std::optional<std::string_view> target = mermaid_after_word(line, "checkout");
    if (!target) target = mermaid_after_word(line, "switch");
    if (target) {
      // An unknown name leaves the current branch unchanged.
      if (const auto b = find(std::string(first_name(*target)))) current_ = *b;
      return ok_status();
    }
    if (const auto rest = mermaid_after_word(line, "merge")) {
      const auto b = find(std::string(first_name(*rest)));
      // Merging needs another, known branch with a head. That head may be inherited, so a branch
      // without commits of its own can still be merged.
      if (!b || *b == current_ || !branches_[*b].head) return ok_status();
      // The whole rest of the line goes along, name included, so that id, tag and type after the
      // name are found.
      return commit(*rest, branches_[*b].head, false);
    }
    // Only the label records a cherry-pick's source; no link to the picked commit is kept.
    if (const auto rest = mermaid_after_word(line, "cherry-pick")) return commit(*rest, std::nullopt, true);
    return ok_status();
  }

  std::vector<Commit> commits;
  std::vector<Branch> branches_;

 private:
  Status limit() const {
    return ConvertError::limit("Mermaid gitGraph exceeds maximum commits (" + std::to_string(kMaxGitCommits) + ")");
  }

  // Names match exactly, including case. The result is an index rather than a pointer, as the list
  // may reallocate when a branch is added.
  std::optional<std::size_t> find(const std::string& name) const {
    for (std::size_t i = 0; i < branches_.size(); ++i) {
      if (branches_[i].name == name) return i;
    }
    return std::nullopt;
  }

  Status commit(std::string_view attributes, std::optional<std::size_t> merged, bool cherry_pick) {
    if (commits.size() >= kMaxGitCommits) return limit();
    Commit c;
    c.branch = current_;
    // Must be read before the head is moved below, or the commit would become its own parent.
    c.parent = branches_[current_].head;
    c.merged = merged;
    c.cherry_pick = cherry_pick;
    if (const auto id = attribute(attributes, "id")) c.id = std::string(*id);
    if (const auto tag = attribute(attributes, "tag")) c.tag = std::string(*tag);
    // The value must match in upper case; anything else, NORMAL included, leaves the default.
    if (const auto type = attribute(attributes, "type")) {
      if (*type == "REVERSE") c.type = CommitType::Reverse;
      if (*type == "HIGHLIGHT") c.type = CommitType::Highlight;
    }
    if (cherry_pick) c.id = "cherry-pick: " + c.id;
    Branch& b = branches_[current_];
    // The size before the push is the index the new commit is about to get, so head and first have
    // to be set ahead of push_back.
    b.head = commits.size();
    if (!b.first) b.first = commits.size();
    commits.push_back(std::move(c));
    return ok_status();
  }

  std::size_t current_ = 0;
};

// Where the lanes and the commits go: one lane per branch, the commits left to right.
struct GitLayout {
  GitLayout(const std::vector<Commit>& c, const std::vector<Branch>& b) : commits(c), branches(b) {}

  const std::vector<Commit>& commits;
  const std::vector<Branch>& branches;
  std::vector<std::size_t> lane;  // of each branch
  std::vector<double> xs;         // of each commit
  double left = 0;
  double top = 0;
  double right = 0;
  double width = 0;
  double height = 0;

  double x_of(std::size_t c) const { return xs[c]; }
  // Takes a branch index, not a lane number, and translates it through the lane table.
  double y_of(std::size_t branch) const { return top + kLane * static_cast<double>(lane[branch]); }
  std::string color(std::size_t branch) const {
    // Colours repeat after the tenth lane: lane 10 has the colour of lane 0.
    return std::string(kLaneColors[lane[branch] % std::size(kLaneColors)]);
  }

  void assign_lanes();
  void place_commits();
};

// Lanes by order, then by creation; a branch without commits keeps its lane.
void GitLayout::assign_lanes() {
  std::vector<std::size_t> by_lane(branches.size());
  for (std::size_t i = 0; i < by_lane.size(); ++i) by_lane[i] = i;
  // Stable, so branches of equal order stay in creation order.
  std::stable_sort(by_lane.begin(), by_lane.end(),
                   [&](std::size_t a, std::size_t b) { return branches[a].order < branches[b].order; });
  lane.resize(branches.size());
  // Inverts the sorted list, which maps lane to branch, into branch to lane. Orders 0, 1, -1 sort
  // to branches 2, 0, 1, so the lanes become 1, 2, 0.
  for (std::size_t i = 0; i < by_lane.size(); ++i) lane[by_lane[i]] = i;
}

// The commits' x, the page's size with the branch names at the left.
void GitLayout::place_commits() {
  double name_column = 0;
  for (const Branch& b : branches) name_column = std::max(name_column, diagram::label_width(b.name, 11) + 20);
  left = kGitMargin + name_column + 20;
  top = kGitMargin + 24;  // room for tags above the first lane
  // Commits stand kPitch apart, or further where the ids written under two neighbours need it.
  xs.resize(commits.size());
  for (std::size_t c = 0; c < commits.size(); ++c) {
    const double half = commits[c].id.empty() ? 0 : diagram::label_width(commits[c].id, 9) / 2;
    if (c == 0) {
      // A centred id may reach 20 to the left of the start; a wider one pushes the dot right. With
      // half a width of 30 the dot moves by 10, and the text still begins at left - 20, clear of
      // the name column.
      xs[c] = left + std::max(0.0, half - 20);
      continue;
    }
    const double before = commits[c - 1].id.empty() ? 0 : diagram::label_width(commits[c - 1].id, 9) / 2;
    // Half widths of 40 and 30 need 78, leaving 8 between the texts; two of 10 need only 28, so
    // kPitch holds. Lanes are not considered, so neighbours are spaced apart even when they lie on
    // different ones.
    xs[c] = xs[c - 1] + std::max(kPitch, before + half + 8);
  }
  const double last_half =
      commits.empty() || commits.back().id.empty() ? 0 : diagram::label_width(commits.back().id, 9) / 2;
  // Lanes run at least half a pitch past the last dot, or as far as its id reaches. Without
  // commits they start at left and keep that short length.
  right = (commits.empty() ? left : xs.back()) + std::max(kPitch / 2, last_half);
  width = right + kGitMargin + 40;
  // The last lane sits at top plus one kLane for each branch after the first; the 36 below it
  // leaves room for the id under a dot.
  height = top + kLane * static_cast<double>(branches.size() - 1) + 36 + kGitMargin;
}

// Lanes: a line from where the branch was made (or its first commit) to the right end,
// and the branch's name in a label at the left.
void draw_branch_lanes(const GitLayout& at, std::vector<Node>& nodes) {
  const std::vector<Branch>& branches = at.branches;
  for (std::size_t b = 0; b < branches.size(); ++b) {
    const double y = at.y_of(b);
    // A branch without its own commits has no x to start from, so its line spans the full width
    // and is dashed below.
    const double from = branches[b].first ? at.x_of(*branches[b].first) : at.left;
    Stroke stroke = diagram::solid_stroke(at.color(b), 2, LineCap::Round, LineJoin::Round);
    if (!branches[b].first) stroke.dash_array = {4, 4};
    nodes.emplace_back(diagram::path_node(
        diagram::PathBuilder(2).raw("M ").pt(from, y).raw(" L ").pt(at.right, y).take(), PaintNone{}, stroke));
    // The 14 is 7 of padding on each side, matching the text's offset below. The name column
    // reserves 20, so even the longest label ends 26 before the commits start.
    const double w = diagram::label_width(branches[b].name, 11) + 14;
    PathNode label = diagram::path_node(diagram::PathBuilder(2)
                                            .raw("M ")
                                            .pt(kGitMargin, y - 10)
                                            .raw(" H ")
                                            .num(kGitMargin + w)
                                            .raw(" V ")
                                            .num(y + 10)
                                            .raw(" H ")
                                            .num(kGitMargin)
                                            .raw(" Z")
                                            .take(),
                                        solid_paint(at.color(b)), Stroke{});
    label.meta.kind = "git-branch";
    label.meta.alt_text = branches[b].name;
    nodes.emplace_back(std::move(label));
    nodes.emplace_back(
        diagram::text_node(kGitMargin + 7, y + 4, TextAnchor::Start, branches[b].name, kGitFont, 11, true, "#ffffff"));
  }
}

// A line between lanes: from the parent down (or up) to the child's lane and along it
// for a branch's first commit, along the parent's lane and then across for a merge.
void draw_lane_link(const GitLayout& at, std::size_t from, std::size_t to, bool merge, std::vector<Node>& nodes) {
  const double x1 = at.x_of(from), y1 = at.y_of(at.commits[from].branch);
  const double x2 = at.x_of(to), y2 = at.y_of(at.commits[to].branch);
  // Both commits are on one lane, whose own line already joins them. Comparing doubles exactly
  // works here because equal lanes go through the same arithmetic.
  if (y1 == y2) return;
  // Half of each distance caps the corner, so that the curve never overshoots the straight parts.
  // With lanes 56 apart and commits at least 44 apart the radius is 12; the cap takes effect if
  // either spacing drops below 24.
  const double r = std::min({12.0, std::abs(y2 - y1) / 2, std::abs(x2 - x1) / 2});
  const double sy = y2 > y1 ? 1 : -1;
  diagram::PathBuilder d(2);
  if (merge) {
    // From (100, 104) up to (144, 48): along to x 132, a curve through the corner (144, 104) to
    // (144, 92), then up to 48.
    d.raw("M ").pt(x1, y1).raw(" H ").num(x2 - r).raw(" Q ").pt(x2, y1).raw(" ").pt(x2, y1 + sy * r);
    d.raw(" V ").num(y2);
  } else {
    // From (100, 48) down to (144, 104): down to y 92, a curve through the corner (100, 104) to
    // (112, 104), then along to 144.
    d.raw("M ").pt(x1, y1).raw(" V ").num(y2 - sy * r).raw(" Q ").pt(x1, y2).raw(" ").pt(x1 + r, y2);
    d.raw(" H ").num(x2);
  }
  // The link takes the colour of the branch that leaves or is merged, not of the one it leaves or
  // joins.
  const std::size_t colored = merge ? at.commits[from].branch : at.commits[to].branch;
  nodes.emplace_back(diagram::path_node(d.take(), PaintNone{},
                                        diagram::solid_stroke(at.color(colored), 2, LineCap::Round, LineJoin::Round)));
}

// A commit's dot: a square for a highlight, a circle otherwise, ringed for a merge and
// crossed for a reverse.
void draw_commit_dot(const GitLayout& at, std::size_t c, std::vector<Node>& nodes) {
  const Commit& commit = at.commits[c];
  const double x = at.x_of(c);
  const double y = at.y_of(commit.branch);
  const std::string fill = at.color(commit.branch);
  PathNode dot = commit.type == CommitType::Highlight
                     ? diagram::path_node(diagram::PathBuilder(2)
                                              .raw("M ")
                                              .pt(x - kDot, y - kDot)
                                              .raw(" H ")
                                              .num(x + kDot)
                                              .raw(" V ")
                                              .num(y + kDot)
                                              .raw(" H ")
                                              .num(x - kDot)
                                              .raw(" Z")
                                              .take(),
                                          solid_paint(fill),
                                          diagram::solid_stroke("#ffffff", 1.5, LineCap::Round, LineJoin::Round))
                     : diagram::path_node(circle(x, y, kDot), solid_paint(fill),
                                          diagram::solid_stroke("#ffffff", 1.5, LineCap::Round, LineJoin::Round));
  dot.meta.kind = commit.merged ? "git-merge" : "git-commit";
  if (!commit.id.empty()) dot.meta.alt_text = commit.id;
  nodes.emplace_back(std::move(dot));
  if (commit.merged) {
    // A white disc of radius 4 over the dot of radius 8 leaves the ring. It has to be added after
    // the dot to show on top.
    nodes.emplace_back(diagram::path_node(circle(x, y, kDot - 4), solid_paint("#ffffff"), Stroke{}));
  }
  if (commit.type == CommitType::Reverse) {
    nodes.emplace_back(diagram::path_node(diagram::PathBuilder(2)
                                              .raw("M ")
                                              .pt(x - 4, y - 4)
                                              .raw(" L ")
                                              .pt(x + 4, y + 4)
                                              .raw(" M ")
                                              .pt(x + 4, y - 4)
                                              .raw(" L ")
                                              .pt(x - 4, y + 4)
                                              .take(),
                                          PaintNone{},
                                          diagram::solid_stroke("#ffffff", 1.5, LineCap::Round, LineJoin::Round)));
  }
}

// A commit's id under its dot and its tag in a label above it.
void draw_commit_texts(const GitLayout& at, std::size_t c, std::vector<Node>& nodes) {
  const Commit& commit = at.commits[c];
  const double x = at.x_of(c);
  const double y = at.y_of(commit.branch);
  if (!commit.id.empty()) {
    nodes.emplace_back(
        diagram::text_node(x, y + kDot + 13, TextAnchor::Middle, commit.id, kGitFont, 9, false, "#334155"));
  }
  if (!commit.tag.empty()) {
    // Adds 5 of padding on each side of the text. The box spans 30 to 16 above the lane, so on the
    // first lane, at y 48, its top is at 18, still inside the page.
    const double w = diagram::label_width(commit.tag, 9) + 10;
    PathNode tag = diagram::path_node(diagram::PathBuilder(2)
                                          .raw("M ")
                                          .pt(x - w / 2, y - kDot - 22)
                                          .raw(" H ")
                                          .num(x + w / 2)
                                          .raw(" V ")
                                          .num(y - kDot - 8)
                                          .raw(" H ")
                                          .num(x - w / 2)
                                          .raw(" Z")
                                          .take(),
                                      solid_paint("#fef9c3"),
                                      diagram::solid_stroke("#a16207", 1, LineCap::Round, LineJoin::Round));
    tag.meta.kind = "git-tag";
    nodes.emplace_back(std::move(tag));
    nodes.emplace_back(
        diagram::text_node(x, y - kDot - 12, TextAnchor::Middle, commit.tag, kGitFont, 9, false, "#422006"));
  }
}

}  // namespace

Result<Page> render_mermaid_git(std::string_view text, std::size_t body_offset) {
  GitBuilder git;
  MermaidStatements statements(text, body_offset);
  while (const std::optional<std::string_view> next = statements.next()) {
    const std::string_view line = *next;
    // A failed status ends the rendering here, before any layout is done.
    LQ_TRY(git.line(line));
  }
  GitLayout at(git.commits, git.branches_);
  // A graph without commits still passes through: "main" gives one dashed lane and its label.
  at.assign_lanes();
  at.place_commits();

  Page page = new_page(1, "diagram", at.width, at.height);
  page.embedded_source = std::string(text);
  draw_branch_lanes(at, page.nodes);
  // Nodes added later cover earlier ones, so lanes come first, then all links, and the dots and
  // texts in a second pass. In a single pass, the link of a later commit could run over a dot
  // already drawn.
  for (std::size_t c = 0; c < at.commits.size(); ++c) {
    if (at.commits[c].parent) draw_lane_link(at, *at.commits[c].parent, c, false, page.nodes);
    if (at.commits[c].merged) draw_lane_link(at, *at.commits[c].merged, c, true, page.nodes);
  }
  for (std::size_t c = 0; c < at.commits.size(); ++c) {
    draw_commit_dot(at, c, page.nodes);
    draw_commit_texts(at, c, page.nodes);
  }
  return page;
}

}  // namespace lq
