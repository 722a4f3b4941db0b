// PDF bytes for the PDF unit tests: numbered object bodies written with a computed
// cross-reference table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lq::pdf_test {

// Objects 1..n from `bodies`; the catalog must be one of them (`root`).
inline std::string build_pdf(const std::vector<std::string>& bodies, int root = 1, bool broken_xref = false) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root " + std::to_string(root) +
         " 0 R >>\nstartxref\n" + std::to_string(broken_xref ? xref + 2 : xref) + "\n%%EOF\n";
  return out;
}

inline std::string stream_object(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// A document of one page per content text: 1 catalog, 2 pages, then page and content pairs.
inline std::string pages_pdf(const std::vector<std::string>& contents, const std::string& page_extra = "") {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    int page = static_cast<int>(bodies.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + std::to_string(page + 1) +
                     " 0 R " + page_extra + " >>");
    bodies.push_back(stream_object(contents[i]));
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return build_pdf(bodies);
}

inline std::vector<std::uint8_t> bytes_of(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

}  // namespace lq::pdf_test
