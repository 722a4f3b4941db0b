"""Galleries: well-formed HTML5 that escapes every text, and, in headless Chromium, every
page image loads and the page is not blank."""

import io
import os
import pathlib
import shutil
from html.parser import HTMLParser
from urllib.parse import unquote

import pytest

from lanternquill.cli import main
from pdf_builder import simple_pdf

CSV = b"region,units\nnorth,12\nsouth,7\n"
REAL_PDF = pathlib.Path("/usr/share/doc/gerbv/examples/protel-pnp/Assembly_Drawings.pdf")  # 2 pages
VOID = {"meta", "img", "br", "link", "hr", "input"}


class Checker(HTMLParser):
    """Collects the tags and texts of a page and checks that elements nest properly."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.imgs, self.links, self.texts, self.tags = [], [], [], [], [], []
        self.doctype = None

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        attrs = dict(attrs)
        if tag == "img":
            self.imgs.append(attrs)
        if tag == "a":
            self.links.append(attrs["href"])
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.errors.append(f"self-closing <{tag}/>")

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1] if self.stack else 'nothing'}")
        else:
            self.stack.pop()

    def handle_data(self, data):
        if data.strip():
            self.texts.append(data)


def check(path):
    checker = Checker()
    checker.feed(path.read_text(encoding="utf-8"))
    checker.close()
    assert checker.doctype == "DOCTYPE html"
    assert not checker.errors and not checker.stack, checker.errors
    assert checker.tags[:3] == ["html", "head", "meta"]
    assert "script" not in checker.tags and "iframe" not in checker.tags
    for img in checker.imgs:
        assert img["loading"] == "lazy" and img["alt"]
        assert int(img["width"]) > 0 and int(img["height"]) > 0
    for url in [img["src"] for img in checker.imgs] + checker.links:
        # Nothing outside the output folder: relative, no scheme, no climbing.
        assert "://" not in url and not url.startswith("/") and ".." not in unquote(url).split("/")
        assert (path.parent / unquote(url)).is_file(), url
    return checker


def run(*argv):
    out, err = io.StringIO(), io.StringIO()
    status = main(list(map(str, argv)), stdout=out, stderr=err)
    return status, out.getvalue(), err.getvalue()


@pytest.fixture
def inputs(tmp_path):
    folder = tmp_path / "in"
    (folder / "sub").mkdir(parents=True)
    (folder / "three.pdf").write_bytes(simple_pdf(b"0 0 50 50 re f", b"1 0 0 rg 10 10 80 40 re f",
                                                  b"0 0 1 rg 5 5 30 30 re f", media_box=(0, 0, 300, 200)))
    (folder / "sub" / 'odd <b>&"name\'#?.csv').write_bytes(CSV)
    (folder / "junk.bin").write_bytes(b"\x00")
    if REAL_PDF.is_file():
        shutil.copyfile(REAL_PDF, folder / "real.pdf")
    return folder


class TestHtml:
    def test_convert_gallery_shows_every_page_and_escapes_names(self, inputs, tmp_path):
        out = tmp_path / "out"
        odd = inputs / "sub" / 'odd <b>&"name\'#?.csv'
        status, _, _ = run("convert", inputs / "three.pdf", odd, inputs / "junk.bin", "-o", out, "--gallery")
        assert status == 1
        page = check(out / "index.html")
        assert len(page.imgs) == 4  # three PDF pages and the CSV page
        assert "b" not in page.tags  # the name's markup is text
        assert any('odd <b>&"name\'#?.csv' in text for text in page.texts)
        assert any("cannot determine format" in text for text in page.texts)
        each = check(out / "three.pdf" / "index.html")
        assert [img["src"] for img in each.imgs] == ["page-0001.svg", "page-0002.svg", "page-0003.svg"]
        assert [(img["width"], img["height"]) for img in each.imgs] == [("400", "267")] * 3
        check(out / 'odd <b>&"name\'#?.csv' / "index.html")

    def test_an_index_html_that_is_not_a_gallery_is_never_replaced(self, inputs, tmp_path):
        out = tmp_path / "out"
        out.mkdir()
        (out / "index.html").write_text("<p>mine</p>")
        status, _, stderr = run("convert", inputs / "three.pdf", "-o", out, "--gallery")
        assert status == 1 and "is not a gallery; it was left as it is" in stderr
        assert (out / "index.html").read_text() == "<p>mine</p>"
        check(out / "three.pdf" / "index.html")
        # A gallery's own index.html is replaced by the next run.
        run("convert", inputs / "three.pdf", "-o", tmp_path / "again", "--gallery")
        status, _, _ = run("convert", inputs / "three.pdf", "-o", tmp_path / "again", "--gallery")
        assert status == 0 and len(check(tmp_path / "again" / "index.html").imgs) == 3

    def test_batch_gallery_has_a_row_per_file_linking_to_its_gallery(self, inputs, tmp_path):
        out = tmp_path / "out"
        run("batch", inputs, "-o", out, "--gallery", "--workers", "2")
        page = check(out / "index.html")
        rows = len([t for t in page.tags if t == "tr"]) - 1
        assert rows == len([p for p in inputs.rglob("*") if p.is_file()])
        assert "sub/odd%20%3Cb%3E%26%22name%27%23%3F.csv/index.html" in page.links
        assert "failed" in page.texts
        for link in page.links:
            check(out / unquote(link))


def chromium_driver():
    """A headless Chromium through chromedriver, or the reason it cannot start here."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        return None, "python3-selenium is not installed"
    binary, driver_path = shutil.which("chromium"), shutil.which("chromedriver")
    if not binary or not driver_path:
        return None, "chromium or chromium-driver is not installed"
    options = webdriver.ChromeOptions()
    options.binary_location = binary
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1200,900", "--allow-file-access-from-files"):
        options.add_argument(flag)
    # The browser is not ours to run under the sanitizers the test may run with.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    try:
        return webdriver.Chrome(service=Service(driver_path, env=env), options=options), None
    except Exception as error:
        return None, f"Chromium cannot start here: {str(error).splitlines()[0] if str(error) else error!r}"


@pytest.fixture
def browser():
    driver, reason = chromium_driver()
    if driver is None:
        pytest.skip(reason)
    driver.set_page_load_timeout(60)
    yield driver
    driver.quit()


def every_image_loads(driver, url):
    driver.get(url)
    # Lazy images load once near the view: bring each into it and wait for it.
    count = driver.execute_script("return document.images.length")
    for i in range(count):
        driver.execute_script("document.images[arguments[0]].scrollIntoView()", i)
    driver.set_script_timeout(60)
    states = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const images = Array.from(document.images);
        Promise.all(images.map(img => img.complete ? null : new Promise(r => { img.onload = r; img.onerror = r; })))
          .then(() => done(images.map(img => [img.getAttribute('src'), img.naturalWidth])));
    """)
    return states


def not_blank(png):
    from PIL import Image

    image = Image.open(io.BytesIO(png)).convert("L")
    low, high = image.getextrema()
    colours = len(set(image.getdata()))
    return high - low > 64 and colours > 8


class TestBrowser:
    def test_pages_of_a_real_multi_page_pdf_and_a_batch_load(self, browser, inputs, tmp_path):
        out = tmp_path / "convert"
        source = inputs / "real.pdf" if (inputs / "real.pdf").is_file() else inputs / "three.pdf"
        status, _, stderr = run("convert", source, "-o", out, "--gallery")
        assert status == 0, stderr
        states = every_image_loads(browser, (out / "index.html").as_uri())
        assert len(states) >= 2
        assert all(width > 0 for _, width in states), states
        browser.execute_script("window.scrollTo(0, 0)")
        assert not_blank(browser.get_screenshot_as_png())

        batch_out = tmp_path / "batch"
        run("batch", inputs, "-o", batch_out, "--gallery", "--workers", "2")
        browser.get((batch_out / "index.html").as_uri())
        assert not_blank(browser.get_screenshot_as_png())
        links = browser.execute_script("return Array.from(document.links).map(a => a.href)")
        assert links
        for link in links:
            states = every_image_loads(browser, link)
            assert states and all(width > 0 for _, width in states), (link, states)
