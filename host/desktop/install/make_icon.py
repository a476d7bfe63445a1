#!/usr/bin/env python3
"""Makes the desktop icon from the game's own art: a level picture on a rounded meadow tile.

    make_icon.py <picture.svg> <icon.svg>

The level pictures are widened for the squeezed level layer (their width is 1/0.85 of their
viewBox's); the icon shows the picture in its drawn proportions, centred on the tile.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

SIZE = 256
MARGIN = 36


def main(source: str, target: str) -> int:
    data = open(source, encoding="utf-8").read()
    root = ElementTree.fromstring(data)
    view_box = root.get("viewBox")
    if not view_box:
        print(f"make_icon: {source} has no viewBox", file=sys.stderr)
        return 1
    match = re.search(r"<svg\b[^>]*>(.*)</svg>\s*$", data, re.S)
    if not match:
        print(f"make_icon: {source} is not a single <svg> element", file=sys.stderr)
        return 1
    inner = SIZE - 2 * MARGIN
    tile = (f'<rect x="8" y="8" width="{SIZE - 16}" height="{SIZE - 16}" rx="48" fill="url(#sky)" '
            f'stroke="#3a2c2c" stroke-width="6"/>'
            f'<path d="M8 176 C70 150 150 150 248 172 V200 Q248 248 200 248 H56 Q8 248 8 200 Z" '
            f'fill="#7cc85a"/>')
    icon = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}">'
            f'<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#8fd3ff"/><stop offset="1" stop-color="#d8f2ff"/>'
            f'</linearGradient></defs>{tile}'
            f'<svg x="{MARGIN}" y="{MARGIN}" width="{inner}" height="{inner}" viewBox="{view_box}" '
            f'preserveAspectRatio="xMidYMid meet">{match.group(1)}</svg></svg>\n')
    with open(target, "w", encoding="utf-8") as out:
        out.write(icon)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
