"""The scorecard's word lists: the words a reader of the page would search for, whichever
characters a peer writes them in. Pure Python: no peer, no module, no real file."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "bench"))
from scorecard import scores  # noqa: E402


@pytest.mark.parametrize("peer, ours", [
    ("The oﬃce oﬀers aﬃne ﬁelds, ﬂows and waﬄes; ﬅ ﬆ", "the office offers affine fields flows and waffles st st"),
    ("Plain words, no ligature", "plain words no ligature"),
])
def test_ligature_characters_read_as_their_letters(peer, ours):
    assert scores.words(peer) == ours.split()
    assert scores.recall(scores.words(peer), ours.split()) == 1.0
