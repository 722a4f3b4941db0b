"""The golden page of a LAS terrain built here: the ground lies flat under the Z-up view."""

from golden_pages import GOLDEN, check_golden_files, convert_case, expected_files
from points.points_builder import las
from points.test_las import terrain


def test_terrain_golden_page(tmp_path, update_golden):
    family = GOLDEN / "las"
    family.mkdir(exist_ok=True)
    source = tmp_path / "terrain.las"
    source.write_bytes(las(terrain(), fmt=0))
    actual = convert_case(source, tmp_path / "out")
    check_golden_files(family, actual, expected_files(family, "terrain"), update_golden)
