"""Options of the whole suite."""

import shutil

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


# A passed case's temporary folder is removed when the case ends; a failed case keeps its own
# for a look afterwards. Some cases write inputs at a size cap (hundreds of MB each), and kept
# whole, one run of the suite leaves about 7 GB behind, two runs (the plain and the sanitized
# one) more than a machine with a small disk has free: its last cases then fail in setup.
_CALL_FAILED = pytest.StashKey[bool]()
_TEMP_FOLDERS = pytest.StashKey[list]()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "setup":
        folders = []
        funcargs = getattr(item, "funcargs", {})
        for name in ("tmp_path", "tmpdir"):
            if name in funcargs:
                folders.append(str(funcargs[name]))
        item.stash[_TEMP_FOLDERS] = folders
    if report.failed:
        item.stash[_CALL_FAILED] = True


@pytest.hookimpl(trylast=True)
def pytest_runtest_teardown(item, nextitem):
    if item.stash.get(_CALL_FAILED, False):
        return
    for folder in item.stash.get(_TEMP_FOLDERS, []):
        shutil.rmtree(folder, ignore_errors=True)
