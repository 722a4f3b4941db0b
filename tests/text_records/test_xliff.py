"""XLIFF 1.2 and 2.0 catalogs: files and their languages, units with groups, flags, segments,
inline codes, notes and contexts, the counter warnings, the reader's errors and limits."""

import pytest

from records_helpers import convert, failure

HEADING = "XLIFF translation catalog"
NS12 = "urn:oasis:names:tc:xliff:document:1.2"
NS20 = "urn:oasis:names:tc:xliff:document:2.0"


def doc12(body, file_attrs=' source-language="en" target-language="fr"', root_attrs=""):
    return (f'<?xml version="1.0"?>\n<xliff version="1.2" xmlns="{NS12}"{root_attrs}>'
            f'<file{file_attrs}><body>{body}</body></file></xliff>\n')


def doc20(body, root_attrs=' srcLang="en" trgLang="de"'):
    return f'<xliff version="2.0" xmlns="{NS20}"{root_attrs}><file id="f1">{body}</file></xliff>'


def shown(case):
    texts = case.texts()
    assert texts[0] == HEADING
    return texts[1:]


@pytest.mark.parametrize("source, expected", [
    (doc12('<trans-unit id="1"><source>Hello</source><target>Bonjour</target></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit 1", "Source (en): Hello", "Target (fr): Bonjour"]),
    (doc12('<trans-unit id="u1" resname="greeting"><source>Hi</source></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit u1 \u2014 greeting", "Source (en): Hi", "Target (fr): [untranslated]"]),
    (doc12('<trans-unit><source>Hi</source><target state="translated">Salut</target></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit", "Segment 1 [translated]", "Source (en): Hi", "Target (fr): Salut"]),
    (doc12('<trans-unit id="1" translate="NO" approved="no"><target xml:lang="fr-CA">T</target></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit 1", "Translation: disabled for this unit", "Review: not approved",
      "Source (en): [no source text]", "Target (fr-CA): T"]),
    (doc12('<trans-unit id="1" translate="false"><source>s</source></trans-unit>', file_attrs=""),
     ["Languages: source \u2192 target", "Unit 1", "Source (source): s", "Target (target): [untranslated]"]),
    (doc12('<trans-unit id="1"><source>a &lt;b&gt; &#233;&#x41;<![CDATA[<c>]]></source></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit 1", "Source (en): a <b> \u00e9A<c>", "Target (fr): [untranslated]"]),
    (doc12('<trans-unit id="1"><source>s</source><alt-trans><source>alt</source><target>x</target></alt-trans>'
           '</trans-unit>'),
     ["Languages: en \u2192 fr", "Unit 1", "Source (en): s", "Target (fr): [untranslated]"]),
    (doc12('<trans-unit id="1"><source>s</source><context-group><context context-type="sourcefile">a.c</context>'
           '</context-group><context>plain</context><note> check </note></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit 1", "Source (en): s", "Target (fr): [untranslated]",
      "Context: sourcefile: a.c", "Context: context: plain", "Note: check"]),
    (doc12('<trans-unit id="1"><source>s</source><note from="reviewer"> check </note><note>   </note>'
           '<note category="c">x</note></trans-unit>'),
     ["Languages: en \u2192 fr", "Unit 1", "Source (en): s", "Target (fr): [untranslated]",
      "Note: reviewer: check", "Note: c: x"]),
    (doc12('<group resname="A"><group><group id="B"><trans-unit id="1"><source>s</source></trans-unit>'
           '</group></group></group>'),
     ["Languages: en \u2192 fr", "Unit 1", "Group: A / B", "Source (en): s", "Target (fr): [untranslated]"]),
    (doc20('<unit id="u"><segment><source>One</source><target>Eins</target></segment>'
           '<ignorable><source> </source></ignorable><segment state="final"><source>Two</source></segment></unit>'),
     ["Languages: en \u2192 de", "Unit u", "Segment 1", "Source (en): One", "Target (de): Eins",
      "Ignorable segment", "Source (en):", "Target (de): [untranslated]", "Segment 3 [final]", "Source (en): Two",
      "Target (de): [untranslated]"]),
    (doc20('<unit id="u"><segment state=""><source xml:lang="en-GB">A</source></segment></unit>', root_attrs=""),
     ["Languages: source \u2192 target", "Unit u", "Segment 1", "Source (en-GB): A",
      "Target (target): [untranslated]"]),
])
def test_catalog_pages(tmp_path, source, expected):
    case = convert(tmp_path, "a.xlf", source)
    assert shown(case) == expected
    assert case.report["source_format"] == "xliff"


def test_files_get_headings_unless_one_without_original(tmp_path):
    unit = '<trans-unit id="1"><source>s</source></trans-unit>'
    two = (f'<xliff version="1.2" xmlns="{NS12}"><file><body>{unit}</body></file>'
           f'<file original=""><body>{unit}</body></file><file original="po/app.po"><body>{unit}</body></file>'
           '</xliff>')
    texts = shown(convert(tmp_path, "a.xlf", two))
    assert [t for t in texts if t.startswith("File")] == ["File 1", "File 2", "File: po/app.po"]
    one = shown(convert(tmp_path / "one", "a.xlf", doc12(unit, file_attrs="")))
    assert not any(t.startswith("File") for t in one)


@pytest.mark.parametrize("source, warnings, texts", [
    (doc12('<trans-unit id="1"><source>s</source><target/></trans-unit>'
           '<trans-unit id="2"><source>s</source><target>  </target></trans-unit>'),
     ["2 XLIFF target segment(s) are empty"], ["Target (fr): [empty target]", "Target (fr):"]),
    (doc12('<trans-unit id="1"><source>Hello <g id="1">World</g><x/><ph id="p" equiv="e"/></source>'
           '</trans-unit>'),
     ["3 XLIFF inline placeholder code(s) are shown as bracketed labels"], ["Source (en): Hello [g:1]World[/g][x][ph:p]"]),
    (doc20('<unit id="a"/><unit id="b"><segment><source>Hi <pc dataRefStart="d1">x</pc></source>'
           '</segment></unit><unit id="c"><notes><note>n</note></notes></unit>'),
     ["2 XLIFF unit(s) with no segments were omitted",
      "1 XLIFF inline placeholder code(s) are shown as bracketed labels"], ["Source (en): Hi [pc:d1]x[/pc]"]),
    (doc12('<bin-unit id="b"><bin-source><external-file href="x.png"/></bin-source></bin-unit>'
           '<trans-unit id="1"><source>s</source></trans-unit>').replace("<body>", "<header><skeleton/></header><body>"),
     ["3 XLIFF binary/skeleton structural element(s) were omitted"], []),
    (doc12('<group id="' + "a" * 128 + '"><group id="' + "b" * 128 + '"><trans-unit id="1"><source>s</source>'
           '</trans-unit></group></group>'),
     ["1 XLIFF group path(s) were truncated to fit the preview text budget"], ["Group:", "a" * 128]),
    (doc12('<trans-unit id="1"><source>s</source></trans-unit>'), [], []),
])
def test_counter_warnings(tmp_path, source, warnings, texts):
    case = convert(tmp_path, "a.xlf", source)
    assert case.warnings == warnings
    for page in case.report["pages"]:
        assert page["warnings"] == warnings
    for text in texts:
        assert text in case.texts()


@pytest.mark.parametrize("source, message", [
    ('<xliff version="1.2"><file><body><trans-unit/></body></file></xliff>', "XLIFF root has no recognized namespace"),
    (f'<xliff version="1.1" xmlns="{NS12}"><file/></xliff>', "unsupported XLIFF namespace/version combination"),
    (f'<x:xliff xmlns="{NS12}"/>', "XLIFF root uses undeclared namespace prefix 'x'"),
    (f'<root xmlns="{NS12}"/>', "XLIFF root element must be <xliff>"),
    (f'<xliff xmlns="{NS20}"><file><unit/></file></xliff><x/>', "XLIFF XML contains content after its root element"),
    (f'<xliff xmlns="{NS20}"><file><unit/></file></xliff>junk', "XLIFF XML has text outside its root element"),
    (f'junk<xliff xmlns="{NS20}"/>', "XLIFF XML has text outside its root element"),
    (f'<xliff xmlns="{NS20}"><unit/></xliff>', "XLIFF localization unit is outside a file"),
    (f'<xliff xmlns="{NS20}"><file><trans-unit/></file></xliff>', "XLIFF document contains no localization units"),
    (f'<xliff version="1.2" xmlns="{NS12}"><file><unit/></file></xliff>',
     "XLIFF document contains no localization units"),
    (f'<xliff xmlns="{NS20}"><file><unit>', "XLIFF document is incomplete"),
    (f'<xliff xmlns="{NS20}"><file><unit></file></unit></xliff>', "XLIFF XML element nesting is malformed"),
    (f'<!DOCTYPE xliff><xliff xmlns="{NS20}"/>', "XLIFF document type declarations are not supported"),
    (f'<xliff xmlns="{NS20}"><file><unit><segment><source>&nbsp;</source></segment></unit></file></xliff>',
     "invalid XML reference in XLIFF text"),
    (f'<xliff xmlns="{NS20}" a="1" a="2"/>', "invalid XLIFF XML attribute"),
    (f'<xliff xmlns="{NS20}" a="&bad;"/>', "invalid XLIFF attribute value"),
    (b'<xliff xmlns="' + NS20.encode() + b'"><file><unit/>\xff</file></xliff>', "XLIFF input must be UTF-8"),
])
def test_errors(tmp_path, source, message):
    assert message in str(failure(tmp_path, "a.xlf", source))


def test_byte_order_mark_and_white_space_before_the_root(tmp_path):
    source = "\ufeff \n<!-- c --><?pi x?>" + doc12('<trans-unit id="1"><source>s</source></trans-unit>').split("\n", 1)[1]
    assert "Unit 1" in shown(convert(tmp_path, "a.xlf", source))


def test_versions_and_namespaces(tmp_path):
    unit = '<file><unit id="1"><segment><source>s</source></segment></unit></file>'
    for version in ('version="2.1"', ""):
        assert "Unit 1" in shown(convert(tmp_path / version[:3], "a.xlf", f'<xliff {version} xmlns="{NS20}">{unit}</xliff>'))
    # End tags match by local name; a prefix of another spelling still closes the element.
    prefixed = f'<x:xliff xmlns:x="{NS20}" xmlns:y="{NS20}"><x:file><x:unit id="1"><x:segment><x:source>s' \
               '</y:source></x:segment></x:unit></x:file></x:xliff>'
    assert "Source (source): s" in shown(convert(tmp_path / "p", "a.xlf", prefixed))
    # A 1.2 trans-unit in another namespace is only nesting.
    foreign = doc12('<t:trans-unit xmlns:t="urn:other"><source>s</source></t:trans-unit>'
                    '<trans-unit id="1"><source>k</source></trans-unit>')
    assert shown(convert(tmp_path / "f", "a.xlf", foreign))[1:3] == ["Unit 1", "Source (en): k"]


def test_event_budget(tmp_path):
    source = f'<xliff xmlns="{NS20}"><file><unit><segment><source>s</source></segment></unit></file></xliff>'
    # 5 start tags, 1 text, 5 end tags and the end of input: 12 events.
    convert(tmp_path / "ok", "a.xlf", source, max_xml_events=12)
    assert "XLIFF input exceeds 11 XML events" in str(failure(tmp_path / "n", "a.xlf", source, max_xml_events=11))
    assert "XLIFF input exceeds 1 XML events" in str(failure(tmp_path / "1", "a.xlf", source, max_xml_events=1))
    assert "XLIFF input exceeds 0 XML events" in str(failure(tmp_path / "0", "a.xlf", source, max_xml_events=0))


def test_limits(tmp_path):
    nested = f'<xliff xmlns="{NS20}"><file>' + "<a>" * 254 + "</a>" * 254 + '<unit/></file></xliff>'
    assert "Unit" not in shown(convert(tmp_path / "deep", "a.xlf", nested))
    too_deep = nested.replace("<a>", "<a>", 1).replace("<file>", "<file><b>", 1).replace("<unit/>", "</b><unit/>")
    assert "XLIFF nesting exceeds 256 elements" in str(failure(tmp_path / "d", "a.xlf", too_deep))
    notes = "".join("<note>n</note>" for _ in range(1025))
    assert "XLIFF unit exceeds 1024 notes" in str(
        failure(tmp_path / "notes", "a.xlf", doc12(f'<trans-unit><source>s</source>{notes}</trans-unit>')))
    big = "x" * 2097153
    assert "XLIFF text field exceeds 2097152 bytes" in str(
        failure(tmp_path / "field", "a.xlf", doc12(f"<trans-unit><source>{big}</source></trans-unit>")))
    assert "XLIFF XML tag exceeds 1048576 bytes" in str(
        failure(tmp_path / "tag", "a.xlf", f'<xliff xmlns="{NS20}" a="{"v" * 1048576}"/>'))
    units = "".join("<trans-unit><source>s</source></trans-unit>" for _ in range(100001))
    assert "XLIFF exceeds 100000 units" in str(failure(tmp_path / "units", "a.xlf", doc12(units)))
