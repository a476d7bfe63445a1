#!/usr/bin/env python3
"""Compares the shots two machines took of the same replay: shots_match.py DIR_A DIR_B.

Pictures are never compared bit for bit across machines: blended edges round differently on
another processor or C library, by a few steps per channel. Two shots match when at most
MAX_OFF_PIXELS of their pixels differ by more than CHANNEL_SLACK in some channel. The same rule
must still tell the states of one tour apart: every two shots taken one after the other on the
first machine that differ by more than rounding somewhere must NOT match, and at least one such
pair must be there, or the check would pass anything.
Exit code 0 when every shot matches its twin and every state is told apart, 1 otherwise.
"""
import struct
import sys
import zlib
from pathlib import Path

CHANNEL_SLACK = 6      # 2.3 % of 255, rounded up
MAX_OFF_PIXELS = 80    # about 0.01 % of a 1024 × 768 shot


def read_png(path: Path) -> tuple[int, int, bytes]:
    """Width, height and RGBA bytes of an 8-bit RGB or RGBA PNG (not interlaced)."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body[:13])
        elif kind == b"IDAT":
            idat.append(body)
    if header is None:
        raise ValueError(f"{path} has no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA pictures without interlacing are read")
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    out, prev, at = bytearray(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 1:
            for x in range(bpp, stride):
                line[x] = (line[x] + line[x - bpp]) & 255
        elif kind == 2:
            for x in range(stride):
                line[x] = (line[x] + prev[x]) & 255
        elif kind == 3:
            for x in range(stride):
                left = line[x - bpp] if x >= bpp else 0
                line[x] = (line[x] + ((left + prev[x]) >> 1)) & 255
        elif kind == 4:
            for x in range(stride):
                a = line[x - bpp] if x >= bpp else 0
                b, c = prev[x], prev[x - bpp] if x >= bpp else 0
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            raise ValueError(f"{path}: unknown row filter {kind}")
        out += line
        prev = line
    if bpp == 3:
        rgba = bytearray(width * height * 4)
        for k in range(3):
            rgba[k::4] = out[k::3]
        rgba[3::4] = b"\xff" * (width * height)
        out = rgba
    return width, height, bytes(out)


class Pictures:
    """Shots decoded once each."""

    def __init__(self) -> None:
        self.cache: dict[Path, tuple[int, int, bytes]] = {}

    def get(self, path: Path) -> tuple[int, int, bytes]:
        if path not in self.cache:
            self.cache[path] = read_png(path)
        return self.cache[path]

    def off_pixels(self, a: Path, b: Path) -> tuple[int, int]:
        """Pixels differing by more than the slack, and the largest channel difference."""
        wa, ha, pa = self.get(a)
        wb, hb, pb = self.get(b)
        if (wa, ha) != (wb, hb):
            return wa * ha, 255
        off = largest = 0
        for i in range(0, len(pa), 4):
            if pa[i:i + 4] == pb[i:i + 4]:
                continue
            d = max(abs(pa[i + k] - pb[i + k]) for k in range(4))
            largest = max(largest, d)
            if d > CHANNEL_SLACK:
                off += 1
        return off, largest


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    first, second = Path(sys.argv[1]), Path(sys.argv[2])
    names = sorted(p.name for p in first.glob("*.png"))
    others = sorted(p.name for p in second.glob("*.png"))
    if not names or names != others:
        print(f"shots: {first} and {second} do not hold the same shots:\n  {names}\n  {others}")
        return 1
    pictures, failed, largest = Pictures(), False, 0
    for name in names:
        if (first / name).read_bytes() == (second / name).read_bytes():
            continue
        off, worst = pictures.off_pixels(first / name, second / name)
        largest = max(largest, worst)
        if off > MAX_OFF_PIXELS:
            print(f"shots: {name} differs between the machines in {off} pixels "
                  f"(largest channel difference {worst})")
            failed = True
    apart = 0
    for before, after in zip(names, names[1:]):
        if (first / before).read_bytes() == (first / after).read_bytes():
            continue
        off, worst = pictures.off_pixels(first / before, first / after)
        if worst <= CHANNEL_SLACK:
            # No pixel moved by more than rounding: the same picture, nothing to tell apart.
            continue
        if off <= MAX_OFF_PIXELS:
            print(f"shots: the tolerance cannot tell {before} from {after} ({off} pixels off)")
            failed = True
        apart += 1
    if apart == 0 and len(names) > 1:
        print(f"shots: no two shots in a row in {first.name} show different states, so the "
              f"tolerance is not put to the test")
        failed = True
    print(f"shots: {len(names)} in {first.name} match their twins within {CHANNEL_SLACK} a channel "
          f"(largest difference seen {largest}); {apart} changes of state told apart"
          if not failed else f"shots: {first.name} and {second.name} do not match")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
