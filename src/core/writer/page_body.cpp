/*
 * Gathers the SVG text of finished nodes in memory until the page file is written. Text runs from
 * writer_ through the 64 KiB buffer out_ and the byte budget of limited_ into blocks_, so a node's
 * text can wait in out_ before the budget or a block sees it. add feeds that chain and keeps the
 * first failure; write_to empties the buffer, then copies the blocks out.
 */
#include "core/writer/page_body.hpp"

#include <algorithm>
#include <string>

#include "core/writer/page_writer.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "core/writer/svg_numbers.hpp"

namespace lq {
namespace {

// Blocks of this size hold the text: large enough that a page of a few hundred MiB is a few
// hundred of them, small enough that the last one's unused room is nothing beside the page.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kBufferBytes = 65536;

std::string budget_message(const PageBodyFormat& format, std::uint64_t page_number) {
  return "SVG page " + std::to_string(page_number) + " exceeds " + std::to_string(format.max_page_bytes) + " bytes";
}

}  // namespace

Status PageBody::Blocks::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    if (blocks_.empty() || blocks_.back().size() == kBlockBytes) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockBytes);
    }
    std::string& block = blocks_.back();
    // A block takes only what it has room for: one holding 1,048,000 bytes takes 576 more and the
    // rest opens a new block. The reserved room is thus never outgrown.
    const std::size_t n = std::min(size, kBlockBytes - block.size());
    block.append(data, n);
    data += n;
    size -= n;
  }
  return {};
}

PageBody::PageBody(const PageBodyFormat& format, std::uint64_t page_number)
    : limited_(blocks_, format.max_page_bytes, budget_message(format, page_number)),
      out_(limited_, kBufferBytes),
      writer_(out_, capped_precision(format.precision), clips_, gradient_refs_) {}

Status PageBody::add(const Node& node) {
  LQ_TRY(failure_);
  if (node_uses_gradient(node) || node_has_effects(node) || node_uses_page_tables(node)) {
    failure_ = ConvertError::invalid("page node needs the page's definitions and cannot be written ahead");
    return failure_;
  }
  Status written = check_tree_nesting(node);
  // Depth 1 is what write_page_svg gives page.nodes, so both indent alike.
  if (written.ok()) written = writer_.write(node, 1);
  if (!written.ok()) {
    failure_ = std::move(written);
    return failure_;
  }
  // Counted only once the node is written, so a refused node adds nothing to either sum.
  node_count_ += node_count_of(node);
  json_bytes_ += node_json_size(node);
  return {};
}

Status PageBody::add_all(std::vector<Node>& nodes) {
  for (const Node& node : nodes) LQ_TRY(add(node));
  nodes.clear();
  return {};
}

Status PageBody::write_to(OutBuffer& out) {
  LQ_TRY(failure_);
  LQ_TRY(out_.flush());
  for (const std::string& block : blocks_.blocks()) out.put(block);
  return out.status();
}

Status write_nodes_ahead(Page& page, std::size_t at_least) {
  if (!page.body || page.nodes.size() < at_least) return {};
  return page.body->add_all(page.nodes);
}

std::uint64_t page_node_count(const Page& page) {
  return node_list_count(page.nodes) + (page.body ? page.body->node_count() : 0);
}

}  // namespace lq
