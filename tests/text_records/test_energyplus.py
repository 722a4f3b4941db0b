"""EnergyPlus input data (IDF) and weather (EPW) files: objects counted by class, the shape
of a weather file, no field or weather value on the page, a leading byte-order mark before
an EPW, and the readers' errors and limits."""

import pytest

from records_helpers import convert, failure


def table(case, header):
    texts = case.texts()
    at = texts.index(header[0])
    assert texts[at:at + 3] == header
    cells = texts[at + 3:]
    return [cells[i:i + 3] for i in range(0, len(cells), 3)]


IDF_HEADER = ["Object", "Count", "Detail"]
EPW_HEADER = ["Kind", "Value", "Detail"]


def epw(rows, header_lines=8):
    head = ["LOCATION,Secret Town,ST,USA,TMY3,724940,37.62,-122.40,-8.0,2.0"] + ["DESIGN,x"] * (header_lines - 1)
    return "\n".join(head + rows) + "\n"


def test_idf_objects_by_class(tmp_path):
    case = convert(tmp_path, "a.idf", "Version,9.4;\nZone,Room 1,0,0,0;\n")
    assert table(case, IDF_HEADER) == [["Objects", "2", "fields=5 comments=0"], ["Version", "1", "field values omitted"],
                                       ["Zone", "1", "field values omitted"]]
    assert "Room 1" not in "".join(case.texts())
    assert case.report["source_format"] == "energyplus-idf"
    assert len(case.warnings) == 2


def test_idf_multi_line_objects_and_comments(tmp_path):
    source = ("! a model\n  Zone,   !- Name follows\n    Room A,  !- Name\n    0;       !- North\n"
              "Version,9.4; Zone,B;\nZONE,C;\n;\n, x;\n")
    got = table(convert(tmp_path, "a.idf", source), IDF_HEADER)
    assert got == [["Objects", "4", "fields=5 comments=1"], ["Version", "1", "field values omitted"],
                   ["ZONE", "1", "field values omitted"], ["Zone", "2", "field values omitted"]]


@pytest.mark.parametrize("name, source, message", [
    ("a.idf", "Version,9.4;\nZone,A\n", "EnergyPlus IDF ended with an unterminated object"),
    ("a.idf", "! only\n! comments\n", "EnergyPlus IDF contains no object records"),
    ("a.idf", "", "EnergyPlus IDF contains no object records"),
    ("a.idf", "Zone," + "x" * 1048576 + ";\n", "EnergyPlus IDF line exceeds 1048576 bytes"),
    ("a.idf", "Zone,A;\n" * 200001, "EnergyPlus IDF objects exceed 200000"),
    ("a.epw", "", "EnergyPlus EPW requires eight header rows and hourly data"),
    ("a.epw", "\n".join(["LOCATION,x"] * 7) + "\n", "EnergyPlus EPW requires eight header rows and hourly data"),
    ("a.epw", epw(["", "  "]), "EnergyPlus EPW requires eight header rows and hourly data"),
    ("a.epw", epw(["1," * 100]), "EnergyPlus EPW columns exceed 100"),
])
def test_errors(tmp_path, name, source, message):
    assert message in str(failure(tmp_path, name, source))


def test_idf_fields_limit(tmp_path):
    line = "Zone" + ",1" * 100000 + ";\n"
    assert "EnergyPlus IDF fields exceed 2000000" in str(failure(tmp_path, "a.idf", line * 21))


def test_epw_shape(tmp_path):
    rows = [f"1999,1,1,{h},60,x, 9999 ,99,999999999,999" for h in range(1, 25)] + ["", "2000,1,1,1,60,99999"]
    case = convert(tmp_path, "a.epw", epw(rows))
    assert table(case, EPW_HEADER) == [["Headers", "8", "hourly columns=10"],
                                       ["Hourly rows", "25", "missing sentinels=49 years=2"]]
    assert "Secret Town" not in "".join(case.pages)
    assert case.report["source_format"] == "energyplus-epw"
    assert case.warnings[1] == "EnergyPlus weather conversion, design-day synthesis, external resources and " \
                               "simulation never run"


@pytest.mark.parametrize("first, detected", [
    ("location,x,y", True), ("\ufeffLOCATION,x,y", True), (" LOCATION,x,y", False),
])
def test_epw_sniffing(tmp_path, first, detected):
    source = epw(["1999,1,1,1,60"]).replace("LOCATION,Secret Town,ST,USA,TMY3,724940,37.62,-122.40,-8.0,2.0", first)
    if detected:
        assert convert(tmp_path, "weather", source).report["source_format"] == "energyplus-epw"
    else:
        assert "energyplus-epw" not in str(failure(tmp_path, "weather", source))
