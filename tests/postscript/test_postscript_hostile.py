"""Hostile PostScript, each conversion in a process of its own, its time a ratio to a twin
converted in the same test:

- a Type 0 font with FMapType 6 whose SubsVector holds no usable range, which once walked its
  string for ever under show, stringwidth and cshow: the font is refused, naming it, as fast
  as its FMapType 2 twin, and the page drawn before it stands;
- a dictionary grown by a loop of puts is charged as it grows, so the program ends at the
  memory budget, near it in real memory and within a small multiple of the same loop
  popping its index (which ends at the operation budget)."""

import pytest

from conversion_alone import SANITIZED, convert_alone, ratio

LINE = "10 10 moveto 90 90 lineto stroke\n"
FONT = ("16 dict begin /FontType 0 def /FontMatrix [1 0 0 1 0 0] def /FMapType {fmap} def {subs}"
        "/Encoding [0] def /FDepVector [/Helvetica findfont] def "
        "/FontName /S def currentdict end /S exch definefont pop\n")
USES = {
    "show": "10 80 moveto <0041> show\n",
    "stringwidth": "<0041> stringwidth pop pop\n",
    "cshow": "10 80 moveto {pop pop pop} <0041> cshow\n",
}
# SubsVector forms that give the walk no range: none, empty, a width byte alone, a width
# beyond four bytes, a string of another type.
UNUSABLE = {
    "missing": "",
    "empty": "/SubsVector <> def ",
    "width only": "/SubsVector <01> def ",
    "width 6": "/SubsVector <05 0000000000ff> def ",
    "not a string": "/SubsVector [1 0] def ",
}


def program(fmap, subs, use):
    return "%!PS\n" + LINE + FONT.format(fmap=fmap, subs=subs) + "/S findfont 10 scalefont setfont\n" + \
        use + "showpage\n"


@pytest.mark.parametrize("use", list(USES))
@pytest.mark.parametrize("form", list(UNUSABLE))
def test_fmaptype_6_without_a_usable_subsvector_is_refused_as_fast_as_its_twin(tmp_path, form, use):
    twin = convert_alone(tmp_path, "twin.ps", program(2, "", USES[use]))
    result = convert_alone(tmp_path, "h.ps", program(6, UNUSABLE[form], USES[use]))
    assert twin["pages"] == 1 and "error" not in twin
    # The line drawn before the show is kept; the program stops at the font, which is named.
    assert result["pages"] == 1, result
    assert ("PostScript program stopped at an error: PostScript Type 0 font /S has "
            "FMapType 6 without a usable SubsVector") in result["warnings"]
    assert ratio(result, twin, "cpu_seconds") <= 20


def test_the_recipe_with_nothing_drawn_is_refused_naming_the_font(tmp_path):
    recipe = ("%!PS\n16 dict begin /FontType 0 def /FontMatrix [1 0 0 1 0 0] def /FMapType 6 def /FontName /S def "
              "currentdict end /S exch definefont pop\n/S findfont 10 scalefont setfont 10 80 moveto <0041> show\n"
              "showpage\n")
    result = convert_alone(tmp_path, "h.ps", recipe)
    assert result["error"] == ("ValueError: invalid input: PostScript Type 0 font /S has FMapType 6 without a "
                               "usable SubsVector")


@pytest.mark.parametrize("use", list(USES))
def test_fmaptype_6_with_a_range_still_maps_its_codes(tmp_path, use):
    # One range of 256 two-byte codes: <0041> is code 0x41 of font 0, Helvetica's "A".
    result = convert_alone(tmp_path, "s.ps", program(6, "/SubsVector <01 0100> def ", USES[use]))
    assert result["pages"] == 1 and not any("SubsVector" in w for w in result["warnings"])
    if use == "show":
        assert ">A</tspan>" in (result["out"] / result["svg"][0]).read_text(encoding="utf-8")


def test_dictionary_growth_ends_at_the_memory_budget_near_the_pop_loop(tmp_path):
    twin = convert_alone(tmp_path, "pop.ps", "%!PS\n/d 1 dict def 0 1 100000000 {pop} for\n")
    result = convert_alone(tmp_path, "put.ps", "%!PS\n/d 1 dict def 0 1 100000000 {d exch 1 put} for\n")
    assert twin["error"] == "ValueError: safety limit exceeded: PostScript exceeds 50000000 operations"
    assert result["error"] == ("ValueError: safety limit exceeded: PostScript program exceeds 268435456 "
                               "bytes of memory")
    # 2.2-2.7 times the loop on a quiet machine; tests running beside it on every core move the
    # processor time too, so the bound leaves room, and the peak near the budget says the rest.
    assert ratio(result, twin, "cpu_seconds") <= 8
    if not SANITIZED:
        assert 128 <= result["peak_over_import_mib"] <= 384


def test_defining_the_same_keys_again_adds_no_memory(tmp_path):
    # Ten million definitions of ten names end at the operation budget, not the memory one.
    text = "%!PS\n" + LINE + "showpage\n/d 20 dict def 0 1 10000000 {d exch 10 mod 1 put} for\n"
    result = convert_alone(tmp_path, "redef.ps", text)
    assert result["pages"] == 1
    assert "PostScript program stopped at an error: PostScript exceeds 50000000 operations" in result["warnings"]
