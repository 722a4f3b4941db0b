// The content sniffers of the API, schema and configuration files, each against heads that
// must be claimed and near-misses that must not.
#include <gtest/gtest.h>

#include <string>

#include "../sniff_cases.hpp"
#include "api_config/api_config.hpp"

namespace lq {
namespace {

using test::kUtf8Bom;

TEST(ApiConfigSniff, AsyncApi) {
  test::expect_sniff_cases({
      {"json key on second line", sniff_asyncapi_json, "{\n  \"asyncapi\": \"2.6.0\",\n  \"info\": {}\n}", true},
      {"json after bom and blanks", sniff_asyncapi_json, kUtf8Bom + "\n\n{\n\"asyncapi\": \"3.0.0\"}", true},
      {"json on one line", sniff_asyncapi_json, "{\"asyncapi\": \"2.6.0\", \"info\": {}}", false},
      {"json unquoted key", sniff_asyncapi_json, "{\n  asyncapi: 1\n}", false},
      {"json array root", sniff_asyncapi_json, "[\n\"asyncapi\"\n]", false},
      {"json key beyond line 80", sniff_asyncapi_json, "{\n" + std::string(79, '\n') + "\"asyncapi\": 1}", false},
      {"json key on line 80", sniff_asyncapi_json, "{\n" + std::string(78, '\n') + "\"asyncapi\": 1}", true},
      {"json cut multibyte tail", sniff_asyncapi_json, "{\n\"asyncapi\": \"\xC3", true},
      {"yaml top-level key", sniff_asyncapi, "info:\n  title: x\nasyncapi: 2.6.0\n", true},
      {"yaml crlf", sniff_asyncapi, "asyncapi: '3.0.0'\r\n", true},
      {"yaml indented key", sniff_asyncapi, "info:\n  asyncapi: 2.6.0\n", false},
      {"yaml quoted key", sniff_asyncapi, "\"asyncapi\": 2.6.0\n", false},
      {"yaml too short", sniff_asyncapi, "asyncapi:", true},
      {"yaml space before colon", sniff_asyncapi, "asyncapi : 2\n", false},
      {"yaml cut multibyte tail", sniff_asyncapi, "asyncapi: 2.6.0\ntitle: \xE2\x82", false},
  });
}

TEST(ApiConfigSniff, CloudEvents) {
  // Four string members are enough for an event: specversion, type, source and id. The cases below
  // remove one, change its type or cut the text around it.
  const std::string event = R"({"specversion":"1.0","type":"t","source":"/s","id":"1"})";
  // A complete batch is judged by its first element, so a valid second event does not help. A head
  // cut in mid-document cannot be parsed, and the four quoted key names then suffice, even when
  // they come from different events. If one of the names is missing from the cut head, it is
  // refused.
  test::expect_sniff_cases({
      {"single event", sniff_cloudevents, event, true},
      {"event after bom", sniff_cloudevents, kUtf8Bom + " " + event, true},
      {"batch", sniff_cloudevents, "[" + event + "]", true},
      {"id not a string", sniff_cloudevents, R"({"specversion":"1.0","type":"t","source":"/s","id":1})", false},
      {"first element lacks id", sniff_cloudevents,
       R"([{"specversion":"1.0","type":"t","source":"/s"},)" + event + "]", false},
      {"empty batch", sniff_cloudevents, "[]", false},
      {"first element not an object", sniff_cloudevents, "[1," + event + "]", false},
      {"cut batch falls back to keys", sniff_cloudevents, "[" + event + ",{\"specversion\":", true},
      {"keys spread over cut events", sniff_cloudevents, R"([{"specversion":"1.0","type":"a"},{"source":"s","id":)",
       true},
      {"cut head missing a key", sniff_cloudevents, R"({"specversion":"1.0","type":"t","source":"/s",)", false},
      {"json lines", sniff_cloudevents, event + "\n" + event + "\n", true},
      {"not json", sniff_cloudevents, "specversion: 1.0\n", false},
  });
}

TEST(ApiConfigSniff, GithubActions) {
  // The smallest accepted shape, with fixed indentation: jobs at column 0, a job name at two
  // spaces and a job key at four.
  const std::string workflow = "name: CI\non: push\njobs:\n  build:\n    runs-on: ubuntu-latest\n";
  // The three levels must follow one another. A name indented by three spaces opens no job, so the
  // key at four below it has no owner, and a new key at column 0 such as "other:" ends the jobs
  // block. The accepted keys here are runs-on, steps and uses, matched with their case and with or
  // without quotes. Comments and the document marker are skipped, while one invalid byte at the
  // end refuses an otherwise good workflow.
  test::expect_sniff_cases({
      {"runs-on under a job", sniff_github_actions, workflow, true},
      {"steps with comments", sniff_github_actions, "# c\n---\njobs:\n  # x\n  test:\n    steps:\n      - run: x\n", true},
      {"quoted keys", sniff_github_actions, "\"jobs\":\n  'a':\n    'uses': x\n", true},
      {"no job level", sniff_github_actions, "jobs:\n    runs-on: x\n", false},
      {"key not a job key", sniff_github_actions, "jobs:\n  build:\n    foo: bar\n", false},
      {"case of key", sniff_github_actions, "jobs:\n  build:\n    Runs-On: x\n", false},
      {"jobs left before key", sniff_github_actions, "jobs:\n  build:\nother:\n    runs-on: x\n", false},
      {"indent 3 counts nothing", sniff_github_actions, "jobs:\n   build:\n    runs-on: x\n", false},
      {"not under jobs", sniff_github_actions, "services:\n  web:\n    name: x\n", false},
      {"invalid utf-8", sniff_github_actions, workflow + "\xFF", false},
  });
}

// A definition keyword has to begin a line, after optional indentation, and be followed by a
// space. That rules out "typeQuery" and a sentence with "type" in the middle. "schema" has no name
// after it in the language, so it needs the opening brace instead. A description or comment ahead
// of the definition does no harm, since later lines are looked at too.
TEST(ApiConfigSniff, GraphQl) {
  test::expect_sniff_cases({
      {"type", sniff_graphql, "# schema\ntype Query {\n  a: Int\n}\n", true},
      {"indented directive", sniff_graphql, "  directive @auth on FIELD\n", true},
      {"schema block", sniff_graphql, "schema {\n query: Q\n}", true},
      {"enum", sniff_graphql, "enum Color { RED }", true},
      {"scalar after crlf", sniff_graphql, "\"\"\"doc\"\"\"\r\nscalar Date\r\n", true},
      {"no space after keyword", sniff_graphql, "typeQuery {\n}\n", false},
      {"schema without brace", sniff_graphql, "schema Q\n", false},
      {"plain text", sniff_graphql, "The type of thing\n", false},
  });
}

// The root must be an object, and log, version and entries must all be present, in either order.
// The second case never closes its braces, so the answer cannot depend on parsing the head as a
// complete document. The name is compared together with its closing quote, which keeps "logs" from
// passing as "log".
TEST(ApiConfigSniff, Har) {
  test::expect_sniff_cases({
      {"har log", sniff_har, R"({"log":{"version":"1.2","entries":[]}})", true},
      {"bom and spaces", sniff_har, kUtf8Bom + "\n {\"log\": {\"entries\": [], \"version\": \"1.2\"", true},
      {"missing version", sniff_har, R"({"log":{"entries":[]}})", false},
      {"unquoted log", sniff_har, R"({"logs":{"version":"1.2","entries":[]}})", false},
      {"array root", sniff_har, R"([{"log":{"version":"1.2","entries":[]}}])", false},
  });
}

// In a complete document a resource needs a string type and a string id or lid. Empty strings
// count, but the number 1 does not, and one resource in the array is enough even after a value
// that is not an object. An errors array must have an element. A cut head cannot be checked that
// way, so "data" needs a second name beside it, "relationships" or "included". In a complete
// document those names prove nothing, as the null data with included shows.
TEST(ApiConfigSniff, JsonApi) {
  test::expect_sniff_cases({
      {"primary resource", sniff_json_api, R"({"data":{"type":"articles","id":"1"}})", true},
      {"resource with lid", sniff_json_api, R"({"data":{"type":"a","lid":"x"}})", true},
      {"empty strings count", sniff_json_api, R"({"data":{"type":"","id":""}})", true},
      {"array with one resource", sniff_json_api, R"({"data":[1,{"type":"a","id":"1"}]})", true},
      {"errors", sniff_json_api, R"({"errors":[{"status":"404"}]})", true},
      {"empty object", sniff_json_api, "{}", false},
      {"data null", sniff_json_api, R"({"data":null,"included":[]})", false},
      {"id not a string", sniff_json_api, R"({"data":{"type":"a","id":1}})", false},
      {"no type", sniff_json_api, R"({"data":{"id":"1","relationships":{}}})", false},
      {"empty errors", sniff_json_api, R"({"errors":[]})", false},
      {"cut head with relationships", sniff_json_api, R"({"data":[{"type":"a","relationships":{)", true},
      {"cut head with included", sniff_json_api, R"({"included":[], "data":[)", true},
      {"cut head with data only", sniff_json_api, R"({"data":[{"type":"a",)", false},
      {"array root", sniff_json_api, R"([{"data":{"type":"a","id":"1"}}])", false},
  });
}

// A $schema value settles the JSON case if it names json-schema.org or a draft. Otherwise a title
// is needed beside properties, $defs or definitions, and names nested below the root do not count,
// which keeps the GeoJSON feed out. The YAML rules differ: a draft word alone is not enough, and
// properties or $defs at column 0 pairs with type instead of title. That type may be indented, as
// in the first properties case, but an indented properties line is refused.
TEST(ApiConfigSniff, JsonSchema) {
  test::expect_sniff_cases({
      {"dialect host", sniff_jsonschema, R"({"$schema":"https://json-schema.org/draft/2020-12/schema"})", true},
      {"draft word", sniff_jsonschema, R"({"$schema":"http://example.com/draft-07/schema#"})", true},
      {"properties and title", sniff_jsonschema, R"({"title":"T","properties":{}})", true},
      {"defs and title", sniff_jsonschema, R"({"$defs":{},"title":"T"})", true},
      {"definitions and title after bom", sniff_jsonschema, kUtf8Bom + R"({"definitions":{},"title":"T"})", true},
      {"schema without dialect", sniff_jsonschema, R"({"$schema":"http://example.com/s"})", false},
      {"properties without title", sniff_jsonschema, R"({"properties":{"a":{}}})", false},
      {"geojson feed with a metadata title", sniff_jsonschema,
       R"({"type":"FeatureCollection","metadata":{"title":"x"},"features":[{"properties":{"mag":1}}]})", false},
      {"schema of an api description", sniff_jsonschema,
       R"({"title":"S","$schema":"http://json-schema.org/draft-04/schema#","properties":{"swagger":{}}})", true},
      {"array root", sniff_jsonschema, R"([{"title":"T","properties":{}}])", false},
      {"yaml dialect line", sniff_jsonschema_yaml, "$schema: https://json-schema.org/draft/2020-12/schema\n", true},
      {"yaml properties and type", sniff_jsonschema_yaml, "title: T\nproperties:\n  a:\n    type: string\n", true},
      {"yaml defs and type", sniff_jsonschema_yaml, "$defs:\n  a: {}\ntype: object\n", true},
      {"yaml draft word only", sniff_jsonschema_yaml, "$schema: http://example.com/draft-07/schema\n", false},
      {"yaml indented dialect line", sniff_jsonschema_yaml, "x:\n  $schema: https://json-schema.org/s\n", false},
      {"yaml properties without type", sniff_jsonschema_yaml, "properties:\n  a: {}\n", false},
      {"yaml type without properties", sniff_jsonschema_yaml, "type: object\n  properties:\n", false},
      {"yaml cut multibyte tail", sniff_jsonschema_yaml, "properties:\n  a:\n    type: string # \xC3", false},
  });
}

// apiVersion, kind and metadata are required together, because each of them is a common word by
// itself. For JSON they must be quoted members of a root object, so an array around a manifest is
// refused. For YAML they may be indented, which lets a manifest inside a list pass, but the colon
// must touch the key. The last case has the three keys and is still refused for the stray byte
// after them.
TEST(ApiConfigSniff, Kubernetes) {
  test::expect_sniff_cases({
      {"json manifest", sniff_kubernetes_json, R"({"apiVersion":"v1","kind":"Pod","metadata":{}})", true},
      {"json missing metadata", sniff_kubernetes_json, R"({"apiVersion":"v1","kind":"Pod"})", false},
      {"json array", sniff_kubernetes_json, R"([{"apiVersion":"v1","kind":"Pod","metadata":{}}])", false},
      {"json keys not quoted", sniff_kubernetes_json, "{apiVersion: v1, kind: Pod, metadata: {}}", false},
      {"yaml manifest", sniff_kubernetes, "apiVersion: v1\nkind: Pod\nmetadata:\n  name: x\n", true},
      {"yaml indented in a list", sniff_kubernetes, "items:\n  - x: 1\n    apiVersion: v1\n    kind: A\n    metadata:\n",
       true},
      {"yaml missing kind", sniff_kubernetes, "apiVersion: v1\nmetadata:\n  name: x\n", false},
      {"yaml space before colon", sniff_kubernetes, "apiVersion : v1\nkind: Pod\nmetadata:\n", false},
      {"yaml invalid utf-8", sniff_kubernetes, "apiVersion: v1\nkind: Pod\nmetadata:\n\x80", false},
  });
}

TEST(ApiConfigSniff, OpenApi) {
  test::expect_sniff_cases({
      {"json key on second line", sniff_openapi_json, "{\n  \"openapi\": \"3.1.0\",\n", true},
      {"json swagger", sniff_openapi_json, kUtf8Bom + "\n{\n\"swagger\": \"2.0\"}", true},
      {"json one line", sniff_openapi_json, "{\"openapi\": \"3.1.0\"}", true},
      {"json key-sorted", sniff_openapi_json, R"({"info":{"title":"t"},"paths":{},"swagger":"2.0"})", true},
      {"json nested swagger property", sniff_openapi_json,
       "{\n  \"properties\": {\n    \"swagger\": {\"type\": \"string\"}\n  }\n}", false},
      {"json swagger as a value", sniff_openapi_json, R"({"name":"swagger","x":["openapi"]})", false},
      {"json unquoted", sniff_openapi_json, "{\n  openapi: 3\n}", false},
      {"json key beyond 80 lines", sniff_openapi_json, "{" + std::string(80, '\n') + "\"openapi\": 1", true},
      {"yaml after other keys", sniff_openapi, "info:\n  title: x\nopenapi: 3.0.0\n", true},
      {"yaml swagger", sniff_openapi, "swagger: '2.0'\r\n", true},
      {"yaml indented", sniff_openapi, "info:\n  openapi: 3.0.0\n", false},
      {"yaml quoted key", sniff_openapi, "\"openapi\": 3.0.0\n", false},
      {"yaml space before colon", sniff_openapi, "openapi : 3.0.0\n", false},
      {"yaml invalid utf-8", sniff_openapi, "openapi: 3.0.0\n\xC3", false},
  });
}

// The binary form is recognised by its first 8 bytes, so "bplist00" alone is enough, while 7 bytes
// or another version number are not. The first case passes its length explicitly: 8 bytes of mark
// and 2 of data. In the XML form plist must be the root element, after an optional declaration or
// comment. Text ahead of the first tag rules the file out, so a property list quoted in a program
// is not claimed.
TEST(ApiConfigSniff, Plist) {
  test::expect_sniff_cases({
      {"binary", sniff_plist, std::string("bplist00\x01\x02", 10), true},
      {"binary exactly 8 bytes", sniff_plist, "bplist00", true},
      {"other binary version", sniff_plist, "bplist01", false},
      {"short binary", sniff_plist, "bplist0", false},
      {"xml", sniff_plist, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>", true},
      {"xml with comment first", sniff_plist, "<!-- c -->\n<plist><array/></plist>", true},
      {"other root", sniff_plist, "<?xml version=\"1.0\"?><dict><plist/></dict>", false},
      {"not xml", sniff_plist, "plist", false},
      {"xml in a program's string", sniff_plist, "import plistlib\nDATA = b\"\"\"<plist><dict/></plist>\"\"\"\n",
       false},
  });
}

// The info and item keys are too general by themselves, so the word "postman" must also occur in
// lower case. In the first case it is found inside the schema address, not as a word of its own.
// "items" does not stand in for "item", and a root array is refused even if its element has
// everything.
TEST(ApiConfigSniff, Postman) {
  test::expect_sniff_cases({
      {"collection", sniff_postman,
       R"({"info":{"schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[]})", true},
      {"without postman word", sniff_postman, R"({"info":{"name":"x"},"item":[]})", false},
      {"upper-case word", sniff_postman, R"({"info":{"name":"POSTMAN"},"item":[]})", false},
      {"items instead of item", sniff_postman, R"({"info":{"name":"postman"},"items":[]})", false},
      {"array root", sniff_postman, R"([{"info":{"name":"postman"},"item":[]}])", false},
  });
}

TEST(ApiConfigSniff, Protobuf) {
  test::expect_sniff_cases({
      {"syntax line", sniff_protobuf, "// x\nsyntax = \"proto3\";\n", true},
      {"package and message", sniff_protobuf, "package a.b;\nmessage M {\n}\n", true},
      {"package and enum only", sniff_protobuf, "package a;\nenum E {\n  A = 0;\n}\n", true},
      {"message and field without package", sniff_protobuf, "message M {\n  int32 a = 1;\n}\n", true},
      {"service and field", sniff_protobuf, "  service S {\n  option x = 1;\n}", true},
      {"message without field or package", sniff_protobuf, "message M {\n  int32 a;\n}\n", false},
      {"package alone", sniff_protobuf, "package a.b;\n", false},
      {"field without message", sniff_protobuf, "x = 1;\n", false},
      {"enum without package", sniff_protobuf, "enum E {\n  A = 0;\n}\n", false},
      {"syntax without spaces", sniff_protobuf, "syntax=\"proto3\";\n", false},
      // Statements are read outside comments, and the first one must be a schema's.
      {"schema after a block comment", sniff_protobuf, "/* a\n * b */\nmessage M {\n  int32 a = 1; // id\n}\n", true},
      {"schema quoted in a comment of program source", sniff_protobuf,
       "/*\n  message B {\n\toptional A A = 1;\n  }\n*/\npackage p\n\nfunc F() int { return 1 }\n", false},
      {"program statement first", sniff_protobuf, "let x = 1;\nmessage M {\n  int32 a = 1;\n}\n", false},
      {"schema in a Go raw string", sniff_protobuf, "package main\n\nvar s = `\nsyntax = \"proto3\";\nmessage M {}`\n",
       false},
      {"comment marks inside a string", sniff_protobuf, "package a;\noption go_package = \"x/*y\";\nmessage M {\n}\n",
       true},
  });
}

}  // namespace
}  // namespace lq
