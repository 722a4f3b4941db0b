#!/usr/bin/env python3
"""Builds the bench inputs of the formats that no fetched package ships, from real files that
bench/fetch_mail.sh fetched (run by that script):

- built-wacz/NAME.wacz: each WARC file of wget-warc/ packed as a WACZ package, the way web
  archiving tools lay it out: the WARC file under archive/, a CDXJ index, pages/pages.jsonl
  with a header line and one record per HTML response (URL, timestamp, status, MIME, title)
  and a datapackage.json listing every resource with its size and SHA-256;
- built-msg/NAME.msg: each real .eml message and each message of the real mailboxes as an
  Outlook MSG compound file (subject, sender, recipients, plain and HTML body);
- built-mhtml/NAME.mht: pages of a real HTML manual (--html DIR) saved as MHTML, the page and
  the stylesheets and images it names as multipart/related parts.

    python3 bench/make_mail_packages.py ROOT [--html DIR]
"""

import argparse
import email
import email.policy
import gzip
import hashlib
import io
import json
import mailbox
import pathlib
import re
import sys
import zipfile
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from cfb_builder import CompoundFile  # noqa: E402

TITLE = re.compile(rb"<title[^>]*>(.*?)</title>", re.I | re.S)


def warc_records(data):
    """(headers, payload) of each record of a plain WARC byte string."""
    at = 0
    while True:
        while data[at:at + 2] == b"\r\n":
            at += 2
        if at >= len(data):
            return
        end = data.index(b"\r\n\r\n", at)
        lines = data[at:end].decode("utf-8", "replace").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0"))
        start = end + 4
        yield headers, data[start:start + length]
        at = start + length


def page_record(headers, payload):
    head, _, body = payload.partition(b"\r\n\r\n")
    head_lines = head.decode("latin-1").split("\r\n")
    status = head_lines[0].split()[1] if len(head_lines[0].split()) > 1 else ""
    mime = ""
    for line in head_lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-type":
            mime = value.split(";")[0].strip()
    if not mime.startswith("text/html"):
        return None
    date = headers.get("warc-date", "")
    record = {"url": headers.get("warc-target-uri", "").strip("<>"), "ts": date,
              "status": int(status) if status.isdigit() else status, "mime": mime}
    found = TITLE.search(body)
    if found:
        record["title"] = re.sub(r"\s+", " ", found.group(1).decode("utf-8", "replace")).strip()
    return record


def make_wacz(warc_path, out):
    raw = warc_path.read_bytes()
    data = gzip.decompress(raw) if warc_path.name.endswith(".gz") else raw
    pages, cdxj = [{"format": "json-pages-1.0", "id": "pages", "title": "All Pages"}], []
    for headers, payload in warc_records(data):
        if headers.get("warc-type") != "response":
            continue
        # wget writes WARC/1.0 target URIs in angle brackets; WACZ writers list them bare.
        uri = headers.get("warc-target-uri", "").strip("<>")
        stamp = re.sub(r"\D", "", headers.get("warc-date", ""))[:14]
        cdxj.append(f"{uri} {stamp} " + json.dumps({"url": uri, "filename": warc_path.name}))
        record = page_record(headers, payload)
        if record:
            record["id"] = hashlib.sha1(uri.encode()).hexdigest()[:16]
            pages.append(record)
    entries = {f"archive/{warc_path.name}": raw, "indexes/index.cdxj": ("\n".join(sorted(cdxj)) + "\n").encode(),
               "pages/pages.jsonl": "".join(json.dumps(p) + "\n" for p in pages).encode()}
    manifest = {"profile": "data-package", "wacz_version": "1.1.1", "title": warc_path.name,
                "description": f"{len(pages) - 1} pages recorded by wget", "software": "bench/make_mail_packages.py",
                "resources": [{"name": pathlib.PurePosixPath(n).name, "path": n,
                               "hash": "sha256:" + hashlib.sha256(d).hexdigest(), "bytes": len(d)}
                              for n, d in sorted(entries.items())]}
    with zipfile.ZipFile(out, "w") as z:
        for name, payload in sorted(entries.items()):
            z.writestr(name, payload, zipfile.ZIP_STORED if name.startswith("archive/") else zipfile.ZIP_DEFLATED)
        z.writestr("datapackage.json", json.dumps(manifest, indent=2))


def msg_bytes(message):
    """An Outlook MSG compound file of a parsed message: subject (0037), sender name (0C1A),
    sender address (0C1F), display To (0E04), plain body (1000) and HTML body (1013)."""
    def text(name):
        return str(message.get(name, "") or "")
    cf = CompoundFile()
    cf.stream("__properties_version1.0", b"\x00" * 32)
    sender = email.utils.parseaddr(text("from"))
    strings = {"0037": text("subject"), "0C1A": sender[0] or sender[1], "0C1F": sender[1], "0E04": text("to")}
    plain = message.get_body(preferencelist=("plain",))
    html = message.get_body(preferencelist=("html",))
    if plain is not None:
        strings["1000"] = plain.get_content()
    for pid, value in strings.items():
        if value:
            cf.stream(f"__substg1.0_{pid}001F", value.encode("utf-16-le", "replace"))
    if html is not None:
        cf.stream("__substg1.0_10130102", html.get_content().encode("utf-8", "replace"))
    return cf.build()


def make_msgs(root, out_dir):
    messages = []
    for path in sorted((root / "eml-format").glob("*.eml")):
        messages.append((path.stem, path.read_bytes()))
    for path in sorted((root / "node-mbox").glob("*.mbox")):
        for i, m in enumerate(mailbox.mbox(str(path))):
            messages.append((f"{path.stem}-{i + 1}", m.as_bytes()))
    for name, raw in messages:
        try:
            message = email.message_from_bytes(raw, policy=email.policy.default)
            data = msg_bytes(message)
        except Exception as err:  # noqa: BLE001 - a message Python cannot read is left out
            print(f"skipped {name}: {err}", file=sys.stderr)
            continue
        (out_dir / f"{name}.msg").write_bytes(data)


LINKED = re.compile(r'(?:src|href)="([^"#?:]+\.(?:css|png|gif|jpe?g|svg))"', re.I)


def make_mhtml(html_dir, out_dir, limit=40):
    for page in sorted(html_dir.glob("*.html"))[:limit]:
        html = page.read_text(encoding="utf-8", errors="replace")
        base = f"http://docs.example/api/{page.name}"
        related = MIMEMultipart("related", type="text/html")
        related["Subject"] = page.stem
        related["Snapshot-Content-Location"] = base
        part = MIMEText(html, "html", "utf-8")
        part["Content-Location"] = base
        related.attach(part)
        for ref in sorted(set(LINKED.findall(html))):
            target = (page.parent / ref).resolve()
            if not target.is_file() or html_dir.resolve() not in target.parents and target.parent != html_dir.resolve():
                continue
            kind = {"css": ("text", "css"), "png": ("image", "png"), "gif": ("image", "gif"),
                    "svg": ("image", "svg+xml")}.get(target.suffix[1:].lower(), ("image", "jpeg"))
            res = MIMEBase(*kind)
            res.set_payload(target.read_bytes())
            email.encoders.encode_base64(res)
            res["Content-Location"] = f"http://docs.example/api/{ref}"
            related.attach(res)
        (out_dir / f"{page.stem}.mht").write_bytes(related.as_bytes())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=pathlib.Path)
    parser.add_argument("--html", type=pathlib.Path)
    args = parser.parse_args()
    for sub in ("built-wacz", "built-msg", "built-mhtml"):
        (args.root / sub).mkdir(exist_ok=True)
    for warc in sorted((args.root / "wget-warc").glob("*.warc*")):
        make_wacz(warc, args.root / "built-wacz" / (warc.name.split(".")[0] + ".wacz"))
    make_msgs(args.root, args.root / "built-msg")
    if args.html and args.html.is_dir():
        make_mhtml(args.html, args.root / "built-mhtml")
    return 0


if __name__ == "__main__":
    sys.exit(main())
