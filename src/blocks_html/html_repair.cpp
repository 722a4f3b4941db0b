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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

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

void write_start(std::string& out, const xmlNode* node) {
  out.push_back('<');
  write_name(out, name_of(node->name));
  for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
    const std::string_view name = name_of(attr->name);
    if (name.starts_with("xmlns")) continue;
    std::string written;
    if (!write_name(written, name)) continue;
    xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
    out.push_back(' ');
    out += written;
    out += "=\"";
    write_escaped(out, name_of(value), true);
    out.push_back('"');
    xmlFree(value);
  }
}

}  // namespace

Result<std::string> repair_html(std::string_view text, std::uint64_t limit) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return ConvertError::limit("HTML input is too large to parse");
  constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  const std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kOptions));
  if (!doc) return ConvertError::invalid("HTML document could not be parsed");
  std::string out;
  const auto over = [&out, limit] { return out.size() > limit; };
  const ConvertError too_long =
      ConvertError::limit("HTML input exceeds normalized size limit of " + std::to_string(limit) + " bytes");
  // A walk by the tree's own links: down to the first child, on to the next sibling, back
  // up through the parents; the depth of the tree costs no stack.
  const xmlNode* const root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return out;
  const auto close = [&out](const xmlNode* element) {
    std::string name;
    if (element->type == XML_ELEMENT_NODE && write_name(name, name_of(element->name))) out += "</" + name + ">";
  };
  bool root_open = false;
  const xmlNode* node = root;
  while (true) {
    bool descend = false;
    if (node->type == XML_ELEMENT_NODE) {
      std::string name;
      if (write_name(name, name_of(node->name))) {
        write_start(out, node);
        if (node->children == nullptr) {
          out += is_void_element(name) ? "/>" : "></" + name + ">";
        } else {
          out.push_back('>');
          descend = true;
          if (node == root) root_open = true;
        }
      } else {
        descend = node->children != nullptr;  // an unnamed element's content still counts
      }
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      write_escaped(out, name_of(node->content), false);
    }
    if (over()) return too_long;
    if (descend) {
      node = node->children;
      continue;
    }
    // Up until a node with a next sibling, closing the elements left (the root last).
    while (node != root && node->next == nullptr) {
      node = node->parent;
      if (node != root) close(node);
    }
    if (node == root) break;
    node = node->next;
  }
  if (root_open) close(root);
  if (over()) return too_long;
  return out;
}

}  // namespace lq::html
