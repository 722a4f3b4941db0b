"""Block arrows, callouts and braces of draw.io: each kind painted into a vertex at the
origin, with the outline and detail texts, the bounds of its style values and their
defaults."""

import pytest

from drawio_named_helpers import check, paint

S = (200, 100)

ARROWS = [
    ("singleArrow", "", S, "M 0 25 L 150 25 L 150 0 L 200 50 L 150 100 L 150 75 L 0 75 Z"),
    ("singleArrow", "arrowSize=1", S, "M 0 25 L 0 25 L 0 0 L 200 50 L 0 100 L 0 75 L 0 75 Z"),
    ("singleArrow", "arrowWidth=2", S, "M 0 0 L 150 0 L 150 0 L 200 50 L 150 100 L 150 100 L 0 100 Z"),
    ("singleArrow", "arrowSize=NaN;arrowWidth= 0.5 ", S,
     "M 0 25 L 150 25 L 150 0 L 200 50 L 150 100 L 150 75 L 0 75 Z"),
    ("doubleArrow", "", S, "M 0 50 L 50 0 L 50 25 L 150 25 L 150 0 L 200 50 L 150 100 L 150 75 L 50 75 L 50 100 Z"),
    ("doubleArrow", "arrowSize=0.7", S,
     "M 0 50 L 100 0 L 100 25 L 100 25 L 100 0 L 200 50 L 100 100 L 100 75 L 100 75 L 100 100 Z"),
    ("twoWayArrow", "", S,
     "M 0.5 25 L 199.5 25 L 199.5 0 L 200 50 L 199.5 100 L 199.5 75 L 0.5 75 L 0.5 100 L 0 50 L 0.5 0 Z"),
    ("twoWayArrow", "dx=300", S, "M 200 25 L 0 25 L 0 0 L 200 50 L 0 100 L 0 75 L 200 75 L 200 100 L 0 50 L 200 0 Z"),
    ("stylisedArrow", "", S, "M 0 25 L 199.5 25 L 189.5 0 L 200 50 L 189.5 100 L 199.5 75 L 0 75 L 0 50 Z"),
    ("stylisedArrow", "dx=40;dy=0.6;notch=10;feather=0.4", S,
     "M 0 20 L 160 30 L 150 0 L 200 50 L 150 100 L 160 70 L 0 80 L 10 50 Z"),
    ("jumpInArrow", "", S,
     "M 199.5 0 L 200 20 L 199.5 40 L 199.5 20.5 A 199.5 79.5 0 0 0 0 100 A 199.5 80.5 0 0 1 199.5 19.5 Z"),
    ("jumpInArrow", "arrowHead=300", S,
     "M 199.5 0 L 200 50 L 199.5 100 L 199.5 50.5 A 199.5 49.5 0 0 0 0 100 A 199.5 50.5 0 0 1 199.5 49.5 Z"),
    ("jumpInArrow", "dy=50", S,
     "M 199.5 0 L 200 20 L 199.5 40 L 199.5 70 A 199.5 30 0 0 0 0 100 A 199.5 130 0 0 1 199.5 -30 Z"),
    ("uTurnArrow", "", S,
     "M 40.25 0 L 60.25 20 L 40.25 40 L 40.25 20.5 A 39.25 39.25 0 0 0 40.25 99 L 200 99 L 200 100 L 40.25 100 "
     "A 40.25 40.25 0 0 1 40.25 19.5 Z"),
    ("uTurnArrow", "", (60, 200),
     "M 90.25 0 L 110.25 20 L 90.25 40 L 90.25 20.5 A 89.25 89.25 0 0 0 90.25 199 L 90.25 199 L 90.25 200 "
     "L 90.25 200 A 90.25 90.25 0 0 1 90.25 19.5 Z"),
    ("uTurnArrow", "dx2=300", S,
     "M 40.25 0 L 340.25 20 L 40.25 40 L 40.25 20.5 A 39.25 39.25 0 0 0 40.25 99 L 200 99 L 200 100 L 40.25 100 "
     "A 40.25 40.25 0 0 1 40.25 19.5 Z"),
]


@pytest.mark.parametrize("kind,style,size,outline", ARROWS)
def test_arrows_are_one_closed_outline(tmp_path, kind, style, size, outline):
    check(tmp_path, kind, style, size, outline, [], True)


ROUND_CALLOUT = ("M 22.5 85 L 10 85 A 10 10 0 0 1 0 75 L 0 10 A 10 10 0 0 1 10 0 L 190 0 A 10 10 0 0 1 200 10 "
                 "L 200 75 A 10 10 0 0 1 190 85 L 37.5 85 A 28.5 21 0 0 1 15 100 A 13.5 21 0 0 0 22.5 85 Z")

CALLOUTS = [
    ("rectCallout", "dx=30;dy=15", S, "M 22.5 85 L 0 85 L 0 0 L 200 0 L 200 85 L 37.5 85 L 15 100 Z", [], True),
    ("rectCallout", "", S, "M 0.25 99.5 L 0 99.5 L 0 0 L 200 0 L 200 99.5 L 0.75 99.5 L 0 100 Z", [], True),
    ("rectCallout", "dy=15", S, "M -7 85 L 0 85 L 0 0 L 200 0 L 200 85 L 8 85 L -14.5 100 Z", [], True),
    ("rectCallout", "dx=abc;dy=15", S, "M -7 85 L 0 85 L 0 0 L 200 0 L 200 85 L 8 85 L -14.5 100 Z", [], True),
    ("roundRectCallout", "dx=30;dy=15", S, ROUND_CALLOUT, [], True),
    ("roundRectCallout", "dx=0;dy=15", S,
     "M 10 85 L 10 85 A 10 10 0 0 1 0 75 L 0 10 A 10 10 0 0 1 10 0 L 190 0 A 10 10 0 0 1 200 10 L 200 75 "
     "A 10 10 0 0 1 190 85 L 25 85 A 28.5 21 0 0 1 2.5 100 A 13.5 21 0 0 0 10 85 Z", [], True),
    ("roundRectCallout", "dx=30;dy=15;size=100", S,
     "M 42.5 85 L 42.5 85 A 42.5 42.5 0 0 1 0 42.5 L 0 42.5 A 42.5 42.5 0 0 1 42.5 0 L 157.5 0 "
     "A 42.5 42.5 0 0 1 200 42.5 L 200 42.5 A 42.5 42.5 0 0 1 157.5 85 L 57.5 85 A 28.5 21 0 0 1 35 100 "
     "A 13.5 21 0 0 0 42.5 85 Z", [], True),
    ("roundRectCallout", "dx=30;dy=0", S,
     "M 30 100 L 10 100 A 10 10 0 0 1 0 90 L 0 10 A 10 10 0 0 1 10 0 L 190 0 A 10 10 0 0 1 200 10 L 200 90 "
     "A 10 10 0 0 1 190 100 L 30 100 A 0 0 0 0 1 30 100 A 0 0 0 0 0 30 100 Z", [], True),
    ("barCallout", "dx=0;dy=20", S, "M 0 0 L 200 0 L 200 80 L 7 80 L 0 100 L 0 80 L 0 80 Z", [], True),
    ("barCallout", "", S,
     "M 0 0 L 200 0 L 200 99.5 L 0.675 99.5 L 0.5 100 L 0.325 99.5 L 0 99.5 Z", [], True),
    # The text callout: an underline with its leader, or a box, sized from the text.
    ("mockupTextCallout", "linkText=", S, None, ["M 0 25.5 L 70 25.5 L 200 100"], False),
    ("mockupTextCallout", "linkText=;callDir=SE", S, None, ["M 130 74.5 L 200 74.5 L 0 0"], False),
    ("mockupTextCallout", "linkText=;callDir=", S, None, ["M 130 25.5 L 200 25.5 L 0 100"], False),
    ("mockupTextCallout", "linkText=;textSize=0.5", S, None, ["M 0 1.5 L 70 1.5 L 200 100"], False),
    ("mockupTextCallout", "linkText=" + "W" * 60, S, None, ["M 0 25.5 L 200 25.5 L 200 100"], False),
    ("mockupTextCallout", "linkText=;callStyle=rect", S, "M 0 0 H 70 V 25.5 H 0 Z", ["M 35 25.5 L 200 100"], True),
    ("mockupTextCallout", "linkText=;callStyle=roundRect", S,
     "M 6.375 0 H 63.625 A 6.375 6.375 0 0 1 70 6.375 V 19.125 A 6.375 6.375 0 0 1 63.625 25.5 H 6.375 "
     "A 6.375 6.375 0 0 1 0 19.125 V 6.375 A 6.375 6.375 0 0 1 6.375 0 Z", ["M 35 25.5 L 200 100"], True),
    ("curlyBrace", "", (200, 20), None,
     ["M 0 20 A 10 10 0 0 1 10 10 L 90 10 A 10 10 0 0 0 100 0 A 10 10 0 0 0 110 10 L 190 10 A 10 10 0 0 1 200 20"],
     False),
    ("curlyBracket", "", S, None, ["M 200 0 L 100 0 L 100 50 L 0 50 L 100 50 L 100 100 L 200 100"], False),
    ("curlyBracket", "size=0", S, None, ["M 200 0 L 0 0 L 0 50 L 0 50 L 0 50 L 0 100 L 200 100"], False),
    ("crossbar", "", S, None, ["M 0 0 L 0 100", "M 200 0 L 200 100", "M 0 50 L 200 50"], False),
]


@pytest.mark.parametrize("kind,style,size,outline,details,stroked", CALLOUTS)
def test_callouts_and_braces(tmp_path, kind, style, size, outline, details, stroked):
    check(tmp_path, kind, style, size, outline, details, stroked)


def test_text_callout_width_follows_the_text(tmp_path):
    short = paint(tmp_path, "mockupTextCallout", "linkText=ab")
    longer = paint(tmp_path, "mockupTextCallout", "linkText=abcd")
    [short_line], [long_line] = short.details, longer.details
    short_end = float(short_line.split()[4])
    long_end = float(long_line.split()[4])
    assert 0 < short_end < long_end < 200
    assert long_end == pytest.approx(2 * short_end, abs=0.002)
