"""The page notices of the XML vocabulary converters end to end: every page of a conversion
that runs over several pages carries the converter's id, kind label and sentence, and its
warnings once each."""

import json
import re

import pytest
from xml_vocab_helpers import convert  # noqa: F401 (fixture)

CASES = [
    ("mets", "m.mets.xml", "METS archive structure",
     "METS file and structural metadata is rendered inertly; locations, metadata references, payloads and external "
     "resources are not resolved",
     '<mets xmlns="http://www.loc.gov/METS/"><fileSec><fileGrp>'
     + '<file MIMETYPE="image/tiff" SIZE="1"/>' * 400 + "</fileGrp></fileSec></mets>"),
    ("opml", "o.opml", "OPML outline",
     "OPML outline and feed metadata is rendered inertly; URLs, owner addresses and external resources are not "
     "resolved or fetched",
     '<opml version="2.0"><head><title>T</title></head><body>'
     + '<outline text="entry"/>' * 400 + "</body></opml>"),
    ("xbrl", "x.xml", "XBRL 2.1 instance",
     "XBRL facts, contexts and units are rendered as a bounded inert table; taxonomies, linkbases and external "
     "schemas are not resolved",
     '<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:us="urn:x"><xbrli:context id="c"/>'
     + '<us:Assets contextRef="c">1</us:Assets>' * 400 + "</xbrli:xbrl>"),
]


def stamp(svg):
    title = re.search(r"<title>([^<]*)</title>", svg).group(1)
    desc = re.search(r"<desc>([^<]*)</desc>", svg).group(1)
    meta = json.loads(re.search(r'<metadata id="lnquil-metadata">([^<]*)</metadata>', svg).group(1))
    return title, desc, meta["warnings"]


@pytest.mark.parametrize("fmt, name, label, sentence, doc", CASES, ids=[c[0] for c in CASES])
def test_every_page_carries_the_same_notice(convert, fmt, name, label, sentence, doc):
    c = convert(doc, name)
    assert c.report["source_format"] == fmt
    assert len(c.pages) > 1
    for svg, page in zip(c.pages, c.report["pages"]):
        title, desc, warnings = stamp(svg)
        assert (title, desc) == (label, sentence)
        assert warnings == c.warnings == page["warnings"]
        assert len(set(warnings)) == len(warnings) >= 1
