"""Extensionless inputs that no container probe, head test or common tail row claims reach
the rows at the end of content sniffing: the XML vocabularies (generic XML last), then the
YAML, diagram, TeX, JSON and plain-text rows (comma/tab-separated text last)."""

import pytest

from detect_cases import detected_format, detection_error, undetermined

XML_PROLOG = '<?xml version="1.0" encoding="UTF-8"?>\n'

XML_CASES = [
    ("opendrive", XML_PROLOG + (
        "<OpenDRIVE>\n"
        '  <header revMajor="1" revMinor="6" name="town" version="1.00" date="2023-05-01T10:00:00"\n'
        '          north="100.0" south="-100.0" east="100.0" west="-100.0"/>\n'
        '  <road name="Main" length="120.5" id="1" junction="-1">\n'
        "    <link/>\n"
        "    <planView>\n"
        '      <geometry s="0.0" x="0.0" y="0.0" hdg="0.0" length="120.5"><line/></geometry>\n'
        "    </planView>\n"
        "  </road>\n"
        "</OpenDRIVE>\n")),
    ("openscenario", XML_PROLOG + (
        '<OpenSCENARIO xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
        ' xsi:noNamespaceSchemaLocation="OpenScenario.xsd">\n'
        '  <FileHeader revMajor="1" revMinor="1" date="2023-05-01T10:00:00" description="Cut-in" author="qa"/>\n'
        "  <ParameterDeclarations/>\n"
        '  <RoadNetwork><LogicFile filepath="town.xodr"/></RoadNetwork>\n'
        "  <Entities/>\n"
        "</OpenSCENARIO>\n")),
    ("citygml", XML_PROLOG + (
        '<core:CityModel xmlns:core="http://www.opengis.net/citygml/2.0"\n'
        '    xmlns:bldg="http://www.opengis.net/citygml/building/2.0"\n'
        '    xmlns:gml="http://www.opengis.net/gml">\n'
        "  <gml:name>District</gml:name>\n"
        "  <core:cityObjectMember>\n"
        '    <bldg:Building gml:id="B1"><bldg:measuredHeight uom="m">12.5</bldg:measuredHeight></bldg:Building>\n'
        "  </core:cityObjectMember>\n"
        "</core:CityModel>\n")),
    ("wsdl", '<?xml version="1.0"?>\n' + (
        '<definitions name="StockQuote" targetNamespace="http://example.com/stockquote.wsdl"\n'
        '    xmlns:tns="http://example.com/stockquote.wsdl"\n'
        '    xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"\n'
        '    xmlns="http://schemas.xmlsoap.org/wsdl/">\n'
        "  <types/>\n"
        '  <message name="GetLastTradePriceInput"><part name="body" element="tns:TradePriceRequest"/></message>\n'
        '  <portType name="StockQuotePortType"/>\n'
        "</definitions>\n")),
    ("wsdl", XML_PROLOG + (
        '<description xmlns="http://www.w3.org/ns/wsdl" targetNamespace="http://example.com/reservation"\n'
        '    xmlns:tns="http://example.com/reservation">\n'
        '  <interface name="reservationInterface"/>\n'
        "</description>\n")),
    ("opml", XML_PROLOG + (
        '<opml version="2.0">\n'
        "  <head>\n"
        "    <title>Subscriptions</title>\n"
        "    <dateCreated>Mon, 01 May 2023 10:00:00 GMT</dateCreated>\n"
        "  </head>\n"
        "  <body>\n"
        '    <outline text="News" title="News" type="rss" xmlUrl="https://example.com/feed.xml"'
        ' htmlUrl="https://example.com/"/>\n'
        "  </body>\n"
        "</opml>\n")),
    # The plist sniffer is also head row 46, which asks the same question of the same head
    # first: an XML property list is always claimed there, never by the tail's plist row.
    ("plist", XML_PROLOG + (
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
        '<plist version="1.0">\n'
        "<dict>\n"
        "\t<key>CFBundleName</key>\n"
        "\t<string>Demo</string>\n"
        "\t<key>LSMinimumSystemVersion</key>\n"
        "\t<string>12.0</string>\n"
        "</dict>\n"
        "</plist>\n")),
    ("cyclonedx", XML_PROLOG + (
        '<bom xmlns="http://cyclonedx.org/schema/bom/1.5"'
        ' serialNumber="urn:uuid:3e671687-395b-41f5-a30f-a58921a69b79" version="1">\n'
        "  <metadata>\n"
        "    <timestamp>2024-01-01T00:00:00Z</timestamp>\n"
        "  </metadata>\n"
        "  <components>\n"
        '    <component type="library">\n'
        "      <name>zlib</name>\n"
        "      <version>1.3</version>\n"
        "    </component>\n"
        "  </components>\n"
        "</bom>\n")),
    ("junit", XML_PROLOG + (
        '<testsuites name="pytest tests" tests="2" failures="1" errors="0" time="0.120">\n'
        '  <testsuite name="unit" tests="2" failures="1" errors="0" skipped="0" time="0.120"'
        ' timestamp="2024-01-01T10:00:00">\n'
        '    <testcase classname="tests.test_math" name="test_add" time="0.010"/>\n'
        '    <testcase classname="tests.test_math" name="test_div" time="0.020">\n'
        '      <failure message="ZeroDivisionError">Traceback ...</failure>\n'
        "    </testcase>\n"
        "  </testsuite>\n"
        "</testsuites>\n")),
    ("junit", XML_PROLOG + (
        '<testsuite name="com.example.AppTest" tests="1" skipped="0" failures="0" errors="0"'
        ' hostname="ci" time="0.004">\n'
        "  <properties/>\n"
        '  <testcase name="works" classname="com.example.AppTest" time="0.004"/>\n'
        "</testsuite>\n")),
    ("coverage", '<?xml version="1.0" ?>\n' + (
        '<!DOCTYPE coverage SYSTEM "http://cobertura.sourceforge.net/xml/coverage-04.dtd">\n'
        '<coverage version="7.4.0" timestamp="1704103200000" lines-valid="10" lines-covered="9"'
        ' line-rate="0.9" branches-covered="1" branches-valid="2" branch-rate="0.5" complexity="0">\n'
        "\t<sources>\n\t\t<source>/home/ci/project</source>\n\t</sources>\n"
        "\t<packages>\n"
        '\t\t<package name="app" line-rate="0.9" branch-rate="0.5" complexity="0">\n'
        "\t\t\t<classes/>\n"
        "\t\t</package>\n"
        "\t</packages>\n"
        "</coverage>\n")),
    ("coverage", XML_PROLOG + (
        '<report name="shop">\n'
        '  <sessioninfo id="ci-1" start="1704103200000" dump="1704103260000"/>\n'
        '  <package name="com/example/shop">\n'
        '    <class name="com/example/shop/Cart" sourcefilename="Cart.java"/>\n'
        "  </package>\n"
        "</report>\n")),
    ("xml", XML_PROLOG + (
        "<catalog>\n"
        '  <book id="bk101">\n'
        "    <author>Gambardella, Matthew</author>\n"
        "    <title>XML Developer's Guide</title>\n"
        "    <price>44.95</price>\n"
        "  </book>\n"
        "</catalog>\n")),
    ("xml", "<!-- exported settings -->\n<settings>\n  <option name=\"theme\" value=\"dark\"/>\n</settings>\n"),
    ("xml", '<config version="3">\n  <server host="localhost" port="8080"/>\n</config>\n'),
]

YAML_CASES = [
    ("kubernetes", (
        "apiVersion: apps/v1\n"
        "kind: Deployment\n"
        "metadata:\n"
        "  name: web\n"
        "  labels:\n"
        "    app: web\n"
        "spec:\n"
        "  replicas: 2\n"
        "  selector:\n"
        "    matchLabels:\n"
        "      app: web\n"
        "  template:\n"
        "    metadata:\n"
        "      labels:\n"
        "        app: web\n"
        "    spec:\n"
        "      containers:\n"
        "        - name: web\n"
        "          image: nginx:1.25\n"
        "          ports:\n"
        "            - containerPort: 80\n")),
    ("kubernetes", (
        "# Service in front of the web pods\n"
        "---\n"
        "apiVersion: v1\n"
        "kind: Service\n"
        "metadata:\n"
        "  name: web\n"
        "spec:\n"
        "  type: ClusterIP\n"
        "  selector:\n"
        "    app: web\n"
        "  ports:\n"
        "    - port: 80\n"
        "      targetPort: 8080\n")),
    ("compose", (
        'version: "3.8"\n'
        "services:\n"
        "  web:\n"
        "    image: nginx:1.25\n"
        "    ports:\n"
        '      - "8080:80"\n'
        "    depends_on:\n"
        "      - db\n"
        "  db:\n"
        "    image: postgres:16\n"
        "    environment:\n"
        "      POSTGRES_PASSWORD: example\n"
        "volumes:\n"
        "  data:\n")),
    ("github-actions", (
        "name: CI\n"
        "\n"
        "on:\n"
        "  push:\n"
        "    branches: [main]\n"
        "  pull_request:\n"
        "\n"
        "jobs:\n"
        "  build:\n"
        "    runs-on: ubuntu-latest\n"
        "    steps:\n"
        "      - uses: actions/checkout@v4\n"
        "      - name: Test\n"
        "        run: make test\n")),
    ("openapi", (
        "openapi: 3.0.3\n"
        "info:\n"
        "  title: Pet Store\n"
        "  version: 1.0.0\n"
        "paths:\n"
        "  /pets:\n"
        "    get:\n"
        "      summary: List all pets\n"
        "      responses:\n"
        "        '200':\n"
        "          description: A list of pets\n")),
    ("openapi", (
        'swagger: "2.0"\n'
        "info:\n"
        "  title: Legacy API\n"
        "  version: 0.9.0\n"
        "host: api.example.com\n"
        "basePath: /v1\n"
        "paths: {}\n")),
    ("asyncapi", (
        "asyncapi: 2.6.0\n"
        "info:\n"
        "  title: Account Service\n"
        "  version: 1.0.0\n"
        "channels:\n"
        "  user/signedup:\n"
        "    subscribe:\n"
        "      message:\n"
        "        payload:\n"
        "          type: object\n"
        "          properties:\n"
        "            email:\n"
        "              type: string\n")),
    ("jsonschema", (
        '$schema: "https://json-schema.org/draft/2020-12/schema"\n'
        "$id: https://example.com/person.schema.yaml\n"
        "title: Person\n"
        "type: object\n"
        "properties:\n"
        "  name:\n"
        "    type: string\n"
        "  age:\n"
        "    type: integer\n"
        "    minimum: 0\n"
        "required: [name]\n")),
    ("jsonschema", (
        "title: Address\n"
        "type: object\n"
        "properties:\n"
        "  street:\n"
        "    type: string\n"
        "  city:\n"
        "    type: string\n")),
]

DIAGRAM_CASES = [
    ("plantuml", (
        "@startuml\n"
        "Alice -> Bob: Authentication Request\n"
        "Bob --> Alice: Authentication Response\n"
        "@enduml\n")),
    ("dot", "digraph G {\n  rankdir=LR;\n  a -> b;\n  b -> c;\n}\n"),
    ("dot", "strict digraph deps {\n  app -> lib;\n  app -> lib;\n}\n"),
    ("dot", "graph network {\n  a -- b;\n  b -- c;\n  c -- a;\n}\n"),
    ("mermaid", "graph TD\n    A[Start] --> B{Is it?}\n    B -->|Yes| C[OK]\n    B -->|No| D[End]\n"),
    ("mermaid", "graph LR\n    A --> B\n"),
    ("mermaid", "sequenceDiagram\n    Alice->>John: Hello John, how are you?\n    John-->>Alice: Great!\n"),
    ("mermaid", "flowchart LR\n    start --> stop\n"),
    ("mermaid", "classDiagram\n    Animal <|-- Duck\n    Animal : +int age\n"),
    ("mermaid", "stateDiagram-v2\n    [*] --> Still\n    Still --> [*]\n"),
    ("mermaid", "erDiagram\n    CUSTOMER ||--o{ ORDER : places\n"),
    ("mermaid", "gantt\n    title A Gantt Diagram\n    dateFormat YYYY-MM-DD\n    section Section\n"
                "    A task :a1, 2014-01-01, 30d\n"),
    ("mermaid", 'pie title Pets adopted by volunteers\n    "Dogs" : 386\n    "Cats" : 85\n'),
    ("tex", (
        "\\documentclass[11pt]{article}\n"
        "\\usepackage{amsmath}\n"
        "\\begin{document}\n"
        "Hello, \\LaTeX.\n"
        "\\end{document}\n")),
    ("tex", "\\begin{equation}\n  E = mc^2\n\\end{equation}\n"),
    ("tex", "$$\n\\int_0^1 x^2 \\, dx = \\frac{1}{3}\n$$\n"),
]

JSON_CASES = [
    ("jsonpatch", (
        "[\n"
        '  { "op": "replace", "path": "/baz", "value": "boo" },\n'
        '  { "op": "add", "path": "/hello", "value": ["world"] },\n'
        '  { "op": "remove", "path": "/foo" }\n'
        "]\n")),
    ("jsonfeed", (
        "{\n"
        '  "version": "https://jsonfeed.org/version/1.1",\n'
        '  "title": "My Example Feed",\n'
        '  "home_page_url": "https://example.org/",\n'
        '  "feed_url": "https://example.org/feed.json",\n'
        '  "items": [\n'
        '    { "id": "2", "content_text": "This is a second item.", "url": "https://example.org/second-item" }\n'
        "  ]\n"
        "}\n")),
    ("iiif", (
        "{\n"
        '  "@context": "http://iiif.io/api/presentation/3/context.json",\n'
        '  "id": "https://example.org/iiif/book1/manifest",\n'
        '  "type": "Manifest",\n'
        '  "label": { "en": [ "Book 1" ] },\n'
        '  "items": [\n'
        '    { "id": "https://example.org/iiif/book1/canvas/p1", "type": "Canvas", "height": 1800, "width": 1200 }\n'
        "  ]\n"
        "}\n")),
    ("csl-json", (
        "[\n"
        "  {\n"
        '    "id": "knuth1984",\n'
        '    "type": "article-journal",\n'
        '    "title": "Literate Programming",\n'
        '    "author": [ { "family": "Knuth", "given": "Donald E." } ],\n'
        '    "container-title": "The Computer Journal",\n'
        '    "issued": { "date-parts": [ [ 1984 ] ] },\n'
        '    "DOI": "10.1093/comjnl/27.2.97"\n'
        "  }\n"
        "]\n")),
    ("cloudevents", (
        "{\n"
        '  "specversion": "1.0",\n'
        '  "type": "com.example.object.created",\n'
        '  "source": "/mycontext",\n'
        '  "id": "A234-1234-1234",\n'
        '  "time": "2018-04-05T17:31:00Z",\n'
        '  "datacontenttype": "application/json",\n'
        '  "data": { "key": "value" }\n'
        "}\n")),
    ("fhir-json", (
        "{\n"
        '  "resourceType": "Patient",\n'
        '  "id": "example",\n'
        '  "name": [ { "use": "official", "family": "Chalmers", "given": [ "Peter", "James" ] } ],\n'
        '  "gender": "male",\n'
        '  "birthDate": "1974-12-25"\n'
        "}\n")),
    ("avro", (
        "{\n"
        '  "type": "record",\n'
        '  "namespace": "example.avro",\n'
        '  "name": "User",\n'
        '  "fields": [\n'
        '    { "name": "name", "type": "string" },\n'
        '    { "name": "favorite_number", "type": [ "int", "null" ] }\n'
        "  ]\n"
        "}\n")),
    ("otlp-json", (
        '{"resourceSpans":[{"resource":{"attributes":[{"key":"service.name","value":{"stringValue":"checkout"}}]},'
        '"scopeSpans":[{"scope":{"name":"checkout.http"},"spans":[{"traceId":"5b8efff798038103d269b633813fc60c",'
        '"spanId":"eee19b7ec3c1b174","name":"GET /cart","kind":2,"startTimeUnixNano":"1544712660000000000",'
        '"endTimeUnixNano":"1544712661000000000"}]}]}]}\n')),
    ("ocel-json", (
        "{\n"
        '  "objectTypes": [ { "name": "order", "attributes": [ { "name": "total", "type": "float" } ] } ],\n'
        '  "eventTypes": [ { "name": "place order", "attributes": [] } ],\n'
        '  "objects": [ { "id": "o1", "type": "order", "attributes": [] } ],\n'
        '  "events": [ { "id": "e1", "type": "place order", "time": "2023-01-01T10:00:00Z",\n'
        '                "attributes": [], "relationships": [ { "objectId": "o1", "qualifier": "placed" } ] } ]\n'
        "}\n")),
    ("json-api", (
        "{\n"
        '  "data": [ {\n'
        '    "type": "articles",\n'
        '    "id": "1",\n'
        '    "attributes": { "title": "Rails is Omakase" },\n'
        '    "relationships": { "author": { "data": { "type": "people", "id": "9" } } }\n'
        "  } ],\n"
        '  "included": [ { "type": "people", "id": "9", "attributes": { "name": "Dan" } } ]\n'
        "}\n")),
    ("openlabel", (
        "{\n"
        '  "openlabel": {\n'
        '    "metadata": { "schema_version": "1.0.0" },\n'
        '    "objects": { "0": { "name": "car1", "type": "car" } },\n'
        '    "frames": { "0": { "objects": { "0": {} } } }\n'
        "  }\n"
        "}\n")),
    ("cityjson", (
        "{\n"
        '  "type": "CityJSON",\n'
        '  "version": "2.0",\n'
        '  "transform": { "scale": [ 0.001, 0.001, 0.001 ], "translate": [ 0.0, 0.0, 0.0 ] },\n'
        '  "CityObjects": { "id-1": { "type": "Building", "geometry": [] } },\n'
        '  "vertices": []\n'
        "}\n")),
    ("chart", (
        "{\n"
        '  "type": "bar",\n'
        '  "title": "Quarterly sales",\n'
        '  "labels": [ "Q1", "Q2", "Q3" ],\n'
        '  "series": [ { "name": "2024", "data": [ 10, 20, 15 ] } ]\n'
        "}\n")),
    ("excalidraw", (
        "{\n"
        '  "type": "excalidraw",\n'
        '  "version": 2,\n'
        '  "source": "https://example.com",\n'
        '  "elements": [ { "id": "r1", "type": "rectangle", "x": 10, "y": 10, "width": 100, "height": 50 } ],\n'
        '  "appState": { "viewBackgroundColor": "#ffffff" },\n'
        '  "files": {}\n'
        "}\n")),
    ("json", '{\n  "name": "demo",\n  "version": "1.0.0",\n  "dependencies": { "left-pad": "^1.3.0" }\n}\n'),
    ("json", "[1, 2, 3]\n"),
]

PLAIN_TEXT_CASES = [
    ("lcov", (
        "TN:\n"
        "SF:/home/ci/project/src/app.c\n"
        "FN:3,main\n"
        "FNDA:1,main\n"
        "FNF:1\n"
        "FNH:1\n"
        "DA:3,1\n"
        "DA:4,1\n"
        "LF:2\n"
        "LH:2\n"
        "end_of_record\n")),
    ("asciidoc", "= Document Title\nDoc Writer <doc@example.com>\n:toc:\n\nIntro.\n\n== First section\n\nText.\n"),
    ("asciidoc", "== Release notes\n\n* Faster start-up\n"),
    ("markdown", "# Project\n\nSome text.\n\n## Install\n\n```\nmake install\n```\n"),
    ("markdown", "Intro paragraph of a README.\n\n## Usage\n\nRun it.\n"),
    ("markdown", "Results of the run:\n| name | value |\n| --- | --- |\n| speed | 3 |\n"),
    ("markdown", "| name | value |\n|------|-------|\n| speed | 3 |\n"),
    ("d2", "direction: right\nserver -> db: queries\ndb: {\n  shape: cylinder\n}\n"),
    ("d2", "users -> api: requests\napi -> cache: lookup\ncache: {\n  label: Redis\n}\n"),
    ("obj", "v 0.0 0.0 0.0\nv 1.0 0.0 0.0\nv 0.0 1.0 0.0\nvn 0.0 0.0 1.0\nf 1//1 2//1 3//1\n"),
    ("obj", "#cube.obj\nmtllib cube.mtl\no cube\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl red\nf 1 2 3\n"),
    ("obj", "#polyline\nv 0 0 0\nv 1 1 0\nl 1 2\n"),
    ("csv", "name,age,city\nAlice,30,Paris\nBob,25,Berlin\n"),
    ("csv", "id\tlabel\tscore\n1\tred\t0.5\n2\tblue\t0.7\n"),
    ("csv", "\ufeffdate,open,close\r\n2024-01-02,10.5,11.0\r\n2024-01-03,11.0,10.8\r\n"),
]


def case_ids(cases):
    seen = {}
    ids = []
    for format_id, _ in cases:
        seen[format_id] = seen.get(format_id, 0) + 1
        ids.append(format_id if seen[format_id] == 1 else f"{format_id}-{seen[format_id]}")
    return ids


@pytest.mark.parametrize("format_id,text", XML_CASES, ids=case_ids(XML_CASES))
def test_xml_head_reaches_its_vocabulary(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


@pytest.mark.parametrize("format_id,text", YAML_CASES, ids=case_ids(YAML_CASES))
def test_yaml_head_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


@pytest.mark.parametrize("format_id,text", DIAGRAM_CASES, ids=case_ids(DIAGRAM_CASES))
def test_diagram_or_tex_text_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


@pytest.mark.parametrize("format_id,text", JSON_CASES, ids=case_ids(JSON_CASES))
def test_json_head_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


@pytest.mark.parametrize("format_id,text", PLAIN_TEXT_CASES, ids=case_ids(PLAIN_TEXT_CASES))
def test_plain_text_reaches_its_format(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Inputs that two rows could claim, or that a row's own test turns away: the earlier or
# the fall-back row answers.
ORDER_CASES = [
    ("plantuml-before-d2", "plantuml",
     "@startuml\nfrontend -> backend: request\nbackend: {\n  shape: queue\n}\n@enduml\n"),
    ("mermaid-graph-td-before-dot", "mermaid", "graph TD; A-->B"),
    ("dot-graph-with-a-name", "dot", "graph G {\n  a -- b\n}\n"),
    ("dot-digraph-without-a-blank", "dot", "digraph{a->b}"),
    ("json-ends-sniffing-before-lcov", "json", '{"log": "SF:/src/a.c DA:1,1 end_of_record"}'),
    ("asciidoc-before-markdown", "asciidoc", "= Title\n\n## Not a Markdown heading here\n"),
    ("markdown-before-csv", "markdown", "# Prices, in euro\nbread, 2\nmilk, 1\n"),
    ("d2-before-csv", "d2", "a -> b: go, now\nb: {shape: circle, label: B}\n"),
    # An OBJ file whose first comment has a blank after "#" reads as a Markdown heading.
    ("obj-with-a-spaced-comment-is-markdown", "markdown",
     "# Blender 3.6.0\n# www.blender.org\nmtllib cube.mtl\no Cube\nv 1.0 1.0 -1.0\nv 1.0 -1.0 -1.0\n"
     "v 1.0 1.0 1.0\nvn 0.0 1.0 0.0\nf 1//1 2//1 3//1\n"),
    # A version 2 IIIF manifest is JSON-LD with "@id" and "@type": head row 107 takes it.
    ("iiif-v2-manifest-is-jsonld", "jsonld",
     '{\n  "@context": "http://iiif.io/api/presentation/2/context.json",\n'
     '  "@id": "https://example.org/iiif/book1/manifest",\n  "@type": "sc:Manifest",\n'
     '  "label": "Book 1",\n  "sequences": []\n}\n'),
    # Rows of the XML branch that say no leave the document to generic XML.
    ("junit-after-a-doctype-is-xml", "xml",
     '<?xml version="1.0"?>\n<!DOCTYPE testsuite>\n<testsuite name="a" tests="0"/>\n'),
    ("opml-without-head-is-xml", "xml", '<?xml version="1.0"?>\n<opml version="2.0"><body/></opml>\n'),
    ("coverage-without-packages-is-xml", "xml",
     '<?xml version="1.0"?>\n<coverage line-rate="1.0"><sources/></coverage>\n'),
    ("cyclonedx-namespace-without-content-is-xml", "xml",
     '<?xml version="1.0"?>\n<bom xmlns="http://cyclonedx.org/schema/bom/1.5" version="1"/>\n'),
]


@pytest.mark.parametrize("format_id,text", [c[1:] for c in ORDER_CASES], ids=[c[0] for c in ORDER_CASES])
def test_the_earlier_or_fall_back_row_answers(tmp_path, format_id, text):
    assert detected_format(tmp_path, text) == format_id


# Text that misses every row of the non-XML branch ends with the final error.
UNDETERMINED_CASES = [
    ("ragged-commas", "a,b\n1,2,3\n"),
    ("one-delimited-line", "a,b,c\n"),
    ("ragged-tabs", "a\tb\n1\t2\t3\n"),
    ("arrow-without-a-d2-marker", "x -> y\n"),
    ("obj-without-faces", "v 0 0 0\nv 1 0 0\n"),
]


@pytest.mark.parametrize("text", [c[1] for c in UNDETERMINED_CASES], ids=[c[0] for c in UNDETERMINED_CASES])
def test_text_matching_no_row_is_undetermined(tmp_path, text):
    assert detection_error(tmp_path, text) == undetermined(tmp_path / "input")
