"""Where the scorecard keeps what it downloads and what the peers wrote, and where the
repository keeps the table, the chosen files and the baseline."""

import os
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
TABLE = HERE / "families.toml"
FILES = HERE / "files.tsv"
BASELINE = HERE / "baseline.json"


def root() -> pathlib.Path:
    """The cache folder: `LQ_SCORECARD_DIR`, else ~/.cache/lanternquill-bench/scorecard."""
    env = os.environ.get("LQ_SCORECARD_DIR")
    base = pathlib.Path(env) if env else pathlib.Path.home() / ".cache" / "lanternquill-bench" / "scorecard"
    base.mkdir(parents=True, exist_ok=True)
    return base


def folder(*parts: str) -> pathlib.Path:
    path = root().joinpath(*parts)
    path.mkdir(parents=True, exist_ok=True)
    return path
