"""A small PDF writer for tests: numbered objects, streams (optionally Flate-compressed),
a cross-reference table with computed offsets, and a trailer.

    pdf = PdfBuilder()
    page = pdf.page(b"0 0 10 10 re f", media_box=(0, 0, 200, 100))
    data = pdf.build()

Objects are raw PDF text (bytes or str); `ref(n)` writes "n 0 R". The catalog and the page
tree are made by `page()` / `pages()` unless the test writes its own with `add()` and passes
`root=`. Variants for the document stage:

- `build(broken_xref=True)`: the startxref offset points at garbage, so the table cannot
  be read and the reader must rebuild it;
- `build(encrypt=n)`: the trailer names /Encrypt n 0 R (an encryption dictionary object
  the test adds), so the document is refused;
- `build(xref=False)`: no table and no startxref at all;
- `build(object_streams=k)`: every object that is not a stream goes into compressed object
  streams of up to k objects each, and the table is a cross-reference stream.

Annotations: `annotated_page([body, number, ...])` adds the dictionaries given as text and
lists them with the numbers given in the page's /Annots; the catalog's AcroForm goes into
`catalog_extra`.
"""

import zlib


def ref(number, generation=0):
    return f"{number} {generation} R"


def _b(value):
    return value if isinstance(value, bytes) else value.encode("latin-1")


def pdf_string(text):
    """A literal string with the three special bytes escaped."""
    raw = _b(text)
    return b"(" + raw.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


class PdfBuilder:
    def __init__(self, version="1.7"):
        self.version = version
        self._objects = {}  # number -> bytes (the object's body, without "n 0 obj")
        self._next = 1
        self._pages = []  # page object numbers, in order
        self._pages_number = None
        self.extra_trailer = b""
        self.catalog_extra = b""

    # -- objects -------------------------------------------------------------------------

    def reserve(self):
        """A new object number whose body is set later with `set()`."""
        number = self._next
        self._next += 1
        self._objects[number] = b"null"
        return number

    def set(self, number, body):
        self._objects[number] = _b(body)

    def add(self, body):
        """Adds an object and returns its number."""
        number = self.reserve()
        self.set(number, body)
        return number

    def stream(self, data, dictionary="", compress=False, filters=None):
        """Adds a stream; `compress` applies FlateDecode (after any given `filters` text,
        which is written as the /Filter value as it stands)."""
        data = _b(data)
        entries = _b(dictionary)
        if compress:
            data = zlib.compress(data)
            entries += b" /Filter /FlateDecode"
        elif filters is not None:
            entries += b" /Filter " + _b(filters)
        body = b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"
        return self.add(body)

    # -- pages ---------------------------------------------------------------------------

    def _pages_obj(self):
        if self._pages_number is None:
            self._pages_number = self.reserve()
        return self._pages_number

    def page(self, content=b"", media_box=(0, 0, 612, 792), extra="", resources="", compress=False,
             contents=None):
        """Adds a page with one content stream (or `contents`, a raw /Contents value, when
        given); returns the page object number."""
        parent = self._pages_obj()
        entries = f"/Type /Page /Parent {ref(parent)}"
        if media_box is not None:
            entries += " /MediaBox [" + " ".join(str(v) for v in media_box) + "]"
        if contents is not None:
            entries += f" /Contents {contents}"
        elif content is not None:
            entries += f" /Contents {ref(self.stream(content, compress=compress))}"
        if resources:
            entries += f" /Resources {resources}"
        if extra:
            entries += " " + extra
        number = self.add(f"<< {entries} >>")
        self._pages.append(number)
        return number

    def annotated_page(self, annotations, content=b"", **kwargs):
        """A page whose /Annots array lists `annotations`: each an object number already
        added, or a dictionary body (bytes or str) added here as an indirect object."""
        numbers = [a if isinstance(a, int) else self.add(a) for a in annotations]
        annots = "/Annots [" + " ".join(ref(n) for n in numbers) + "]"
        extra = kwargs.pop("extra", "")
        return self.page(content, extra=(annots + " " + extra).strip(), **kwargs)

    def pages(self, contents, **kwargs):
        return [self.page(c, **kwargs) for c in contents]

    # -- output --------------------------------------------------------------------------

    def build(self, root=None, broken_xref=False, encrypt=None, xref=True, pages_extra="", object_streams=None):
        if root is None:
            pages = self._pages_obj()
            kids = " ".join(ref(n) for n in self._pages)
            self.set(pages, f"<< /Type /Pages /Kids [{kids}] /Count {len(self._pages)} {pages_extra}>>")
            root = self.add(b"<< /Type /Catalog /Pages " + _b(ref(pages)) + b" " + self.catalog_extra + b">>")
        if object_streams:
            return self._build_with_object_streams(root, object_streams)
        out = bytearray(b"%PDF-" + _b(self.version) + b"\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        size = self._next
        for number in range(1, size):
            offsets[number] = len(out)
            out += b"%d 0 obj\n" % number + self._objects[number] + b"\nendobj\n"
        if not xref:
            out += b"trailer\n<< /Size %d /Root %d 0 R >>\n%%%%EOF\n" % (size, root)
            return bytes(out)
        xref_offset = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            out += b"%010d 00000 n \n" % offsets[number]
        trailer = b"/Size %d /Root %d 0 R" % (size, root)
        if encrypt is not None:
            trailer += b" /Encrypt %d 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]" % encrypt
        trailer += self.extra_trailer
        start = xref_offset + 3 if broken_xref else xref_offset
        out += b"trailer\n<< " + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % start
        return bytes(out)

    def _build_with_object_streams(self, root, per_stream):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        entries = {}  # number -> (type, field 2, field 3)
        packed = [n for n in range(1, self._next) if not self._objects[n].rstrip().endswith(b"endstream")]
        for number in range(1, self._next):
            if number not in packed:
                entries[number] = (1, len(out), 0)
                out += b"%d 0 obj\n" % number + self._objects[number] + b"\nendobj\n"
        stream_number = self._next
        for start in range(0, len(packed), per_stream):
            group = packed[start:start + per_stream]
            header, body = bytearray(), bytearray()
            for index, number in enumerate(group):
                header += b"%d %d " % (number, len(body))
                body += self._objects[number] + b"\n"
                entries[number] = (2, stream_number, index)
            data = zlib.compress(bytes(header) + bytes(body))
            entries[stream_number] = (1, len(out), 0)
            out += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Length %d /Filter /FlateDecode >>\nstream\n"
                    % (stream_number, len(group), len(header), len(data)) + data + b"\nendstream\nendobj\n")
            stream_number += 1
        xref_number = stream_number
        entries[xref_number] = (1, len(out), 0)
        size = xref_number + 1
        rows = bytearray(b"\x00\x00\x00\x00\x00\xff\xff")
        for number in range(1, size):
            kind, second, third = entries.get(number, (0, 0, 0))
            rows += bytes([kind]) + second.to_bytes(4, "big") + third.to_bytes(2, "big")
        data = zlib.compress(bytes(rows))
        out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root %d 0 R /Length %d /Filter /FlateDecode >>"
                b"\nstream\n" % (xref_number, size, root, len(data)) + data + b"\nendstream\nendobj\n")
        out += b"startxref\n%d\n%%%%EOF\n" % entries[xref_number][1]
        return bytes(out)


def simple_pdf(*contents, media_box=(0, 0, 200, 100), **kwargs):
    """A document with one page per content text."""
    pdf = PdfBuilder()
    for content in contents:
        pdf.page(content, media_box=media_box, **kwargs)
    return pdf.build()


# -- encryption ------------------------------------------------------------------------

_PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
FILE_ID = bytes.fromhex("0123456789abcdef0123456789abcdef")


def _rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def standard_encrypt_dict(permissions=-4):
    """A revision-2 standard security dictionary with empty user and owner passwords, for
    the file identifier that `build(encrypt=...)` writes: a reader opens such a file without
    a password, so only the refusal of encrypted documents stops it."""
    import hashlib
    owner_key = hashlib.md5(_PAD).digest()[:5]
    o_value = _rc4(owner_key, _PAD)
    p_bytes = (permissions & 0xFFFFFFFF).to_bytes(4, "little")
    key = hashlib.md5(_PAD + o_value + p_bytes + FILE_ID).digest()[:5]
    u_value = _rc4(key, _PAD)
    return (f"<< /Filter /Standard /V 1 /R 2 /O <{o_value.hex()}> /U <{u_value.hex()}> "
            f"/P {permissions} >>")
