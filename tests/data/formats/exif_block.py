#!/usr/bin/env python3
"""Adds an EXIF Orientation tag to a picture file, the way each format stores EXIF:

    exif_block.py jpeg|png|bare ORIENTATION IN OUT

jpeg: an APP1 "Exif" segment after SOI; png: an eXIf chunk after IHDR; bare: OUT gets only the
little-endian TIFF-structured block (for webpmux -set exif), IN is ignored.
"""
import struct
import sys
import zlib


def exif_block(orientation):
    ifd = struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, orientation, 0) + struct.pack('<I', 0)
    return b'II*\x00' + struct.pack('<I', 8) + ifd


mode, orientation, source, target = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
block = exif_block(orientation)
if mode == 'bare':
    out = block
else:
    data = open(source, 'rb').read()
    if mode == 'jpeg':
        payload = b'Exif\x00\x00' + block
        out = data[:2] + b'\xff\xe1' + struct.pack('>H', len(payload) + 2) + payload + data[2:]
    else:
        chunk = b'eXIf' + block
        out = data[:33] + struct.pack('>I', len(block)) + chunk + struct.pack('>I', zlib.crc32(chunk)) + data[33:]
open(target, 'wb').write(out)
