#!/usr/bin/env python3
"""Writes a small linear (demosaiced) DNG: a 32 x 24 16-bit RGB raw picture of four coloured
quadrants in a SubIFD, and in IFD0 an optional preview (an 8-bit RGB bitmap or a JPEG file's bytes),
with the TIFF Orientation tag.

    make_dng.py OUT ORIENTATION none|bitmap:WxH|jpeg:FILE
"""
import struct
import sys

W, H = 32, 24


def quadrant(x, y, w, h):
    left, top = x < w // 2, y < h // 2
    return {(True, True): (1, 0, 0), (False, True): (0, 1, 0),
            (True, False): (0, 0, 1), (False, False): (1, 1, 1)}[(left, top)]


def raw_pixels():
    out = bytearray()
    for y in range(H):
        for x in range(W):
            for c in quadrant(x, y, W, H):
                out += struct.pack('<H', 60000 if c else 2000)
    return bytes(out)


def bitmap_pixels(w, h):
    return bytes(v for y in range(h) for x in range(w) for v in (255 * c for c in quadrant(x, y, w, h)))


class Ifd:
    def __init__(self):
        self.entries = []  # (tag, type, values or bytes)

    def add(self, tag, typ, values):
        self.entries.append((tag, typ, values))


SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1}
FMT = {1: 'B', 3: 'H', 4: 'I'}


def encode_values(typ, values):
    if typ in (2, 7):
        return values
    if typ == 5:
        return b''.join(struct.pack('<II', n, d) for n, d in values)
    return b''.join(struct.pack('<' + FMT[typ], v) for v in values)


def entry_bytes(typ, values):
    if isinstance(values, tuple):
        return 4
    return SIZES[typ] * len(values)


def layout(ifds, blobs):
    """The TIFF header, then every IFD, then the values longer than four bytes, then the blobs.
    A value may be ('offset', blob name) or ('ifd', index)."""
    ifd_pos = []
    pos = 8
    for ifd in ifds:
        ifd_pos.append(pos)
        pos += 2 + 12 * len(ifd.entries) + 4
    extra_base = pos
    for ifd in ifds:
        for tag, typ, values in ifd.entries:
            size = entry_bytes(typ, values)
            if size > 4:
                pos += size + (size & 1)
    blob_pos = {}
    for name, data in blobs.items():
        blob_pos[name] = pos
        pos += len(data) + (len(data) & 1)
    out = bytearray(b'II*\x00' + struct.pack('<I', ifd_pos[0]))
    extra = bytearray()
    for ifd in ifds:
        out += struct.pack('<H', len(ifd.entries))
        for tag, typ, values in sorted(ifd.entries, key=lambda e: e[0]):
            if isinstance(values, tuple):
                kind, name = values
                values = [blob_pos[name] if kind == 'offset' else ifd_pos[name]]
            data = encode_values(typ, values)
            count = len(values)
            if len(data) <= 4:
                out += struct.pack('<HHI', tag, typ, count) + data.ljust(4, b'\x00')
            else:
                out += struct.pack('<HHII', tag, typ, count, extra_base + len(extra))
                extra += data + (b'\x00' if len(data) & 1 else b'')
        out += struct.pack('<I', 0)
    assert len(out) == extra_base
    out += extra
    for name, data in blobs.items():
        assert len(out) == blob_pos[name]
        out += data + (b'\x00' if len(data) & 1 else b'')
    return bytes(out)


def main():
    path, orientation, preview = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    blobs = {}
    ifd0 = Ifd()
    raw = Ifd()
    ifd0.add(50706, 1, [1, 4, 0, 0])  # DNGVersion
    ifd0.add(50708, 2, b'Quillo Test\x00')  # UniqueCameraModel
    ifd0.add(271, 2, b'Quillo\x00')  # Make
    ifd0.add(272, 2, b'Test\x00')  # Model
    ifd0.add(274, 3, [orientation])
    ifd0.add(50721, 5, [(1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1), (1, 1)])  # ColorMatrix1
    ifd0.add(50778, 3, [21])  # CalibrationIlluminant1 D65
    ifd0.add(330, 4, ('ifd', 1))  # SubIFDs
    if preview == 'none':
        ifd0.add(254, 4, [1])
        ifd0.add(256, 4, [8])
        ifd0.add(257, 4, [8])
        ifd0.add(258, 3, [8, 8, 8])
        ifd0.add(259, 3, [1])
        ifd0.add(262, 3, [2])
        ifd0.add(277, 3, [3])
        # no strips: nothing LibRaw can take as a preview
    elif preview.startswith('bitmap:'):
        w, h = (int(v) for v in preview[7:].split('x'))
        blobs['preview'] = bitmap_pixels(w, h)
        ifd0.add(254, 4, [1])
        ifd0.add(256, 4, [w])
        ifd0.add(257, 4, [h])
        ifd0.add(258, 3, [8, 8, 8])
        ifd0.add(259, 3, [1])
        ifd0.add(262, 3, [2])
        ifd0.add(273, 4, ('offset', 'preview'))
        ifd0.add(277, 3, [3])
        ifd0.add(278, 4, [h])
        ifd0.add(279, 4, [len(blobs['preview'])])
    else:
        jpeg = open(preview[5:], 'rb').read()
        blobs['preview'] = jpeg
        # the JPEG's size from its SOF marker
        i = 2
        while True:
            marker, length = jpeg[i + 1], struct.unpack('>H', jpeg[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                h, w = struct.unpack('>HH', jpeg[i + 5:i + 9])
                break
            i += 2 + length
        ifd0.add(254, 4, [1])
        ifd0.add(256, 4, [w])
        ifd0.add(257, 4, [h])
        ifd0.add(258, 3, [8, 8, 8])
        ifd0.add(259, 3, [7])
        ifd0.add(262, 3, [6])
        ifd0.add(273, 4, ('offset', 'preview'))
        ifd0.add(277, 3, [3])
        ifd0.add(278, 4, [h])
        ifd0.add(279, 4, [len(jpeg)])
    blobs['raw'] = raw_pixels()
    raw.add(254, 4, [0])
    raw.add(256, 4, [W])
    raw.add(257, 4, [H])
    raw.add(258, 3, [16, 16, 16])
    raw.add(259, 3, [1])
    raw.add(262, 3, [34892])  # LinearRaw
    raw.add(273, 4, ('offset', 'raw'))
    raw.add(277, 3, [3])
    raw.add(278, 4, [H])
    raw.add(279, 4, [len(blobs['raw'])])
    raw.add(284, 3, [1])
    raw.add(50717, 3, [65535])  # WhiteLevel
    open(path, 'wb').write(layout([ifd0, raw], blobs))


main()
