"""PowerPoint binary presentations (the 97 to 2003 generation) for tests: records, the
Current User stream, and a PowerPoint Document stream laid out as the application writes
it (the DocumentContainer and the slides first, then the persist directory and the
UserEditAtom that points at it), inside a compound file (tests/cfb_builder.py)."""

import struct

from cfb_builder import CompoundFile

PLAIN_TOKEN = 0xE391C05F
ENCRYPTED_TOKEN = 0xF3D1C4DF


def rec(rtype, body=b"", ver=0, inst=0, length=None):
    """One record: its 8-byte header and body; `length` overrides the declared body size."""
    size = len(body) if length is None else length
    return struct.pack("<HHI", (inst << 4) | ver, rtype, size) + body


def cont(rtype, *children, inst=0):
    return rec(rtype, b"".join(children), ver=0xF, inst=inst)


def text_header(kind=0):
    return rec(0x0F9F, struct.pack("<I", kind))


def chars(text):
    return rec(0x0FA0, text.encode("utf-16-le", "surrogatepass"))


def byte_text(data):
    return rec(0x0FA8, data)


def outline_ref(index):
    return rec(0x0F9E, struct.pack("<I", index))


def textbox(*children):
    """An OfficeArtClientTextbox holding the given records."""
    return cont(0xF00D, *children)


def shape(*children):
    """A shape container (OfficeArtSpContainer) with a shape atom, holding the children."""
    return cont(0xF004, rec(0xF00A, b"\0" * 8, ver=2), *children)


def placed_shape(shape_type, anchor=None, props=(), flags=0x0A00, *children, small_anchor=False, complex=()):
    """A shape of a type (1 rectangle, 3 ellipse, 20 line, 202 text box) with its flags, its
    drawing properties [(id, value)] and its client anchor (top, left, right, bottom) in
    master units, in the 8-byte form with `small_anchor`. `complex` [(id, data)] are
    properties whose data follows the property table ((id, data, length) declares another
    length)."""
    parts = [rec(0xF00A, struct.pack("<II", 1024, flags), ver=2, inst=shape_type)]
    if props or complex:
        table = b"".join(struct.pack("<HI", pid, value) for pid, value in props)
        table += b"".join(struct.pack("<HI", c[0] | 0x8000, c[2] if len(c) > 2 else len(c[1])) for c in complex)
        parts.append(rec(0xF00B, table + b"".join(c[1] for c in complex), ver=3,
                         inst=len(props) + len(complex)))
    if anchor is not None:
        parts.append(rec(0xF010, struct.pack("<4h" if small_anchor else "<4i", *anchor)))
    return cont(0xF004, *parts, *children)


def group(frame, anchor, *shapes):
    """A nested group whose children's child anchors (left, top, right, bottom) lie in
    `frame` and which is placed at `anchor` (a child anchor in its parent)."""
    own = cont(0xF004, rec(0xF009, struct.pack("<4i", *frame), ver=1), rec(0xF00A, struct.pack("<II", 1, 0x201),
                                                                           ver=2),
               rec(0xF00F, struct.pack("<4i", *anchor)))
    return cont(0xF003, own, *shapes)


def child_shape(shape_type, anchor, props=()):
    """A shape inside a group, placed by a child anchor (left, top, right, bottom)."""
    parts = [rec(0xF00A, struct.pack("<II", 1024, 0x0A02), ver=2, inst=shape_type)]
    if props:
        parts.append(rec(0xF00B, b"".join(struct.pack("<HI", pid, value) for pid, value in props), ver=3,
                         inst=len(props)))
    parts.append(rec(0xF00F, struct.pack("<4i", *anchor)))
    return cont(0xF004, *parts)


def placed_drawing(shapes, background=None):
    """A slide drawing whose group starts with its own group shape, as the application
    writes it, and an optional background shape (its fill colour as 0xBBGGRR)."""
    patriarch = cont(0xF004, rec(0xF009, b"\0" * 16, ver=1), rec(0xF00A, struct.pack("<II", 0, 0x5), ver=2))
    parts = [cont(0xF003, patriarch, *shapes)]
    if background is not None:
        parts.append(placed_shape(1, None, [(0x0181, background), (0x01BF, 0x00110011)], 0x0C00))
    return cont(0x040C, cont(0xF002, *parts))


def drawing(*shapes):
    """A slide's PPDrawing: the drawing container and its group of shapes."""
    return cont(0x040C, cont(0xF002, cont(0xF003, *shapes)))


def slide_container(*children, master_id=0, follow=0):
    """A SlideContainer; its SlideAtom names the master and the flags that take the master's
    objects (1), colour scheme (2) and background (4)."""
    atom = b"\0" * 12 + struct.pack("<IIHH", master_id, 0, follow, 0)
    return cont(0x03EE, rec(0x03EF, atom, ver=2), *children)


def slide_persist(persist_ref, slide_id, texts=0):
    return rec(0x03F3, struct.pack("<IIIiI", persist_ref, 4, texts, slide_id, 0))


def current_user(offset_to_current_edit, token=PLAIN_TOKEN, user=b"tester", size=20, ver=0, inst=0):
    body = struct.pack("<IIIHHBBH", size, token, offset_to_current_edit, len(user), 0x03F4, 3, 0, 0) + user
    body += struct.pack("<I", 8)
    return rec(0x0FF6, body, ver=ver, inst=inst)


def user_edit(last_edit, persist_dir, doc_ref=1, encrypt_ref=None):
    body = struct.pack("<IHBBIIIIHH", 0, 0, 0, 3, last_edit, persist_dir, doc_ref, 10, 1, 0)
    if encrypt_ref is not None:
        body += struct.pack("<I", encrypt_ref)
    return rec(0x0FF5, body)


def persist_directory(entries):
    """entries: list of (first persist id, [offsets])."""
    body = b"".join(struct.pack("<I", (len(offsets) << 20) | first) + struct.pack(f"<{len(offsets)}I", *offsets)
                    for first, offsets in entries)
    return rec(0x1772, body)


class Slide:
    """One slide: its drawing's records and the outline texts of its slide-list entry."""

    def __init__(self, *records, outline=(), slide_id=None, raw_outline=None):
        self.records = records
        self.outline = outline
        self.slide_id = slide_id
        self.raw_outline = raw_outline  # bytes after the SlidePersistAtom, instead of `outline`


def slide(*texts, outline=(), **kw):
    """A slide whose drawing holds one text box per text (each with its own header)."""
    boxes = [shape(textbox(text_header(), chars(t))) for t in texts]
    return Slide(drawing(*boxes), outline=outline, **kw) if boxes else Slide(outline=outline, **kw)


def document_stream(slides, *, token_edit=None, encrypt_ref=None, extra_doc_children=b"", slide_list=None,
                    edits=1, slide_size=None, master=None, follow=0):
    """The PowerPoint Document stream and the offset of its newest UserEditAtom. Persist id 1
    is the DocumentContainer, ids 2.. the slides. With `edits` above 1, each later edit
    repeats the whole directory (all objects are written once, before the first edit)."""
    master_id = 0x80000000 if master is not None else 0
    slide_bytes = [slide_container(*s.records, master_id=master_id, follow=follow) for s in slides]
    if slide_list is None:
        entries = b""
        for k, s in enumerate(slides):
            sid = s.slide_id if s.slide_id is not None else 256 + k
            entries += slide_persist(2 + k, sid, len(s.outline))
            if s.raw_outline is not None:
                entries += s.raw_outline
            else:
                for t in s.outline:
                    entries += text_header() + chars(t)
        slide_list = cont(0x0FF0, entries, inst=0)
    atom = b"\0" * 40 if slide_size is None else struct.pack("<ii", *slide_size) + b"\0" * 32
    if master is not None:
        # The master is written after the slides, with the persist id after theirs.
        master_ref = 2 + len(slides)
        extra_doc_children = cont(0x0FF0, rec(0x03F3, struct.pack("<5I", master_ref, 0, 0, master_id, 0)), inst=1) + extra_doc_children
    document = cont(0x03E8, rec(0x03E9, atom, ver=1), slide_list, extra_doc_children)
    out = bytearray(document)
    offsets = [0]
    for data in slide_bytes:
        offsets.append(len(out))
        out += data
    if master is not None:
        offsets.append(len(out))
        out += cont(0x03F8, *master)
    last_edit = 0
    for _ in range(edits):
        dir_at = len(out)
        out += persist_directory([(1, offsets)])
        edit_at = len(out)
        out += user_edit(last_edit, dir_at, encrypt_ref=encrypt_ref)
        last_edit = edit_at
    return bytes(out), last_edit


def blip(kind, data, inst=None):
    """A BLIP record of a kind ("png", "jpeg", "dib") holding the image data after its uid
    and tag byte."""
    rtype, default = {"png": (0xF01E, 0x6E0), "jpeg": (0xF01D, 0x46A), "dib": (0xF01F, 0x7A8)}[kind]
    return rec(rtype, b"\x11" * 16 + b"\xff" + data, inst=default if inst is None else inst)


def store_entry(blip_record=b"", size=None, delay=0):
    """A picture store entry (FBSE): its BLIP inside it, or (with an empty record) the offset
    and declared size of one in the Pictures stream."""
    body = struct.pack("<BB16sHIIIBBBB", 6, 6, b"\x11" * 16, 0xFF,
                       len(blip_record) if size is None else size, 1, delay, 0, 0, 0, 0)
    return rec(0xF007, body + blip_record, ver=2, inst=6)


def drawing_group(*entries):
    """The DocumentContainer's PPDrawingGroup with a picture store of the given entries."""
    return cont(0x040B, cont(0xF000, cont(0xF001, *entries, inst=len(entries))))


def ppt_file(slides, *, token=PLAIN_TOKEN, user_stream=None, doc_stream=None, encrypt_ref=None, pictures=None, **kw):
    doc, edit_at = document_stream(slides, encrypt_ref=encrypt_ref, **kw) if doc_stream is None else doc_stream
    cfb = CompoundFile()
    cfb.stream("Current User", current_user(edit_at, token=token) if user_stream is None else user_stream)
    cfb.stream("PowerPoint Document", doc)
    if pictures is not None:
        cfb.stream("Pictures", pictures)
    return cfb.build()


def msoarray(elements, fmt, size=None):
    """An array property's data: its count, allocated count and element size, then the
    elements packed with `fmt` (a tuple per element, or a value)."""
    packed = [struct.pack("<" + fmt, *(e if isinstance(e, tuple) else (e,))) for e in elements]
    width = size if size is not None else (len(packed[0]) if packed else 0)
    return struct.pack("<HHH", len(elements), len(elements), width) + b"".join(packed)
