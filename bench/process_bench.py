#!/usr/bin/env python3
"""Process models and project schedules: real files and generated ones.

Inputs: the BPMN and CMMN documents fetched by bench/fetch_bpmn.sh and the Microsoft Project
XML exports fetched by bench/fetch_projectxml.sh (under ~/.cache/lanternquill-bench/), and
generated schedules and case diagrams grown tenfold. No peer converter for these formats is
packaged, so the fidelity figure compares each page set with the source document itself,
read independently with ElementTree: the share of task names (schedules) or of element
names shown by a DI shape (case and process diagrams) that the pages keep, and for
schedules the share of dated tasks that got a bar, bracket or diamond. Text annotations are
scored apart: the share of the words of their texts (every line) that the pages show, on
the fetched files and on a made set of annotated processes (the forms modellers write:
prefixed and default namespaces, notes in a collaboration and in a subprocess, several
lines and blank lines, CRLF, entities and CDATA, long notes in narrow boxes, sixteen notes
in one file, associations either way), drawn with fresh words from --seed.

For every input the bench prints files, pages, failures by message, conversions per
second, and the fidelity scores; for the generated inputs the time of each size and the
ratio of consecutive sizes (about 10 for linear work).

    python3 bench/process_bench.py [--cache DIR] [--repeat N] [--sizes 2500,25000] [--seed N]
"""

import argparse
import collections
import json
import pathlib
import random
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


def annotation_words(path):
    """The words of the texts of the file's text annotations that have a DI shape."""
    root = ET.parse(path).getroot()
    shown = {e.get("bpmnElement") for e in root.iter() if e.tag.endswith("}BPMNShape")}
    words = []
    for e in root.iter():
        if e.tag.endswith("}textAnnotation") and e.get("id") in shown:
            for child in e:
                if child.tag.endswith("}text"):
                    words += "".join(child.itertext()).split()
    return words


def annotation_recall(path, pages):
    """(words of annotations, of them shown), counted as multisets."""
    wanted = collections.Counter(annotation_words(path))
    shown = collections.Counter(w for t in page_texts(pages) for w in t.split())
    return sum(wanted.values()), sum(min(n, shown[w]) for w, n in wanted.items())


def run_annotations(label, files, work):
    total = kept = 0
    worst = []
    for path in files:
        try:
            _, pages = convert(path, work)
        except (ValueError, OSError, RuntimeError) as error:
            worst.append((0.0, path.name, str(error)[:60]))
            continue
        n, k = annotation_recall(path, pages)
        if n:
            total += n
            kept += k
            worst.append((k / n, path.name, f"{k}/{n}"))
    worst.sort()
    print(f"{label}: annotation words shown {kept}/{total} ({kept / max(total, 1):.3f}) in {len(files)} files")
    for score, name, detail in worst[:3]:
        if score < 1:
            print(f"  worst: {name} {detail}")


VOCABULARY = ("order invoice customer weekday review escalate manager approve reject timeout archive "
              "warehouse shipping refund notify auditor quarterly threshold exception retry ledger "
              "Überprüfung naïve façade 12h SLA-2 €500 e-mail").split()


def note_text(rng, lines):
    return "\n".join(" ".join(rng.choice(VOCABULARY) for _ in range(rng.randint(1, 9))) for _ in range(lines))


def made_annotated(rng, form):
    """One annotated process in the given form: (prefix, namespace mode, notes, options)."""
    model = "http://www.omg.org/spec/BPMN/20100524/MODEL"
    prefix = {"bpmn": "bpmn:", "bpmn2": "bpmn2:", "default": ""}[form["prefix"]]
    ns = (f'xmlns="{model}"' if not prefix else f'xmlns:{prefix[:-1]}="{model}"')
    notes, tasks, shapes, edges = [], [], [], []
    count = form["notes"]
    for i in range(count):
        x, y = 100 + (i % 4) * 260, 80 + (i // 4) * 200
        tasks.append(f'<{prefix}task id="t{i}" name="Task {i}"/>')
        shapes.append(f'<bpmndi:BPMNShape bpmnElement="t{i}"><dc:Bounds x="{x}" y="{y + 90}" width="100" '
                      'height="80"/></bpmndi:BPMNShape>')
        text = note_text(rng, rng.randint(1, form["lines"]))
        if form.get("blank"):
            text = text.replace("\n", "\n\n", 1)
        if form.get("crlf"):
            text = text.replace("\n", "\r\n")
        if form.get("cdata"):
            body = f"<![CDATA[{text} <raw> & more]]>"
        else:
            body = text.replace("&", "&amp;").replace("<", "&lt;") + (" &amp; co" if form.get("entities") else "")
        fmt = ' textFormat="text/plain"' if form.get("format") else ""
        notes.append(f'<{prefix}textAnnotation id="n{i}"{fmt}><{prefix}text>{body}</{prefix}text>'
                     f'</{prefix}textAnnotation>')
        source, target = (f"n{i}", f"t{i}") if form.get("reverse") else (f"t{i}", f"n{i}")
        direction = ' associationDirection="One"' if form.get("reverse") else ""
        notes.append(f'<{prefix}association id="a{i}" sourceRef="{source}" targetRef="{target}"{direction}/>')
        width = 60 if form.get("narrow") else 180
        shapes.append(f'<bpmndi:BPMNShape bpmnElement="n{i}"><dc:Bounds x="{x + 120}" y="{y}" width="{width}" '
                      'height="60"/></bpmndi:BPMNShape>')
        edges.append(f'<bpmndi:BPMNEdge bpmnElement="a{i}"><di:waypoint x="{x + 100}" y="{y + 100}"/>'
                     f'<di:waypoint x="{x + 120}" y="{y + 30}"/></bpmndi:BPMNEdge>')
    flow = "".join(tasks)
    where = form.get("where", "process")
    if where == "collaboration":
        body = (f'<{prefix}collaboration id="c"><{prefix}participant id="pa" name="Pool" processRef="p"/>'
                + "".join(notes) + f'</{prefix}collaboration><{prefix}process id="p">{flow}</{prefix}process>')
        shapes.insert(0, '<bpmndi:BPMNShape bpmnElement="pa" isHorizontal="true"><dc:Bounds x="20" y="20" '
                         f'width="1100" height="{200 * ((count + 3) // 4) + 100}"/></bpmndi:BPMNShape>')
        plane = "c"
    elif where == "subprocess":
        body = (f'<{prefix}process id="p"><{prefix}subProcess id="s" name="Inner">{flow}{"".join(notes)}'
                f'</{prefix}subProcess></{prefix}process>')
        shapes.insert(0, '<bpmndi:BPMNShape bpmnElement="s" isExpanded="true"><dc:Bounds x="40" y="40" '
                         f'width="1100" height="{200 * ((count + 3) // 4) + 60}"/></bpmndi:BPMNShape>')
        plane = "p"
    else:
        body = f'<{prefix}process id="p">{flow}{"".join(notes)}</{prefix}process>'
        plane = "p"
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<{prefix}definitions {ns} '
            'xmlns:bpmndi="http://www.omg.org/spec/BPMN/20100524/DI" xmlns:dc="http://www.omg.org/spec/DD/20100524/DC" '
            f'xmlns:di="http://www.omg.org/spec/DD/20100524/DI" id="d">{body}'
            f'<bpmndi:BPMNDiagram id="D"><bpmndi:BPMNPlane bpmnElement="{plane}">{"".join(shapes)}{"".join(edges)}'
            f'</bpmndi:BPMNPlane></bpmndi:BPMNDiagram></{prefix}definitions>\n')


ANNOTATED_FORMS = [
    {"prefix": "bpmn", "notes": 1, "lines": 1},
    {"prefix": "bpmn2", "notes": 3, "lines": 2},
    {"prefix": "default", "notes": 2, "lines": 3, "format": True},
    {"prefix": "bpmn", "notes": 16, "lines": 3},
    {"prefix": "bpmn", "notes": 4, "lines": 4, "blank": True, "crlf": True},
    {"prefix": "bpmn", "notes": 3, "lines": 2, "entities": True},
    {"prefix": "bpmn2", "notes": 2, "lines": 2, "cdata": True},
    {"prefix": "bpmn", "notes": 5, "lines": 5, "narrow": True},
    {"prefix": "bpmn", "notes": 4, "lines": 2, "where": "collaboration"},
    {"prefix": "bpmn2", "notes": 3, "lines": 2, "where": "subprocess", "reverse": True},
    {"prefix": "default", "notes": 6, "lines": 3, "where": "collaboration", "reverse": True, "narrow": True},
]


def made_annotated_set(work, seed):
    rng = random.Random(seed)
    folder = work / "annotated"
    folder.mkdir(exist_ok=True)
    files = []
    for k, form in enumerate(ANNOTATED_FORMS):
        path = folder / f"made-{k:02d}-{form['prefix']}-{form.get('where', 'process')}.bpmn"
        path.write_text(made_annotated(rng, form), encoding="utf-8")
        files.append(path)
    return files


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
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    cache = pathlib.Path(args.cache)
    sizes = [int(s) for s in args.sizes.split(",")]
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        process_files = sorted((cache / "bpmn/files").glob("*"))
        run_set("BPMN and CMMN (npm modelers)", process_files, work, args.repeat, diagram_fidelity)
        bpmn_files = [p for p in process_files if p.suffix == ".bpmn"]
        run_annotations("BPMN text annotations (npm modelers)", bpmn_files, work)
        run_annotations(f"BPMN text annotations (made set, seed {args.seed})", made_annotated_set(work, args.seed), work)
        schedules = sorted((cache / "projectxml/files").glob("*.xml"))
        run_set("Project XML (tj3 exports)", schedules, work, args.repeat, schedule_fidelity)
        run_sizes("generated schedule, tasks", generated_schedule, ".xml", sizes, work)
        run_sizes("generated case diagram, plan items", generated_case, ".cmmn", [n // 10 for n in sizes], work)


if __name__ == "__main__":
    main()
