// The HTML converter end to end into a capturing sink: block geometry, ids, roles and
// notices of a whole document with local and remote images, pagination and its page limit,
// input errors, and proof that remote references open no socket.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>

#include "../image_fixtures.hpp"
#include "../layout_capture.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/html_entries.hpp"

namespace {

// Every socket the test binary opens or connects is counted here, whoever asks for it; the
// calls are passed on unchanged.
std::atomic<int> g_socket_calls{0};

}  // namespace

// Being defined in the test executable, this function is found by the dynamic linker before the C
// library's own, so calls made through the symbol land here first. It is noexcept because glibc
// declares socket that way, and the two declarations have to agree.
extern "C" int socket(int domain, int type, int protocol) noexcept {
  using Fn = int (*)(int, int, int);
  // RTLD_NEXT asks for the next definition after this one, which is the library's; calling socket
  // by name would come straight back here and recurse. The static pointer keeps the lookup to one.
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "socket"));
  ++g_socket_calls;
  return real(domain, type, protocol);
}

// Feeds the same counter as the socket wrapper, so a connection made on a descriptor that was
// opened earlier is noticed too.
extern "C" int connect(int fd, const struct sockaddr* addr, socklen_t len) {
  using Fn = int (*)(int, const struct sockaddr*, socklen_t);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "connect"));
  ++g_socket_calls;
  return real(fd, addr, len);
}

namespace lq {
namespace {

using testing::CapturingSink;
using testing::image_at;
using testing::make_jpeg;
using testing::make_png;
using testing::node_text;
using testing::path_at;
using testing::ScratchDir;
using testing::text_at;

// Pages stand beside the result rather than inside it, so a test can still look at pages that were
// delivered before a conversion failed.
struct Converted {
  ConvertResult result = Warnings{};
  std::vector<Page> pages;
};

// Pages gather in the sink while the conversion runs and are moved out once it has returned,
// whether it succeeded or not.
Converted convert(const std::string& path, ConvertOptions options = {}) {
  CapturingSink sink;
  Converted out;
  out.result = convert_html(path, options, sink);
  out.pages = std::move(sink.pages);
  return out;
}

// The expected positions follow from a column that starts at x 54 and is 487 wide, with blocks
// stacked downwards. The checked ids end in the page number and the node's index on that page, so
// adding or removing a node early in the document shifts the ids of those behind it.
TEST(HtmlConvert, WholeDocument) {
  ScratchDir dir;
  dir.write("pic.png", make_png(40, 20, true));
  dir.write("photo.jpg", make_jpeg(16, 8));
  const std::string path = dir.write("doc.html", std::string(R"(<!DOCTYPE html>
<html><head><title>T</title><style>p { color: red }</style></head>
<body>
<h1>Report</h1>
<p>Intro &amp; more&nbsp;text</p>
<ul><li>one</li><li>two</li></ul>
<pre>code  line</pre>
<table><tr><th>Name</th><th>Qty</th></tr><tr><td>a</td><td>3</td></tr></table>
<hr>
<img src="pic.png" alt="Pic"><img src="photo.jpg">
<img src="https://example.com/r.png" alt="Remote"><img src="//cdn.example.com/x.png">
<script>document.write("<p>never</p>")</script>
</body></html>
)"));
  // The counter belongs to the whole process and is not reset between tests, so only the
  // difference from this snapshot says anything about the conversion.
  const int sockets_before = g_socket_calls.load();
  Converted c = convert(path);
  EXPECT_EQ(g_socket_calls.load(), sockets_before);
  ASSERT_TRUE(c.result.ok()) << c.result.error().message;
  // Notices travel on the page; the warning list in the result itself stays empty here.
  EXPECT_TRUE(c.result->empty());
  ASSERT_EQ(c.pages.size(), 1u);
  const Page& p = c.pages[0];
  EXPECT_EQ(p.source_format, "html-page");
  // Two remote images are in the document, yet each notice is listed once. Comparing the whole
  // vector also fixes the order.
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{
                "external image resources are not fetched",
                "HTML image layout, CSS sizing, and inline wrapping are approximated as centered flow blocks",
                "HTML image source was omitted because it was not a validated embedded image resource",
            }));
  // Nodes 1 to 16 are the heading, paragraph, two list items, code background and text, header
  // background and two cells, row background and two cells, rule, two images and one placeholder.
  // The script adds nothing.
  ASSERT_EQ(p.nodes.size(), 17u);

  const TextNode& h = text_at(p, 1);
  EXPECT_EQ(h.id, "heading_1_1");
  EXPECT_EQ(node_text(h), "Report");
  EXPECT_DOUBLE_EQ(h.y, 78 + 18.7);
  EXPECT_EQ(h.meta.semantic_role, "heading-1");

  EXPECT_EQ(text_at(p, 2).id, "p_1_2");
  // The reader keeps the no-break space; line breaking treats it as white space.
  EXPECT_EQ(node_text(text_at(p, 2)), "Intro & more text");
  EXPECT_DOUBLE_EQ(text_at(p, 2).y, 118 + 9.35);

  EXPECT_EQ(text_at(p, 3).id, "li_1_3");
  EXPECT_EQ(node_text(text_at(p, 3)), "\u2022 one");
  EXPECT_DOUBLE_EQ(text_at(p, 3).y, 144 + 9.35);
  // List items are 19 apart, from 144 to 163, and the next step of 19 gives 182, the top of the
  // code background.
  EXPECT_DOUBLE_EQ(text_at(p, 4).y, 163 + 9.35);

  EXPECT_EQ(path_at(p, 5).id, "code_bg_1_5");
  EXPECT_EQ(path_at(p, 5).d, "M 54.00,182.00 h 487.00 v 30.00 h -487.00 Z");
  EXPECT_EQ(text_at(p, 6).id, "code_1_6");
  EXPECT_EQ(node_text(text_at(p, 6)), "code  line");
  EXPECT_DOUBLE_EQ(text_at(p, 6).y, 198.5);

  EXPECT_EQ(path_at(p, 7).id, "tbl_hdr_bg_1_7");
  EXPECT_EQ(path_at(p, 7).d, "M 54.00,232.00 h 487.00 v 26.00 h -487.00 Z");
  EXPECT_EQ(node_text(text_at(p, 8)), "Name");
  EXPECT_EQ(text_at(p, 8).x, 62);
  // The quantity column holds only numbers, so it is right-aligned.
  EXPECT_EQ(text_at(p, 9).anchor, TextAnchor::End);
  // The right edge is 54 + 487 = 541, less a cell padding of 8; the left-aligned cell at 62 has
  // the same padding on its side.
  EXPECT_DOUBLE_EQ(text_at(p, 9).x, 533);
  EXPECT_DOUBLE_EQ(text_at(p, 9).y, 232 + 16.9);
  EXPECT_EQ(path_at(p, 10).id, "tbl_row_bg_1_10");
  EXPECT_EQ(text_at(p, 11).id, "tbl_cell_1_11");
  EXPECT_DOUBLE_EQ(text_at(p, 12).y, 258 + 15.6);
  EXPECT_EQ(text_at(p, 12).meta.semantic_role, "table-cell");

  EXPECT_EQ(path_at(p, 13).id, "hr_1_13");
  EXPECT_EQ(path_at(p, 13).d, "M 54.00,304.00 h 487.00");

  const ImageNode& pic = image_at(p, 14);
  EXPECT_EQ(pic.id, "document_image_1_14");
  EXPECT_EQ(pic.href.rfind("data:image/png;base64,", 0), 0u);
  // Images are centred in the column: 54 + (487 - 40) / 2 = 277.5, and for the 16 wide photo 54 +
  // (487 - 16) / 2 = 289.5.
  EXPECT_EQ(pic.x, 277.5);
  EXPECT_EQ(pic.y, 316);
  EXPECT_EQ(pic.width, 40);
  EXPECT_EQ(pic.height, 20);
  EXPECT_EQ(pic.meta.alt_text, "Pic");
  EXPECT_EQ(pic.meta.semantic_role, "document:image");
  const ImageNode& photo = image_at(p, 15);
  EXPECT_EQ(photo.href.rfind("data:image/jpeg;base64,/9j/", 0), 0u);
  EXPECT_EQ(photo.x, 289.5);
  // The first image ends at 316 + 20 = 336 and a gap of 12 follows. The photo is 8 high, so the
  // same sum puts the placeholder's top at 348 + 8 + 12 = 368.
  EXPECT_EQ(photo.y, 348);
  EXPECT_EQ(photo.meta.alt_text, "Embedded HTML image");

  // Only the remote image with alt text leaves a placeholder; the one without it leaves just the
  // shared notice.
  EXPECT_EQ(node_text(text_at(p, 16)), "[Image omitted: Remote]");
  EXPECT_DOUBLE_EQ(text_at(p, 16).y, 368 + 9.35);
}

TEST(HtmlConvert, RemoteReferencesOpenNoSocket) {
  ScratchDir dir;
  const std::string path = dir.write(
      "remote.html",
      std::string("<p>x</p><img src=\"http://127.0.0.1:9/a.png\"/><img srcset=\"https://example.com/b.png 2x\"/>"
                  "<img src=\"//example.com/c.png\"/><img src=\"file:///etc/passwd\"/>"
                  "<img src=\"data:image/png;base64,iVBORw0KGgo=\"/>"));
  const int before = g_socket_calls.load();
  Converted c = convert(path);
  EXPECT_EQ(g_socket_calls.load(), before);
  ASSERT_TRUE(c.result.ok());
  ASSERT_EQ(c.pages.size(), 1u);
  // No image is drawn here, so the notice about approximated image layout, present in the
  // whole-document test, is absent.
  EXPECT_EQ(c.pages[0].warnings,
            (std::vector<std::string>{
                "external image resources are not fetched",
                "image paths outside the input directory or with unsupported URI schemes were omitted",
                "HTML image source was omitted because it was not a validated embedded image resource",
                "HTML srcset uses its first candidate; responsive source selection is approximated",
            }));
}

TEST(HtmlConvert, PaginationAndPageLimit) {
  ScratchDir dir;
  std::string html;
  for (int i = 0; i < 60; ++i) html += "<p>paragraph " + std::to_string(i) + "</p>\n";
  const std::string path = dir.write("long.html", html);

  Converted all = convert(path);
  ASSERT_TRUE(all.result.ok());
  ASSERT_EQ(all.pages.size(), 3u);
  // Each full page has 28 paragraphs plus the node at index 0. Two pages take numbers 0 to 55, so
  // page three starts with paragraph 56 and has 4 + 1 = 5 nodes.
  EXPECT_EQ(all.pages[0].nodes.size(), 29u);
  EXPECT_EQ(all.pages[1].nodes.size(), 29u);
  EXPECT_EQ(all.pages[2].nodes.size(), 5u);
  EXPECT_EQ(text_at(all.pages[2], 1).id, "p_3_1");
  EXPECT_EQ(node_text(text_at(all.pages[2], 1)), "paragraph 56");

  ConvertOptions two;
  two.max_pages = 2;
  Converted limited = convert(path, two);
  ASSERT_FALSE(limited.result.ok());
  EXPECT_EQ(limited.result.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(limited.result.error().message, "HTML pagination exceeded maximum pages");
  // The limit is noticed when a third page is needed, after the first two have already gone to the
  // sink, so a failed conversion can leave pages behind.
  EXPECT_EQ(limited.pages.size(), 2u);

  // The limit is inclusive: a document of exactly three pages passes.
  ConvertOptions three;
  three.max_pages = 3;
  EXPECT_TRUE(convert(path, three).result.ok());
}

TEST(HtmlConvert, InputErrors) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t max_bytes;
    ErrorKind kind;
    std::string message;
  };
  // The first input is 12 bytes against a limit of 5. The others get 1 MiB, so that their own
  // error is reached and not the size check.
  const Case cases[] = {
      {"too large", "<p>12345</p>", 5, ErrorKind::LimitExceeded, "HTML input exceeds maximum bytes (5)"},
      {"unterminated comment", "<p>a</p><!-- x", 1 << 20, ErrorKind::InvalidInput, "HTML comment is not terminated"},
      {"nothing to draw", "<html><head><title>t</title></head><body> </body></html>", 1 << 20, ErrorKind::InvalidInput,
       "HTML contains no renderable content"},
  };
  for (const auto& c : cases) {
    ConvertOptions options;
    options.max_input_bytes = c.max_bytes;
    Converted r = convert(dir.write("case.html", c.content), options);
    ASSERT_FALSE(r.result.ok()) << c.name;
    EXPECT_EQ(r.result.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.result.error().message, c.message) << c.name;
    // Unlike the page limit, these errors come before any page is delivered.
    EXPECT_TRUE(r.pages.empty()) << c.name;
  }
  // The image scan reads the whole document first; tag soup is then read as a browser does.
  Converted soup = convert(dir.write("soup.html", std::string("<p><b>x</p>")));
  ASSERT_TRUE(soup.result.ok());
  EXPECT_EQ(soup.pages.size(), 1u);

  Converted missing = convert(dir.file("absent.html"));
  ASSERT_FALSE(missing.result.ok());
  EXPECT_EQ(missing.result.error().kind, ErrorKind::Io);

  // This input needs four parser events, counting the end of input. The message names the image
  // source scan, which shows that the scan is held to this budget and fails before the blocks are
  // read.
  ConvertOptions few;
  few.max_xml_events = 3;
  Converted events = convert(dir.write("events.html", std::string("<p>a</p>")), few);
  ASSERT_FALSE(events.result.ok());
  EXPECT_EQ(events.result.error().message, "HTML image source scan exceeds 3 parser events");
}

}  // namespace
}  // namespace lq
