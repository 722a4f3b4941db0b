// PDF text strings (the string values meant as text: titles, field names and values,
// annotation contents) decoded to UTF-8. Pure; never fails.
#pragma once

#include <string>
#include <string_view>

namespace lq::pdf {

// UTF-16 with its byte-order mark (big- or little-endian; an odd length is read as UTF-8
// after the mark), UTF-8 with its mark, else PDFDocEncoding. Line ends become LF and NUL
// becomes U+FFFD.
std::string decode_pdf_text_string(std::string_view bytes);

}  // namespace lq::pdf
