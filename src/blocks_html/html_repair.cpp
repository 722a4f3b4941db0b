// Tag soup read as a browser reads it: a document that the XML pull parser refuses (implied
// or mismatched end tags, a bare '<' or '&', upper-case names) is parsed by libxml2's HTML
// parser in recovery mode, with the network off and no DTD or external entity ever loaded,
// and its tree written back as well-formed XHTML for the reader. Nothing is fetched and no
// script runs; the copy is held to the reader's byte limit.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

std::string_view name_of(const xmlChar* name) {
  return name == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(name));
}

// An XML name the reader takes: letters, digits, '-', '_', '.', not starting with a digit,
// '-' or '.'; a prefix ("o:p", "xml:lang") is written with '_' for its ':' since no
// namespace is declared for it.
bool write_name(std::string& out, std::string_view name) {
  if (name.empty()) return false;
  const auto first = static_cast<unsigned char>(name.front());
  if (first < 0x80 && !(std::isalpha(first) || first == '_')) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !std::isalnum(u) && c != '-' && c != '_' && c != '.' && c != ':') return false;
  }
  for (const char c : name) out.push_back(c == ':' ? '_' : c);
  return true;
}

void write_escaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
        } else {
          out.push_back(c);
        }
        break;
      default: out.push_back(c);
    }
  }
}

// The parser's events written as XHTML as they come, so that no tree is built. The parser
// is stopped at an element nested deeper than kMaxRepairedDepth: its search of the open
// elements for every end tag would otherwise cost the depth each time, and the rest of the
// document is carried over as text (see append_rest).
struct SoupWriter {
  htmlParserCtxtPtr ctxt = nullptr;
  std::string out;
  std::uint64_t limit = 0;
  bool over = false;
  // Where the parser was stopped: the input offset at the element past the depth limit.
  std::optional<std::size_t> stopped_at;
  // Whether each open element was written; its start tag is left open ('>' not yet
  // written) while nothing has come inside it, so that an empty one closes as "/>".
  std::vector<bool> written;
  // The names of the elements written and still open.
  std::vector<std::string> names;
  bool start_open = false;

  void close_start() {
    if (start_open) out.push_back('>');
    start_open = false;
  }
  void check() {
    if (out.size() > limit) over = true;
  }

  void start(std::string_view name, const xmlChar** attrs) {
    if (over || stopped_at) return;
    close_start();
    if (written.size() >= kMaxRepairedDepth) {
      // The tag's name and attributes are read; its '>' is where the rest begins.
      stopped_at = static_cast<std::size_t>(ctxt->input->consumed) +
                   static_cast<std::size_t>(ctxt->input->cur - ctxt->input->base);
      xmlStopParser(ctxt);
      return;
    }
    std::string tag;
    if (!write_name(tag, name)) {
      written.push_back(false);  // an unnamed element's content still counts
      return;
    }
    out.push_back('<');
    out += tag;
    for (const xmlChar** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
      const std::string_view attr = name_of(a[0]);
      if (attr.starts_with("xmlns")) continue;
      std::string written_name;
      if (!write_name(written_name, attr)) continue;
      out.push_back(' ');
      out += written_name;
      out += "=\"";
      write_escaped(out, name_of(a[1]), true);
      out.push_back('"');
    }
    written.push_back(true);
    names.push_back(std::move(tag));
    start_open = true;
    check();
  }

  void end() {
    if (over || written.empty()) return;
    const bool was_written = written.back();
    written.pop_back();
    if (!was_written) return;
    const std::string tag = std::move(names.back());
    names.pop_back();
    if (start_open) {
      start_open = false;
      out += is_void_element(tag) ? "/>" : "></" + tag + ">";
    } else {
      out += "</" + tag + ">";
    }
    check();
  }

  void text(std::string_view content) {
    if (over || stopped_at) return;
    close_start();
    write_escaped(out, content, false);
    check();
  }

  void line_break() {
    close_start();
    if (!out.ends_with("<br/>")) out += "<br/>";
  }

  void append_rest(std::string_view rest);
};

bool is_block_name(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "p",  "div",   "br", "li", "tr", "dt",  "dd", "h1",         "h2",      "h3",      "h4",     "h5",
      "h6", "table", "ul", "ol", "dl", "pre", "hr", "blockquote", "section", "article", "header", "footer"};
  for (const std::string_view n : kNames) {
    if (equals_ascii_ci(name, n)) return true;
  }
  return false;
}

// The offset of the first `needle` (ASCII, lower case) in `text` from `from` on, ignoring
// ASCII case; npos when there is none.
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (equals_ascii_ci(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// The rest of a document past the depth limit, flattened: its text, references decoded,
// with a line break for each block-level tag; tags, comments, scripts and styles give no
// text. One pass over the rest, inside the deepest element written.
void SoupWriter::append_rest(std::string_view rest) {
  if (rest.starts_with("/>")) rest.remove_prefix(2);
  if (rest.starts_with(">")) rest.remove_prefix(1);
  std::size_t i = 0;
  while (i < rest.size() && !over) {
    const std::size_t lt = rest.find('<', i);
    const std::size_t run_end = lt == std::string_view::npos ? rest.size() : lt;
    if (run_end > i) {
      close_start();
      write_escaped(out, decode_text_references(rest.substr(i, run_end - i)), false);
      check();
    }
    if (lt == std::string_view::npos) break;
    if (rest.substr(lt).starts_with("<!--")) {
      const std::size_t close = rest.find("-->", lt + 4);
      i = close == std::string_view::npos ? rest.size() : close + 3;
      continue;
    }
    const std::size_t gt = rest.find('>', lt);
    if (gt == std::string_view::npos) {
      text(rest.substr(lt));
      break;
    }
    std::string_view tag = rest.substr(lt + 1, gt - lt - 1);
    const bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    std::size_t n = 0;
    while (n < tag.size() && is_ascii_alnum(tag[n])) ++n;
    const std::string_view name = tag.substr(0, n);
    i = gt + 1;
    if (!closing && (equals_ascii_ci(name, "script") || equals_ascii_ci(name, "style"))) {
      const std::size_t end = find_ci(rest, equals_ascii_ci(name, "script") ? "</script" : "</style", i);
      i = end == std::string_view::npos ? rest.size() : end;
      continue;
    }
    if (is_block_name(name)) line_break();
  }
  check();
}

SoupWriter& writer_of(void* ctx) { return *static_cast<SoupWriter*>(static_cast<htmlParserCtxtPtr>(ctx)->_private); }

void on_start(void* ctx, const xmlChar* name, const xmlChar** attrs) { writer_of(ctx).start(name_of(name), attrs); }
void on_end(void* ctx, const xmlChar*) { writer_of(ctx).end(); }
void on_text(void* ctx, const xmlChar* text, int len) {
  writer_of(ctx).text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len)));
}
// White space the parser calls ignorable is dropped, as its own tree builder drops it.
void on_blank(void*, const xmlChar*, int) {}

struct CtxtFree {
  void operator()(htmlParserCtxt* ctxt) const {
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    htmlFreeParserCtxt(ctxt);
  }
};

}  // namespace

Result<RepairedHtml> repair_html(std::string_view source, std::uint64_t limit) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  LQ_ASSIGN_OR_RETURN(const std::string prepared, named_references_as_numbers(source, limit));
  const std::string_view text = prepared;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return ConvertError::limit("HTML input is too large to parse");
  // No tree is built: the tree builder's depth limit (256) would end the document at the
  // first element past it and lose the rest without a word; the writer stops there itself
  // and keeps the rest as text.
  constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  const std::unique_ptr<htmlParserCtxt, CtxtFree> ctxt(htmlNewParserCtxt());
  if (!ctxt || ctxt->sax == nullptr) return ConvertError::invalid("HTML document could not be parsed");
  SoupWriter writer;
  writer.ctxt = ctxt.get();
  writer.limit = limit;
  // Only the element and text events: no tree, no DTD, no entity, no comment is handed on.
  htmlSAXHandler* sax = ctxt->sax;
  const unsigned int initialized = sax->initialized;
  std::memset(sax, 0, sizeof(*sax));
  sax->initialized = initialized;
  sax->startElement = on_start;
  sax->endElement = on_end;
  sax->characters = on_text;
  sax->cdataBlock = on_text;
  sax->ignorableWhitespace = on_blank;
  ctxt->_private = &writer;
  xmlDoc* doc = htmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kOptions);
  if (doc != nullptr) xmlFreeDoc(doc);
  if (ctxt->myDoc == doc) ctxt->myDoc = nullptr;
  if (writer.stopped_at) {
    writer.stopped_at = std::min(*writer.stopped_at, text.size());
    writer.append_rest(text.substr(*writer.stopped_at));
  }
  if (writer.over) {
    return ConvertError::limit("HTML input exceeds normalized size limit of " + std::to_string(limit) + " bytes");
  }
  // Elements the parser left open (it closes them all at the end of input) are closed.
  while (!writer.written.empty()) writer.end();
  if (writer.over) {
    return ConvertError::limit("HTML input exceeds normalized size limit of " + std::to_string(limit) + " bytes");
  }
  return RepairedHtml{std::move(writer.out), writer.stopped_at.has_value()};
}

}  // namespace lq::html
