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


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "slow: a case that builds an input at a limit's edge and takes seconds; it runs in every "
        "suite run, scheduled first so that parallel workers do not wait for it at the end")


def pytest_collection_modifyitems(session, config, items):
    # Stable: the slow cases first, everything else in collection order.
    items.sort(key=lambda item: item.get_closest_marker("slow") is None)
