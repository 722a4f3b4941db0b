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
