/*
 * Converts the text of a KiCad board, or of a single footprint, into one preview page. The text is
 * checked as UTF-8 and parsed into a tree, and the head of its root expression picks the board
 * path or the footprint path. Both fill a BoardScene, refuse one with nothing visible, compose the
 * page from it and emit it to the sink. The scene's notices go out twice, as warnings on the page
 * and as the returned value.
 */
#include "electronics/kicad/kicad_pcb.hpp"

#include <algorithm>
#include <string>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "electronics/kicad/kicad_board.hpp"

namespace lq {

namespace {

// 64 MiB (64 * 1024 * 1024), a ceiling that the caller's own input limit can lower but not raise.
constexpr std::uint64_t kKicadPcbMaxBytes = 67108864;

// Visits the direct children of the board in file order and sends each to the reader for its head.
// title keeps the caller's default unless a title that isn't blank is found. Heads not listed are
// skipped without a notice, and the first failure stops further reading.
Status walk_board(const SexprTree& tree, SexprIndex board, BoardScene& scene, std::string& title, bool& has_layers) {
  std::optional<ConvertError> failure;
  for_each_sexpr_arg(tree, board, [&](SexprIndex child) {
    if (failure) return;
    const SexprNode& node = tree.node(child);
    // Passes over atoms, empty lists and lists that begin with another list, so the head read next
    // is known to be an atom.
    if (!node.is_list || node.first_child == kSexprNone || tree.node(node.first_child).is_list) return;
    const std::optional<SexprText> head = sexpr_atom_text(tree, node.first_child);
    if (!head) return;
    const std::string_view h = head->view();
    Status status = ok_status();
    if (h == "layers") {
      // Only the presence of the section is noted; its contents aren't read here.
      has_layers = true;
    } else if (h == "segment") {
      status = read_track_segment(tree, child, scene);
    } else if (h == "arc") {
      status = read_track_arc(tree, child, scene);
    } else if (h == "via") {
      status = read_via(tree, child, scene);
    } else if (h == "zone") {
      status = read_zone(tree, child, scene);
    } else if (h == "footprint" || h == "module") {
      status = read_footprint(tree, child, scene);
    } else if (h == "gr_line" || h == "gr_arc" || h == "gr_rect" || h == "gr_poly" || h == "gr_circle") {
      status = read_graphic_shape(tree, child, h.substr(3), scene, std::nullopt);
    } else if (h == "gr_text") {
      status = read_board_text(tree, child, scene, std::nullopt);
    } else if (h == "title_block") {
      if (const std::optional<SexprText> t = sexpr_child_value(tree, child, "title")) {
        if (!trim_unicode_white_space(t->view()).empty()) {
          // The first 512 characters.
          const std::string_view v = t->view();
          std::size_t end = 0, count = 0;
          // Advances by whole characters, so the cut can't fall inside one: 512 two-byte
          // characters keep 1024 bytes. Stepping like this relies on the UTF-8 check made before
          // parsing.
          while (end < v.size() && count < 512) {
            end += decode_utf8_at(v, end).length;
            ++count;
          }
          title = std::string(v.substr(0, end));
        }
      }
    } else if (h == "image" || h == "gr_curve" || h == "dimension" || h == "gr_text_box") {
      add_board_notice(scene, "KiCad " + std::string(h) + " objects are omitted from the 2D preview");
    }
    if (!status) failure = std::move(status).error();
  });
  if (failure) return std::move(*failure);
  return ok_status();
}

// A footprint file ((footprint ...) or the older (module ...)): a board of that one
// footprint at the origin, drawn by the board page.
ConvertResult convert_footprint_tree(const SexprTree& tree, SexprIndex footprint, PageSink& sink) {
  BoardScene scene;
  LQ_TRY(read_footprint(tree, footprint, scene, true));
  if (!scene.has_extent || (scene.items.empty() && scene.texts.empty())) {
    return ConvertError::unsupported("KiCad footprint has no supported visible geometry");
  }
  std::string title = "KiCad footprint preview";
  if (const std::optional<SexprText> name = sexpr_arg_text(tree, footprint, 0)) {
    // The limit here is in bytes, and a longer name isn't cut but leaves the default title.
    if (!trim_unicode_white_space(name->view()).empty() && name->view().size() <= 512) {
      title = "KiCad footprint " + std::string(name->view());
    }
  }
  add_board_notice(scene, "KiCad footprint is drawn as a one-footprint board at the origin");
  Page page = compose_board_page(scene, std::move(title));
  // The notices are copied onto the page before the last line moves them out of the scene, so this
  // order must stay.
  for (const std::string& notice : scene.notices) add_warning_str(page, notice);
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return std::move(scene.notices);
}

}  // namespace

ConvertResult convert_kicad_pcb_text(std::string_view text, PageSink& sink) {
  // Runs before parsing, so that the readers and the title cut work on valid UTF-8.
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("KiCad PCB is not UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const SexprTree tree, parse_kicad_sexpr(text));
  // Node 0 holds the top-level expressions as its children, so the root of the file is its first
  // child.
  const SexprIndex first = tree.node(0).first_child;
  if (first == kSexprNone) return ConvertError::invalid("KiCad PCB has no board expression");
  const std::optional<SexprText> head = sexpr_head_text(tree, first);
  // A footprint counts as a file of its own only when nothing follows it. With a second expression
  // after it, it falls through to the next check and is refused.
  if (tree.node(first).is_list && head && (*head == "footprint" || *head == "module") &&
      tree.node(first).next_sibling == kSexprNone) {
    return convert_footprint_tree(tree, first, sink);
  }
  if (!tree.node(first).is_list || !head || !(*head == "kicad_pcb") || tree.node(first).next_sibling != kSexprNone) {
    return ConvertError::invalid("KiCad PCB must contain one kicad_pcb root expression");
  }
  BoardScene scene;
  // Set before the walk, because the readers receive the scene while the items are being read.
  scene.variables = read_board_variables(tree, first);
  std::string title = "KiCad PCB preview";
  bool has_layers = false;
  LQ_TRY(walk_board(tree, first, scene, title, has_layers));
  // Can only be tested after the walk, as the section may stand anywhere among the board's
  // children. An item that fails to read is therefore reported ahead of a missing section.
  if (!has_layers) return ConvertError::invalid("KiCad PCB has no required layers section");
  if (!scene.has_extent || (scene.items.empty() && scene.texts.empty())) {
    return ConvertError::unsupported("KiCad PCB has no supported visible board geometry");
  }
  add_board_notice(scene,
                   "KiCad PCB is a bounded 2D artwork preview; it does not run DRC, resolve project rules, or "
                   "reconstruct 3D models");
  add_board_notice(scene,
                   "Images, custom pads, text boxes, and complex curves are omitted or approximated; text "
                   "variables the file does not define are shown as written");
  Page page = compose_board_page(scene, std::move(title));
  for (const std::string& notice : scene.notices) add_warning_str(page, notice);
  if (Status s = sink.emit_page(std::move(page)); !s) return std::move(s).error();
  return std::move(scene.notices);
}

ConvertResult convert_kicad_pcb_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // At most one page is emitted, so zero is the only page limit that can't be met; it is refused
  // before the file is read.
  if (options.max_pages == 0) return ConvertError::invalid("max_pages must be at least 1");
  Result<std::vector<std::uint8_t>> bytes =
      read_input_bounded(input_path, std::min(options.max_input_bytes, kKicadPcbMaxBytes), "KiCad PCB");
  if (!bytes) return std::move(bytes).error();
  // The text is a view into bytes, not a copy, so bytes has to live until the conversion returns.
  return convert_kicad_pcb_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, sink);
}

}  // namespace lq
