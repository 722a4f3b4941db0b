"""Options of the whole suite."""

import pytest


def pytest_addoption(parser):
    parser.addoption(
        "--update-golden", action="store_true", default=False,
        help="rewrite the expected files under tests/golden/ from the current output; "
             "review the change with git diff before committing it")


@pytest.fixture
def update_golden(request):
    """True when the run rewrites golden files instead of comparing with them."""
    return request.config.getoption("--update-golden")


# Our own name: a plugin a machine happens to have may give a plain "slow" a meaning of its
# own (skipping such cases unless an option is given), and these cases run in every run.
SLOW = "lq_slow"


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        f"{SLOW}: a case that builds an input at a limit's edge and takes seconds; it runs in every "
        "suite run, scheduled first so that parallel workers do not wait for it at the end")


def pytest_collection_modifyitems(session, config, items):
    # Stable: the slow cases first, everything else in collection order.
    items.sort(key=lambda item: item.get_closest_marker(SLOW) is None)


def pytest_make_parametrize_id(config, val, argname):
    # A long text or byte parameter (an input at a size cap) gets a short id: its head and its
    # length. Spelling out megabytes of input as an id costs quadratic time when the
    # interpreter runs under the sanitizer runtime, whose realloc always copies.
    if isinstance(val, (str, bytes)) and len(val) > 80:
        head = val[:32].decode("latin-1") if isinstance(val, bytes) else val[:32]
        return f"{head!r}..{len(val)}"
    return None
