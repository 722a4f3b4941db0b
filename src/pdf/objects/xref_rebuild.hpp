// Repair of a document whose cross-reference table cannot be read, for the readers of PDF
// syntax (PDF input and form data files): the raw search for the name Encrypt that decides
// whether repair is tried, and the rebuilt table. Pure functions over borrowed bytes; the
// repaired copy is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pdf/objects/pdf_object.hpp"

namespace lq::pdf {

// Whether the name Encrypt occurs as a "/" token of the raw bytes, with "#xx" escapes
// decoded (a bad escape makes the token no match).
bool contains_encrypt_name(std::span<const std::uint8_t> data);
// The input with a rebuilt cross-reference table and trailer appended, found by scanning
// for "N G obj" headers; none when the rebuild gives up. The root is the object `root_hint`
// when given and found (form data files name theirs in a trailer without a table), else the
// last object that starts before the first "/Catalog".
std::optional<Bytes> rebuild_xref_table(std::span<const std::uint8_t> data,
                                        std::optional<PdfObjectId> root_hint = std::nullopt);

}  // namespace lq::pdf
