// A page's top-level nodes written as SVG text while they are drawn, for pages whose node
// tree would take several times the bytes of its file (a diagram of a hundred thousand edges
// holds about a kilobyte of records per element it writes). A producer that the sink lets
// stream (PageSink::body_format) makes a body, hands it each finished node (or a list of
// them) and drops the nodes; the page file holds the body's text where the nodes would have
// been written, byte for byte. The body is held to the page's byte budget as it grows, so a
// page past it fails while it is drawn, with the message the page file would fail with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/limited_target.hpp"
#include "core/out_buffer.hpp"
#include "core/page.hpp"
#include "core/page_body_format.hpp"
#include "core/writer/svg_node_writer.hpp"

namespace lq {

class PageBody {
 public:
  PageBody(const PageBodyFormat& format, std::uint64_t page_number);
  PageBody(const PageBody&) = delete;
  PageBody& operator=(const PageBody&) = delete;

  // Writes the node as the page writer writes a top-level node. A node that needs the page's
  // definitions (a gradient, an effect, a clip, glyph outlines) cannot be written ahead and
  // is refused; so is a tree nested too deeply. Past the page budget it fails with
  // LimitExceeded "SVG page N exceeds M bytes"; the first failure stays the body's answer.
  Status add(const Node& node);
  // Every node of the list, which is then cleared (its storage kept for the next ones).
  Status add_all(std::vector<Node>& nodes);

  // The nodes written, as node_list_count counts them, and the size of their compact JSON
  // form (what page_json_size counts for them).
  std::uint64_t node_count() const { return node_count_; }
  std::uint64_t json_bytes() const { return json_bytes_; }

  // The text into `out`.
  Status write_to(OutBuffer& out);

 private:
  // Appends to a list of blocks, so that a growing body is never copied.
  class Blocks final : public ByteTarget {
   public:
    Status write_all(const char* data, std::size_t size) override;
    const std::vector<std::string>& blocks() const { return blocks_; }

   private:
    std::vector<std::string> blocks_;
  };

  Blocks blocks_;
  LimitedTarget limited_;
  OutBuffer out_;
  ClipParentMap clips_;
  std::uint64_t gradient_refs_ = 0;
  SvgNodeWriter writer_;
  std::uint64_t node_count_ = 0;
  std::uint64_t json_bytes_ = 0;
  Status failure_ = ok_status();
};

// Moves the page's nodes into its body once they are `at_least` many, where it has a body;
// a page without one keeps them.
Status write_nodes_ahead(Page& page, std::size_t at_least);

// The nodes a page stands for: its node list's and its body's.
std::uint64_t page_node_count(const Page& page);

}  // namespace lq
