// Content sniffers of the XML vocabularies (first group), asked by format detection in its
// fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and never
// fails; an input that is empty, too short, not text or malformed answers no.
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
#include "core/options.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

// One relationship of a package relationship part: Id, Type and Target as written.
struct AasxRelationship {
  std::string id;
  std::string type;
  std::string target;
};

// The relationships of a parsed relationship part: every descendant element named
// Relationship (ASCII case folded), in pre-order, that has a non-empty Type and Target.
// Never fails.
std::vector<AasxRelationship> list_aasx_relationships(const xml::XmlElement& rels_root);

// The package test of an AASX file: at most 128 MiB, a ZIP archive of at most 100000
// entries whose "_rels/.rels" part (at most 16 MiB) lists a relationship whose Type ends
// with "aasx-origin". Every failure answers no.
bool sniff_aasx(const Path& input_path);

bool sniff_alto(std::span<const std::uint8_t> head);
bool sniff_cda(std::span<const std::uint8_t> head);
bool sniff_cml(std::span<const std::uint8_t> head);
bool sniff_dmn(std::span<const std::uint8_t> head);
bool sniff_dublin_core(std::span<const std::uint8_t> head);
bool sniff_ead(std::span<const std::uint8_t> head);
bool sniff_jdf(std::span<const std::uint8_t> head);
bool sniff_opensearch(std::span<const std::uint8_t> head);
bool sniff_pvd(std::span<const std::uint8_t> head);
bool sniff_qif(std::span<const std::uint8_t> head);
bool sniff_spreadsheetml(std::span<const std::uint8_t> head);
bool sniff_tbx(std::span<const std::uint8_t> head);
bool sniff_tei(std::span<const std::uint8_t> head);
bool sniff_ubl(std::span<const std::uint8_t> head);
bool sniff_xdp(std::span<const std::uint8_t> head);
bool sniff_xjdf(std::span<const std::uint8_t> head);
bool sniff_xmi(std::span<const std::uint8_t> head);
bool sniff_xml(std::span<const std::uint8_t> head);

// The DMN 1.1 to 1.5 model namespaces, compared whole. No namespace: no.
bool is_dmn_namespace(std::optional<std::string_view> ns);
bool sniff_xmp(std::span<const std::uint8_t> head);
bool sniff_xsd(std::span<const std::uint8_t> head);

ConvertResult convert_xmp(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xdp(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_spreadsheetml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dmn(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xmi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dublin_core(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ubl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ead(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_bcfzip(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The BCFZIP and AASX entries over package bytes already read (the input cap is the caller's).
ConvertResult convert_bcfzip_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_aasx_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_aasx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_qif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_jdf(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_tmx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_tbx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_tei(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_alto(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cda(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_pvd(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xsd(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opensearch(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
