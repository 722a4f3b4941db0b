// Content sniffers of the text records and localisation files, asked by format detection in
// its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

bool sniff_bib(std::span<const std::uint8_t> head);
bool sniff_dwg(std::span<const std::uint8_t> head);
bool sniff_energyplus_epw(std::span<const std::uint8_t> head);
bool sniff_energyplus_idf(std::span<const std::uint8_t> head);
bool sniff_fds(std::span<const std::uint8_t> head);
bool sniff_jt(std::span<const std::uint8_t> head);
bool sniff_op2(std::span<const std::uint8_t> head);
bool sniff_po(std::span<const std::uint8_t> head);
bool sniff_ris(std::span<const std::uint8_t> head);
bool sniff_ttml(std::span<const std::uint8_t> head);
bool sniff_xliff(std::span<const std::uint8_t> head);

ConvertResult convert_fdf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The FDF converter over bytes already read (the fuzz target's entry).
ConvertResult convert_fdf_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_properties(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The properties converter over bytes already read (the fuzz target's entry).
ConvertResult convert_properties_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                       PageSink& sink);
ConvertResult convert_bib(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The BibTeX converter over bytes already read (the fuzz target's entry).
ConvertResult convert_bib_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_op2(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_po(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The PO converter over bytes already read (the fuzz target's entry).
ConvertResult convert_po_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ttml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The TTML converter over bytes already read (the fuzz target's entry).
ConvertResult convert_ttml_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xliff(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The XLIFF converter over bytes already read (the fuzz target's entry).
ConvertResult convert_xliff_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ris(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The RIS converter over bytes already read (the fuzz target's entry).
ConvertResult convert_ris_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_energyplus_idf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_energyplus_epw(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The EnergyPlus converters over bytes already read (the fuzz target's entries).
ConvertResult convert_energyplus_idf_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                           PageSink& sink);
ConvertResult convert_energyplus_epw_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options,
                                           PageSink& sink);
ConvertResult convert_fds(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The FDS converter over bytes already read (the tests' and fuzz target's entry).
ConvertResult convert_fds_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dwg(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jt(const Path& input_path, const ConvertOptions& options, PageSink& sink);

// The release name of a six-character DWG version code ("AC1018": "AutoCAD 2004/2005/2006").
std::optional<std::string_view> dwg_release_name(std::string_view code);
// The text of the JT byte-order marker byte.
std::string jt_byte_order_text(std::uint8_t marker);

}  // namespace lq
