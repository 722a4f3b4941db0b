"""One conversion in a process of its own (the runner starts it under a timeout and an
address-space limit and reads the peak memory from its rusage):

    python3 child.py INPUT OUTDIR

imports lanternquill from PYTHONPATH (the checkout being measured), converts INPUT into
OUTDIR with one job and prints one JSON line: the pages, the bytes written and the time of the
call, or the failure's class, kind and message. It imports nothing else of the scorecard, so
that it measures only the module."""

import json
import os
import sys
import time


def main() -> int:
    path, out = sys.argv[1], sys.argv[2]
    import lanternquill

    try:
        detected = lanternquill.detect(path)
    except Exception:  # noqa: BLE001 - the conversion below reports the failure
        detected = ""
    start = time.perf_counter()
    try:
        report = lanternquill.convert(path, out, jobs=1)
    except Exception as error:  # noqa: BLE001 - every failure is an outcome
        seconds = time.perf_counter() - start
        print(json.dumps({"ok": False, "seconds": seconds, "class": type(error).__name__,
                          "kind": getattr(error, "kind", ""), "format": detected, "message": str(error)[:2000],
                          "conversion_error": isinstance(error, getattr(lanternquill, "ConversionError", ()))}))
        return 0
    seconds = time.perf_counter() - start
    pages = [str(p.path) for p in report.pages if getattr(p, "path", None)]
    written = sum(os.path.getsize(p) for p in pages if os.path.exists(p))
    print(json.dumps({"ok": True, "seconds": seconds, "pages": pages, "page_count": len(report.pages),
                      "bytes": written, "format": report.source_format or detected, "notices": list(report.notices)[:20]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
