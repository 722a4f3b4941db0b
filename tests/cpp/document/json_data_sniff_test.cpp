// The content sniffers of the JSON data documents, each against heads that must be claimed
// and near-misses that must not.
#include <gtest/gtest.h>

#include <string>

#include "../sniff_cases.hpp"
#include "json_data/json_data.hpp"

namespace lq {
namespace {

using test::kUtf8Bom;

// The second row puts two byte order marks, a space, a newline and a no-break space (C2 A0) before
// the bracket, so skipping must take more than one mark and more than ASCII white space. A quoted
// string is valid JSON by itself, yet it is refused: the first character that counts has to open
// an object or an array.
TEST(JsonDataSniff, Json) {
  // Each row gives a label, the sniffer it calls, the head and whether that head must be claimed.
  // The sniffer is named per row, so one table can cover two related sniffers.
  test::expect_sniff_cases({
      {"object", sniff_json, "{}", true},
      {"array after bom and white space", sniff_json, kUtf8Bom + kUtf8Bom + " \n\xC2\xA0[1]", true},
      {"scalar", sniff_json, "\"x\"", false},
      {"empty", sniff_json, "", false},
      {"only white space", sniff_json, " \t\n", false},
  });
}

// A head that parses is judged by its shape, a head cut short by the words in it. The row with
// fields, type and protocol holds the words but parses to no Avro shape, so it must be refused;
// falling back to a word search whenever the shape fails would claim it.
TEST(JsonDataSniff, Avro) {
  // In the union row the record comes after "null", so looking at the first element alone would
  // miss it. A cut head needs more than "type":"record", which other JSON may hold too: "fields"
  // has to appear with it.
  test::expect_sniff_cases({
      {"record", sniff_avro, R"({"type":"record","name":"R","fields":[]})", true},
      {"protocol", sniff_avro, R"({"protocol":"P","messages":{}})", true},
      {"protocol types", sniff_avro, R"({"types":[{"type":"record","name":"R","fields":[]}]})", true},
      {"union root", sniff_avro, R"(["null",{"type":"record","name":"R","fields":[]}])", true},
      {"enum root", sniff_avro, R"({"type":"enum","name":"E","symbols":["A"]})", false},
      {"record without fields array", sniff_avro, R"({"type":"record","fields":{}})", false},
      {"protocol messages not object", sniff_avro, R"({"protocol":"P","messages":[]})", false},
      {"parsed, no avro shape, despite words", sniff_avro, R"({"fields":1,"type":"x","protocol":1})", false},
      {"cut head with protocol", sniff_avro, R"({"protocol": "P", "types": [)", true},
      {"cut head with fields and type", sniff_avro, R"({"name":"R","type":"record","fields":[{)", true},
      {"cut head with type only", sniff_avro, R"({"type":"record","name":)", false},
      {"not json", sniff_avro, "type: record\nfields: []\n", false},
  });
}

// "CityJSONFeature" starts with "CityJSON", so the type must match whole, not as a prefix. The cut
// head cannot be parsed and passes on its type and CityObjects together; without the type it is
// refused.
TEST(JsonDataSniff, CityJson) {
  test::expect_sniff_cases({
      {"city model", sniff_cityjson, R"({"type":"CityJSON","version":"2.0","CityObjects":{}})", true},
      {"wrong type", sniff_cityjson, R"({"type":"CityJSONFeature","CityObjects":{}})", false},
      {"city objects not object", sniff_cityjson, R"({"type":"CityJSON","CityObjects":[]})", false},
      {"cut head", sniff_cityjson, R"({"type":"CityJSON","CityObjects":{"a":)", true},
      {"cut head without type", sniff_cityjson, R"({"CityObjects":{"a":)", false},
  });
}

// The JSON and YAML sniffers do not share one list of service keys: a service with only "command"
// is refused as JSON but claimed as YAML. Merging the lists would break one of these rows.
TEST(JsonDataSniff, Compose) {
  // YAML is followed by indent. Service names stand at indent 2 and their keys deeper, at 4 or 6
  // here; a name at 3 does not count. In the "volumes" row, image has a fitting indent, but the
  // top-level key before it has already ended the services section. The "kind" row has a complete
  // services section and is still refused, so that key rules the head out. In the last row only
  // the byte FF, which UTF-8 never contains, spoils an otherwise good head.
  test::expect_sniff_cases({
      {"json services with image", sniff_compose_json, R"({"services":{"web":{"image":"nginx"}}})", true},
      {"json services with depends_on", sniff_compose_json, R"({"services":{"a":{"depends_on":["b"]}}})", true},
      {"json without services", sniff_compose_json, R"({"web":{"image":"nginx"}})", false},
      {"json services without a service key", sniff_compose_json, R"({"services":{"web":{"command":"x"}}})", false},
      {"json array root", sniff_compose_json, R"([{"services":{"web":{"image":"x"}}}])", false},
      {"yaml", sniff_compose, "services:\n  web:\n    image: nginx\n", true},
      {"yaml quoted and commented", sniff_compose, "# c\nversion: '3'\n\"services\":\n  'web':\n    'ports': []\n", true},
      {"yaml command", sniff_compose, "services:\n  job:\n      command: run\n", true},
      {"yaml unknown service key", sniff_compose, "services:\n  web:\n    labels: {}\n", false},
      {"yaml key at indent 3", sniff_compose, "services:\n   web:\n    image: x\n", false},
      {"yaml other top key resets", sniff_compose, "services:\n  web:\nvolumes:\n    image: x\n", false},
      {"yaml kind first", sniff_compose, "kind: Pod\nservices:\n  web:\n    image: x\n", false},
      {"yaml apiVersion after services", sniff_compose, "services:\n  web:\napiVersion: v1\n    image: x\n", false},
      {"yaml invalid utf-8", sniff_compose, "services:\n  web:\n    image: \xFF\n", false},
  });
}

// Three things must meet: a type, a title or author, and a third marker such as issued or DOI. The
// lower-case row has type and title, so the spelling of "doi" alone decides it. The last row holds
// all the words outside any object, which is not enough.
TEST(JsonDataSniff, CslJson) {
  test::expect_sniff_cases({
      {"array of items", sniff_csl_json, R"([{"id":"a","type":"book","title":"T","issued":{}}])", true},
      {"author and doi", sniff_csl_json, R"({"type":"article","author":[],"DOI":"10.1/x"})", true},
      {"no third marker", sniff_csl_json, R"([{"type":"book","title":"T"}])", false},
      {"no title or author", sniff_csl_json, R"([{"type":"book","issued":{}}])", false},
      {"lower-case doi", sniff_csl_json, R"([{"type":"book","title":"T","doi":"x"}])", false},
      {"not json", sniff_csl_json, "\"type\" \"title\" \"issued\"", false},
  });
}

// Case is ignored in the value of bomFormat, so "cycloneDX" passes, but the key itself and
// specVersion must both be there.
TEST(JsonDataSniff, CycloneDx) {
  // The upper-case XML row never closes its root element, as a cut head would not, so the XML
  // sniffer cannot ask for a well-formed document. It needs the namespace and a section element
  // together: each of the two refused XML rows lacks one of them.
  test::expect_sniff_cases({
      {"json bom", sniff_cyclonedx, R"({"bomFormat":"CycloneDX","specVersion":"1.5"})", true},
      {"json any case of name", sniff_cyclonedx, R"({"bomFormat":"cycloneDX","specVersion":"1.4"})", true},
      {"json no specVersion", sniff_cyclonedx, R"({"bomFormat":"CycloneDX"})", false},
      {"json no bomFormat", sniff_cyclonedx, R"({"format":"CycloneDX","specVersion":"1.5"})", false},
      {"json not the name", sniff_cyclonedx, R"({"bomFormat":"SPDX","specVersion":"1.5"})", false},
      {"xml", sniff_cyclonedx_xml,
       "<?xml version=\"1.0\"?><bom xmlns=\"http://cyclonedx.org/schema/bom/1.5\"><components/></bom>", true},
      {"xml upper case", sniff_cyclonedx_xml, "<BOM xmlns=\"HTTP://CYCLONEDX.ORG/SCHEMA/BOM/1.4\"><METADATA/>", true},
      {"xml without section", sniff_cyclonedx_xml, "<bom xmlns=\"http://cyclonedx.org/schema/bom/1.5\"/>", false},
      {"xml without namespace", sniff_cyclonedx_xml, "<bom><components/></bom>", false},
  });
}

// The two non-ASCII rows differ only in the second byte: C3 89 is a capital É, C3 A9 a small é.
// Testing the first byte alone could not tell them apart; the character has to be decoded before
// its case is checked.
TEST(JsonDataSniff, FhirJson) {
  // The capital is asked for only when the head parses: "patient" in a complete object is refused,
  // while "bundle" in the cut head is claimed.
  test::expect_sniff_cases({
      {"patient", sniff_fhir_json, R"({"resourceType":"Patient","id":"1"})", true},
      {"non-ascii upper first", sniff_fhir_json, "{\"resourceType\":\"\xC3\x89tude\"}", true},
      {"lower first", sniff_fhir_json, R"({"resourceType":"patient"})", false},
      {"non-ascii lower first", sniff_fhir_json, "{\"resourceType\":\"\xC3\xA9tude\"}", false},
      {"empty", sniff_fhir_json, R"({"resourceType":""})", false},
      {"not a string", sniff_fhir_json, R"({"resourceType":1})", false},
      {"missing", sniff_fhir_json, R"({"id":"1"})", false},
      {"cut head", sniff_fhir_json, R"({"resourceType":"bundle","entry":[)", true},
      {"array root", sniff_fhir_json, R"([{"resourceType":"Patient"}])", false},
  });
}

// The context must name the presentation API; the image API address on the same host is refused.
// Host case and white space around the colon do not matter, and the version 2 spelling, "@type"
// with the "sc:" prefix, counts as well.
TEST(JsonDataSniff, Iiif) {
  // The last row is the first one with a byte order mark in front, so the mark alone causes the
  // refusal. The plain JSON and JSON Patch sniffers accept a mark.
  test::expect_sniff_cases({
      {"v3 manifest", sniff_iiif,
       R"({"@context":"http://iiif.io/api/presentation/3/context.json","type":"Manifest"})", true},
      {"v2 collection spaced", sniff_iiif,
       "{\n \"@context\" : \"http://IIIF.io/api/presentation/2/context.json\",\n \"@type\" : \"sc:Collection\"}", true},
      {"no context", sniff_iiif, R"({"type":"Manifest"})", false},
      {"other type", sniff_iiif, R"({"@context":"http://iiif.io/api/presentation/3/context.json","type":"Canvas"})",
       false},
      {"image api only", sniff_iiif, R"({"@context":"http://iiif.io/api/image/3/context.json","type":"Manifest"})",
       false},
      {"bom before brace", sniff_iiif,
       kUtf8Bom + R"({"@context":"http://iiif.io/api/presentation/3/context.json","type":"Manifest"})", false},
  });
}

// The version has to hold the jsonfeed.org address; a bare "1.1" does not count. The last row has
// all the members, but inside an array, and only an object root is claimed.
TEST(JsonDataSniff, JsonFeed) {
  test::expect_sniff_cases({
      {"feed", sniff_jsonfeed, R"({"version":"https://jsonfeed.org/version/1.1","title":"T","items":[]})", true},
      {"no title", sniff_jsonfeed, R"({"version":"https://jsonfeed.org/version/1.1","items":[]})", false},
      {"no version url", sniff_jsonfeed, R"({"version":"1.1","title":"T","items":[]})", false},
      {"array root", sniff_jsonfeed, R"([{"version":"https://jsonfeed.org/version/1","title":"T","items":[]}])",
       false},
  });
}

// "@context" needs a second keyword beside it, here "@id" or "@graph", in either order. Unlike a
// JSON feed, the object may sit inside a root array.
TEST(JsonDataSniff, JsonLd) {
  test::expect_sniff_cases({
      {"context and id", sniff_jsonld, R"({"@context":"https://schema.org","@id":"x"})", true},
      {"context and graph", sniff_jsonld, R"([{"@graph":[],"@context":{}}])", true},
      {"no context", sniff_jsonld, R"({"@id":"x","@type":"T"})", false},
      {"context alone", sniff_jsonld, R"({"@context":"x","name":"y"})", false},
  });
}

// The root must be an array, since a patch is a list of operations even when it holds one. "op"
// must be an operation JSON Patch defines, which "merge" is not, and "from" does not stand in for
// "path".
TEST(JsonDataSniff, JsonPatch) {
  test::expect_sniff_cases({
      {"add", sniff_jsonpatch, R"([{"op":"add","path":"/a","value":1}])", true},
      {"test after bom", sniff_jsonpatch, kUtf8Bom + R"([{"op": "test", "path": "/a"}])", true},
      {"unknown op", sniff_jsonpatch, R"([{"op":"merge","path":"/a"}])", false},
      {"no path", sniff_jsonpatch, R"([{"op":"add","from":"/a"}])", false},
      {"object root", sniff_jsonpatch, R"({"op":"add","path":"/a"})", false},
  });
}

// There are two ways to be claimed. One looks for SF:, DA: and end_of_record anywhere, even on a
// single line in the wrong order. The other takes a head that has not reached end_of_record, if it
// opens with TN or SF and goes on with function records.
TEST(JsonDataSniff, Lcov) {
  // The "no end" row opens with SF and has only record lines, yet is refused: without function
  // records, end_of_record is required. In the claimed function row the last line, "FN:9,_Z1g",
  // may stop mid-record, but one foreign line such as "hello" rules a head out.
  test::expect_sniff_cases({
      {"tracefile", sniff_lcov, "TN:\nSF:/a.c\nDA:1,1\nend_of_record\n", true},
      {"any order", sniff_lcov, "end_of_record SF: DA:", true},
      {"no end", sniff_lcov, "SF:/a.c\nDA:1,1\n", false},
      {"no data line", sniff_lcov, "SF:/a.c\nend_of_record\n", false},
      // A head that ends inside the function records of the first file.
      {"function records only", sniff_lcov, "TN:\nSF:/a.h\nFN:3,_Z1fv\nFNDA:0,_Z1fv\nFN:9,_Z1g", true},
      {"not a record line", sniff_lcov, "TN:\nSF:/a.h\nFN:3,_Z1fv\nhello\n", false},
      {"not opened by TN or SF", sniff_lcov, "FN:3,f\nSF:/a.h\nFN:4,g\nFNDA:1,g\n", false},
  });
}

// All four lists must be arrays, though they may be empty. A cut head passes once all four names
// have appeared, in any order, even if the last array is still open.
TEST(JsonDataSniff, OcelJson) {
  test::expect_sniff_cases({
      {"four arrays", sniff_ocel_json, R"({"eventTypes":[],"objectTypes":[],"events":[],"objects":[]})", true},
      {"one not an array", sniff_ocel_json, R"({"eventTypes":[],"objectTypes":[],"events":{},"objects":[]})", false},
      {"one missing", sniff_ocel_json, R"({"eventTypes":[],"objectTypes":[],"events":[]})", false},
      {"cut head", sniff_ocel_json, R"({"objectTypes":[],"eventTypes":[],"objects":[],"events":[{)", true},
      {"cut head missing one", sniff_ocel_json, R"({"objectTypes":[],"eventTypes":[],"events":[{)", false},
  });
}

// In a head that parses, the name counts only as a top-level key with an object as its value, so
// the one nested under "meta" is refused.
TEST(JsonDataSniff, OpenLabel) {
  test::expect_sniff_cases({
      {"openlabel object", sniff_openlabel, R"({"openlabel":{"metadata":{"schema_version":"1.0.0"}}})", true},
      {"openlabel not object", sniff_openlabel, R"({"openlabel":[]})", false},
      {"parsed with nested name only", sniff_openlabel, R"({"meta":{"openlabel":{}}})", false},
      {"cut head", sniff_openlabel, R"({"openlabel":{"objects":{)", true},
      {"cut head without name", sniff_openlabel, R"({"open_label":{)", false},
  });
}

// One filled array is enough, and it need not be the first: an empty resourceLogs before a filled
// resourceProfiles still passes. Empty arrays alone do not.
TEST(JsonDataSniff, OtlpJson) {
  test::expect_sniff_cases({
      {"spans", sniff_otlp_json, R"({"resourceSpans":[{}]})", true},
      {"profiles", sniff_otlp_json, R"({"resourceLogs":[],"resourceProfiles":[{}]})", true},
      {"empty arrays only", sniff_otlp_json, R"({"resourceSpans":[],"resourceMetrics":[]})", false},
      {"not an array", sniff_otlp_json, R"({"resourceSpans":{}})", false},
      {"cut head", sniff_otlp_json, R"({"resourceMetrics":[{"resource":)", true},
      {"cut head other name", sniff_otlp_json, R"({"resourceSpan":[{"resource":)", false},
  });
}

// Either the version 2.1.0 or the word "sarif" serves as the marker: the second row has version
// "2" and passes through its $schema. A tool is needed in both cases, so an empty runs list is
// refused.
TEST(JsonDataSniff, Sarif) {
  test::expect_sniff_cases({
      {"sarif log", sniff_sarif, R"({"version":"2.1.0","runs":[{"tool":{}}]})", true},
      {"schema word", sniff_sarif, R"({"$schema":"sarif-schema","version":"2","runs":[{"tool":{}}]})", true},
      {"no version marker", sniff_sarif, R"({"version":"2.0.0","runs":[{"tool":{}}]})", false},
      {"no tool", sniff_sarif, R"({"version":"2.1.0","runs":[]})", false},
  });
}

TEST(JsonDataSniff, Spdx) {
  // In the tag-value form the version line may follow a byte order mark, blank lines and comments,
  // but must start at the first column: two spaces before it are enough to refuse the head.
  // Versions 2.1 and 2.3 pass, 3.0 does not, and a package or file line must be there too.
  test::expect_sniff_cases({
      {"json", sniff_spdx, R"({"spdxVersion":"SPDX-2.3","SPDXID":"SPDXRef-DOCUMENT","packages":[]})", true},
      {"json relationships", sniff_spdx, R"({"SPDXID":"x","spdxVersion":"SPDX-2.2","relationships":[]})", true},
      {"json no SPDXID", sniff_spdx, R"({"spdxVersion":"SPDX-2.3","packages":[]})", false},
      {"json no content list", sniff_spdx, R"({"spdxVersion":"SPDX-2.3","SPDXID":"x"})", false},
      {"tag-value", sniff_spdx_tagvalue, "SPDXVersion: SPDX-2.3\nDataLicense: CC0-1.0\nPackageName: x\n", true},
      {"tag-value later line", sniff_spdx_tagvalue, kUtf8Bom + "\n# c\nSPDXVersion: SPDX-2.1\nFileName: ./a\n", true},
      {"tag-value indented version", sniff_spdx_tagvalue, "# c\n  SPDXVersion: SPDX-2.3\nPackageName: x\n", false},
      {"tag-value no package or file", sniff_spdx_tagvalue, "SPDXVersion: SPDX-2.3\nCreator: x\n", false},
      {"tag-value other version", sniff_spdx_tagvalue, "SPDXVersion: SPDX-3.0\nPackageName: x\n", false},
  });
}

// A bundle needs objects, while a single object needs a string type, an id with a double hyphen
// and a created or modified member. Only the presence of the date counts: "modified":1 is
// accepted.
TEST(JsonDataSniff, StixJson) {
  // The two cut heads differ only in spec_version, which is what gets the first one claimed,
  // although neither has a date.
  test::expect_sniff_cases({
      {"bundle", sniff_stix_json, R"({"type":"bundle","id":"bundle--1","objects":[]})", true},
      {"single object", sniff_stix_json, R"({"type":"indicator","id":"indicator--1","created":"x"})", true},
      {"object with modified only", sniff_stix_json, R"({"type":"malware","id":"malware--1","modified":1})", true},
      {"bundle without objects", sniff_stix_json, R"({"type":"bundle","id":"bundle--1"})", false},
      {"id without double hyphen", sniff_stix_json, R"({"type":"indicator","id":"indicator-1","created":"x"})", false},
      {"no dates", sniff_stix_json, R"({"type":"indicator","id":"indicator--1"})", false},
      {"type not a string", sniff_stix_json, R"({"type":1,"id":"a--b","created":"x"})", false},
      {"cut head", sniff_stix_json, R"({"type":"bundle","objects":[{"id":"x--y","spec_version":"2.1",)", true},
      {"cut head without dates", sniff_stix_json, R"({"type":"bundle","objects":[{"id":"x--y",)", false},
  });
}

// Each of the first five rows is a different TAXII message, claimed by its own marker. An objects
// list alone is not one, since STIX bundles have it too; it needs "more" beside it or an entry
// member such as date_added.
TEST(JsonDataSniff, TaxiiJson) {
  // The same rule holds for cut heads: media_type inside the open entry gets the objects list
  // claimed, and without it the head is refused. An api_roots array needs no second marker, even
  // when cut right after its bracket.
  test::expect_sniff_cases({
      {"envelope with more", sniff_taxii_json, R"({"more":false,"objects":[]})", true},
      {"manifest entries", sniff_taxii_json, R"({"objects":[{"id":"x","date_added":"t"}]})", true},
      {"collection", sniff_taxii_json, R"({"id":"c","title":"T","can_read":true})", true},
      {"discovery", sniff_taxii_json, R"({"title":"T","api_roots":[]})", true},
      {"status", sniff_taxii_json, R"({"id":"s","status":"complete","request_timestamp":"t"})", true},
      {"objects without marker", sniff_taxii_json, R"({"objects":[{"id":"x"}]})", false},
      {"title without can_read", sniff_taxii_json, R"({"title":"T"})", false},
      {"api_roots not array", sniff_taxii_json, R"({"api_roots":{}})", false},
      {"empty object", sniff_taxii_json, "{}", false},
      {"cut head objects", sniff_taxii_json, R"({"objects":[{"id":"x","media_type":"a",)", true},
      {"cut head api_roots", sniff_taxii_json, R"({"api_roots":[)", true},
      {"cut head objects alone", sniff_taxii_json, R"({"objects":[{"id":"x",)", false},
  });
}

// format_version must come with resource_changes or planned_values, either of which may be empty.
// Terraform's JSON for a state also has format_version but puts its content under "values", so
// that key must not count as a plan.
TEST(JsonDataSniff, TerraformPlan) {
  test::expect_sniff_cases({
      {"plan", sniff_terraform_plan, R"({"format_version":"1.2","resource_changes":[]})", true},
      {"planned values", sniff_terraform_plan, R"({"planned_values":{},"format_version":"1.0"})", true},
      {"no format version", sniff_terraform_plan, R"({"resource_changes":[]})", false},
      {"state only", sniff_terraform_plan, R"({"format_version":"1.0","values":{}})", false},
  });
}

}  // namespace
}  // namespace lq
