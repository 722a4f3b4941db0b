"""One conversion in a process of its own, under a timeout the runner keeps:

    LQ_SCORECARD_MEMORY=BYTES python3 child.py INPUT OUTDIR

limits its own address space to BYTES, imports lanternquill from PYTHONPATH (the checkout
being measured), converts INPUT into OUTDIR with one job and prints one JSON line: the pages,
the bytes written, the time of the call and the process's peak resident size (VmHWM, of this
program only: a fork's pages before exec would count in its rusage), or the failure's class,
kind and message. It imports nothing else of the scorecard, so that it measures only the module."""

import json
import os
import resource
import sys
import time


def peak_kb() -> int | None:
    try:
        with open("/proc/self/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main() -> int:
    path, out = sys.argv[1], sys.argv[2]
    limit = int(os.environ.get("LQ_SCORECARD_MEMORY", "0"))
    if limit:
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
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
                          "conversion_error": isinstance(error, getattr(lanternquill, "ConversionError", ())),
                          "peak_kb": peak_kb()}))
        return 0
    seconds = time.perf_counter() - start
    pages = [str(p.path) for p in report.pages if getattr(p, "path", None)]
    written = sum(os.path.getsize(p) for p in pages if os.path.exists(p))
    print(json.dumps({"ok": True, "seconds": seconds, "pages": pages, "page_count": len(report.pages),
                      "bytes": written, "format": report.source_format or detected, "notices": list(report.notices)[:20], "peak_kb": peak_kb()}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
