"""A PNG of zeros declaring 65535 x 65535 pixels (4 MB, 4.3 GB of image data) took 54 s, 200
times its 4286 x 4286 twin with the same output: a picture decoded reduced still inflated every
row, and no budget bounded a picture's image data. The data a header declares is held to a
budget of four times the bytes of a picture of the pixel budget; past it the picture is
refused before a row is read."""

import json
import subprocess
import sys
import textwrap

import pytest

from lanternquill import _native
from raster_image_builder import zero_png

BUDGET = 320000000

# The timing runs in a process of its own, in processor time (which other work on the machine
# stretches far less than wall time): the best of three conversions of each file, and
# what each ended in.
TIMING = textwrap.dedent("""
    import json, sys, time
    from lanternquill import _native
    def run(path, out):
        times, outcome = [], None
        for n in range(3):
            start = time.process_time()
            try:
                report = json.loads(_native._convert_json(path, out + str(n)))
                outcome = ["converted", report["pages"][0]["width_points"], report["warnings"]]
            except ValueError as error:
                outcome = ["refused", str(error)]
            times.append(time.process_time() - start)
        return [min(times), outcome]
    print(json.dumps([run(sys.argv[1], sys.argv[3]), run(sys.argv[2], sys.argv[4])]))
""")


@pytest.mark.lq_slow
def test_the_65535_square_zero_png_ends_within_ten_times_its_twin(tmp_path):
    twin, bomb = tmp_path / "twin.png", tmp_path / "bomb.png"
    twin.write_bytes(zero_png(4286))
    bomb.write_bytes(zero_png(65535))
    run = subprocess.run([sys.executable, "-c", TIMING, str(twin), str(bomb), str(tmp_path / "t"), str(tmp_path / "b")],
                         capture_output=True, text=True, check=True)
    (twin_time, twin_outcome), (bomb_time, bomb_outcome) = json.loads(run.stdout)
    assert twin_outcome[0] == "converted" and twin_outcome[1] == 4286
    assert bomb_outcome == ["refused", "safety limit exceeded: PNG image of 65535 x 65535 pixels inflates to "
                            f"4294901760 bytes, over the {BUDGET}-byte budget of a picture's image data"]
    assert bomb_time < 10 * max(twin_time, 0.01), (twin_time, bomb_time)


@pytest.mark.parametrize("side, outcome", [
    # Over the pixel budget but within the data budget: decoded reduced, as before.
    (6000, "converted"),
    # 30,000 and 20,000 square took 24 s and 5.5 s.
    (20000, "refused"),
    (30000, "refused"),
])
def test_the_data_budget_bounds_what_a_header_declares(tmp_path, side, outcome):
    source = tmp_path / "p.png"
    source.write_bytes(zero_png(side))
    if outcome == "refused":
        with pytest.raises(ValueError, match=rf"inflates to {side * (side + 1)} bytes, over the {BUDGET}-byte"):
            _native._convert_json(str(source), str(tmp_path / "out"))
    else:
        report = json.loads(_native._convert_json(str(source), str(tmp_path / "out")))
        assert any("was decoded at 3000 x 3000 to fit" in w for w in report["warnings"]), report["warnings"]
