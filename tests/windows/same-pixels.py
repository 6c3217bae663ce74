#!/usr/bin/env python3
"""Whether two PNG files hold the same picture: the same header, palette
and unfiltered rows (their compressed bytes may differ).
  same-pixels.py A.png B.png   exit 0 when they do, 1 when not, 2 on a
  file that is no PNG this reads."""
import struct
import sys
import zlib


def picture(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG file')
    at, header, palette, packed = 8, None, b'', b''
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = body
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            packed += body
        at += 12 + length
    if header is None:
        raise ValueError(path + ': no header chunk')
    width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', header)
    if interlace:
        raise ValueError(path + ': interlaced')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    pixel_bytes = max(1, channels * depth // 8)
    row_bytes = (width * channels * depth + 7) // 8
    raw = zlib.decompress(packed)
    rows, previous = [], bytearray(row_bytes)
    for y in range(height):
        line = raw[y * (row_bytes + 1):(y + 1) * (row_bytes + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(row_bytes):
            left = row[i - pixel_bytes] if i >= pixel_bytes else 0
            up = previous[i]
            corner = previous[i - pixel_bytes] if i >= pixel_bytes else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + best) & 0xFF
        rows.append(bytes(row))
        previous = row
    return header, palette, b''.join(rows)


try:
    first, second = picture(sys.argv[1]), picture(sys.argv[2])
except (OSError, ValueError, KeyError, zlib.error, struct.error) as problem:
    print('same-pixels:', problem, file=sys.stderr)
    sys.exit(2)
sys.exit(0 if first == second else 1)
