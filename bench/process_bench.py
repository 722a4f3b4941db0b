#!/usr/bin/env python3
"""Process models and project schedules: real files and generated ones.

Inputs: the BPMN and CMMN documents fetched by bench/fetch_bpmn.sh and the Microsoft Project
XML exports fetched by bench/fetch_projectxml.sh (under ~/.cache/lanternquill-bench/), and
generated schedules and case diagrams grown tenfold. No peer converter for these formats is
packaged, so the fidelity figure compares each page set with the source document itself,
read independently with ElementTree: the share of task names (schedules) or of element
names shown by a DI shape (case and process diagrams) that the pages keep, and for
schedules the share of dated tasks that got a bar, bracket or diamond.

For every input the bench prints files, pages, failures by message, conversions per
second, and the fidelity scores; for the generated inputs the time of each size and the
ratio of consecutive sizes (about 10 for linear work).

    python3 bench/process_bench.py [--cache DIR] [--repeat N] [--sizes 2500,25000]
"""

import argparse
import collections
import json
import pathlib
import shutil
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from lanternquill import _native  # noqa: E402

SVG = "{http://www.w3.org/2000/svg}"
MSP = "{http://schemas.microsoft.com/project}"


def convert(path, work):
    out = work / "out"
    shutil.rmtree(out, ignore_errors=True)
    report = json.loads(_native._convert_json(str(path), str(out)))
    pages = [(out / p["svg"]).read_text(encoding="utf-8") for p in report["pages"]]
    return report, pages


def page_texts(pages):
    texts = []
    for svg in pages:
        root = ET.fromstring(svg.encode("utf-8"))
        for text in root.iter(SVG + "text"):
            texts.append("".join(s.text or "" for s in text.iter(SVG + "tspan")))
    return texts


def page_ids(pages):
    ids = []
    for svg in pages:
        ids += [e.get("id") or "" for e in ET.fromstring(svg.encode("utf-8")).iter()]
    return ids


def schedule_fidelity(path, pages):
    root = ET.parse(path).getroot()
    tasks = root.findall(f"{MSP}Tasks/{MSP}Task")
    names = [(t.findtext(f"{MSP}Name") or "").strip() for t in tasks]
    shown = page_texts(pages)
    kept = sum(1 for n in names if n and any(s == n or (s.endswith("\u2026") and n.startswith(s[:-1])) for s in shown))
    dated = sum(1 for t in tasks if t.findtext(f"{MSP}Start") or t.findtext(f"{MSP}Finish"))
    marks = sum(1 for i in page_ids(pages) if i.startswith(("task-bar-", "summary-bar-", "milestone-")))
    named = sum(1 for n in names if n)
    return kept / max(named, 1), min(marks, dated) / max(dated, 1)


def diagram_fidelity(path, pages):
    root = ET.parse(path).getroot()
    by_id = {e.get("id"): e for e in root.iter() if e.get("id")}
    refs = [e.get("bpmnElement") or e.get("cmmnElementRef") for e in root.iter()
            if e.tag.endswith("}BPMNShape") or e.tag.endswith("}CMMNShape")]
    names = []
    for ref in refs:
        element = by_id.get((ref or "").lstrip("#").rsplit(":", 1)[-1])
        if element is None:
            continue
        name = element.get("name") or ""
        if not name and element.get("definitionRef"):
            target = by_id.get(element.get("definitionRef").lstrip("#").rsplit(":", 1)[-1])
            name = target.get("name") or "" if target is not None else ""
        if name.strip():
            names.append(name)
    if not names:
        return None
    shown = " ".join(page_texts(pages))
    kept = sum(1 for n in names if all(word in shown for word in n.split()))
    return kept / len(names), None


def run_set(label, files, work, repeat, fidelity):
    failures = collections.Counter()
    pages_total = 0
    scores = []
    elapsed = 0.0
    converted = 0
    for path in files:
        try:
            start = time.perf_counter()
            for _ in range(repeat):
                report, pages = convert(path, work)
            elapsed += time.perf_counter() - start
            converted += repeat
            pages_total += report["page_count"]
            score = fidelity(path, pages)
            if score is not None:
                scores.append(score)
        except (ValueError, OSError, RuntimeError) as error:
            failures[str(error)] += 1
    print(f"{label}: {len(files)} files, {pages_total} pages, {sum(failures.values())} failures")
    for message, count in failures.most_common():
        print(f"  {count} x {message}")
    if converted:
        print(f"  {converted / elapsed:.1f} conversions per second")
    if scores:
        kept = sum(s[0] for s in scores) / len(scores)
        print(f"  names kept: {kept:.3f} (over {len(scores)} files with names)")
        marks = [s[1] for s in scores if s[1] is not None]
        if marks:
            print(f"  dated tasks drawn: {sum(marks) / len(marks):.3f}")


def generated_schedule(n):
    tasks = []
    for i in range(1, n + 1):
        day = 1 + i % 28
        link = f"<PredecessorLink><PredecessorUID>{i - 1}</PredecessorUID></PredecessorLink>" if i > 1 else ""
        tasks.append(f"<Task><UID>{i}</UID><Name>Task {i}</Name><OutlineLevel>{i % 3}</OutlineLevel>"
                     f"<PercentComplete>{i % 101}</PercentComplete><Start>2024-02-{day:02d}T08:00:00</Start>"
                     f"<Finish>2024-03-{day:02d}T17:00:00</Finish>{link}</Task>")
    return ('<Project xmlns="http://schemas.microsoft.com/project"><Name>Generated</Name><Tasks>' + "".join(tasks)
            + "</Tasks></Project>")


def generated_case(n):
    model = "".join(f'<cmmn:planItem id="P{i}" name="Item {i}" definitionRef="T{i}"/><cmmn:humanTask id="T{i}"/>'
                    for i in range(n))
    shapes = "".join(f'<cmmndi:CMMNShape cmmnElementRef="P{i}"><dc:Bounds x="{(i % 100) * 120}" y="{(i // 100) * 90}" '
                     f'width="100" height="80"/></cmmndi:CMMNShape>' for i in range(n))
    edges = "".join(f'<cmmndi:CMMNEdge cmmnElementRef="P{i}"><di:waypoint x="{(i % 100) * 120 + 100}" y="40"/>'
                    f'<di:waypoint x="{(i % 100) * 120 + 120}" y="40"/></cmmndi:CMMNEdge>' for i in range(n))
    return ('<cmmn:definitions xmlns:cmmn="http://www.omg.org/spec/CMMN/20151109/MODEL" '
            'xmlns:cmmndi="http://www.omg.org/spec/CMMN/20151109/CMMNDI" '
            'xmlns:dc="http://www.omg.org/spec/CMMN/20151109/DC" xmlns:di="http://www.omg.org/spec/CMMN/20151109/DI">'
            f'<cmmn:case id="C"><cmmn:casePlanModel id="M">{model}</cmmn:casePlanModel></cmmn:case>'
            f'<cmmndi:CMMNDI><cmmndi:CMMNDiagram>{shapes}{edges}</cmmndi:CMMNDiagram></cmmndi:CMMNDI></cmmn:definitions>')


def run_sizes(label, make, suffix, sizes, work):
    previous = None
    for n in sizes:
        path = work / f"generated-{n}{suffix}"
        path.write_text(make(n), encoding="utf-8")
        start = time.perf_counter()
        report, _ = convert(path, work)
        seconds = time.perf_counter() - start
        ratio = f", x{seconds / previous:.1f} for x10 input" if previous else ""
        print(f"{label} {n}: {seconds * 1000:.0f} ms, {report['page_count']} pages{ratio}")
        previous = seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cache", default=str(pathlib.Path.home() / ".cache/lanternquill-bench"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--sizes", default="2500,25000")
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    sizes = [int(s) for s in args.sizes.split(",")]
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        process_files = sorted((cache / "bpmn/files").glob("*"))
        run_set("BPMN and CMMN (npm modelers)", process_files, work, args.repeat, diagram_fidelity)
        schedules = sorted((cache / "projectxml/files").glob("*.xml"))
        run_set("Project XML (tj3 exports)", schedules, work, args.repeat, schedule_fidelity)
        run_sizes("generated schedule, tasks", generated_schedule, ".xml", sizes, work)
        run_sizes("generated case diagram, plan items", generated_case, ".cmmn", [n // 10 for n in sizes], work)


if __name__ == "__main__":
    main()
