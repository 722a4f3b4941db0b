"""Page-by-page comparison of a conversion with golden files, for the harnesses that build
their inputs in code (tests/golden/README.md): page 1 is `<case>.expected.svg`, page N
`<case>.expected-NNNN.svg`; with --update-golden the expected files are rewritten instead."""


def check_golden_pages(report, out, golden, case, update_golden):
    for page in report["pages"]:
        name = f"{case}.expected.svg" if page["number"] == 1 else f"{case}.expected-{page['number']:04d}.svg"
        actual = (out / page["svg"]).read_text(encoding="utf-8")
        path = golden / name
        if update_golden:
            if not path.exists() or path.read_text(encoding="utf-8") != actual:
                path.write_text(actual, encoding="utf-8")
            continue
        assert path.exists(), f"missing {name}; run pytest --update-golden to create it"
        assert path.read_text(encoding="utf-8") == actual, f"{name} differs; review with --update-golden and git diff"
