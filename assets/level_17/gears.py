#!/usr/bin/env python3
"""Writes the level 17 gear pictures and buttons from the game's own gear sizes.

The tooth counts and the module (pitch radius per tooth) are read from game/levels/level_17.h
(kGearTeeth, kModule), the one source of the gears' geometry: the game meshes the gears and
tests their overlap with the same numbers. Run by hand after changing them
(`python3 assets/level_17/gears.py`); the SVGs it writes are the sources the asset generator
renders, and the level tests check the rendered sizes against the pitch radii.
"""

import math
import re
from pathlib import Path

HERE = Path(__file__).resolve().parent
HEADER = HERE.parent.parent / "game" / "levels" / "level_17.h"


def game_numbers():
    text = HEADER.read_text()
    teeth = re.search(r"kGearTeeth\{0, (\d+), (\d+), (\d+)\}", text)
    module = re.search(r"kModule = ([\d.]+);", text)
    if not teeth or not module:
        raise SystemExit(f"kGearTeeth or kModule not found in {HEADER}")
    return [int(t) for t in teeth.groups()], float(module.group(1))
INK = "#3b2b4f"
STROKE = 2.5
ADDENDUM = 5.5   # tooth tip above the pitch circle
DEDENDUM = 10.5  # tooth root below it: 5 units of room for the mate's tip
SQUEEZE = 0.85   # the level layer's x squeeze; still pictures are drawn wider to look round

MARGIN = 2.25    # outline and margin beyond the tooth tips

# kind: face, dark face, holes (count, radius, distance), hub
LOOKS = {
    1: ("#ef476f", "#c23556", (0, 0, 0), 10),
    2: ("#ffd23f", "#e0ad12", (5, 8, 32), 12),
    3: ("#3a86ff", "#2463c9", (6, 12, 50), 14),
}


def gears():
    """kind: teeth, pitch radius, picture side, then the looks."""
    teeth, module = game_numbers()
    table = {}
    for kind, n in enumerate(teeth, start=1):
        pitch = n * module / 2
        side = math.ceil(2 * (pitch + ADDENDUM + MARGIN))
        table[kind] = (n, pitch, side) + LOOKS[kind]
    return table


GEARS = gears()


def outline(cx, cy, teeth, pitch, s=1.0):
    """Closed path of the toothed rim, drawn at scale s; tooth 0 points along +x."""
    tip, root = (pitch + ADDENDUM) * s, (pitch - DEDENDUM) * s
    step = 2 * math.pi / teeth
    half_root, half_tip = 0.30 * step, 0.17 * step

    def at(radius, angle):
        return f"{cx + radius * math.cos(angle):.2f} {cy + radius * math.sin(angle):.2f}"

    parts = []
    for i in range(teeth):
        c = i * step
        if i == 0:
            parts.append("M" + at(root, c - half_root))
        parts.append("L" + at(tip, c - half_tip))
        parts.append(f"A{tip:.2f} {tip:.2f} 0 0 1 " + at(tip, c + half_tip))
        parts.append("L" + at(root, c + half_root))
        # The root arc ends where the next tooth starts.
        parts.append(f"A{root:.2f} {root:.2f} 0 0 1 " + at(root, c + step - half_root))
    return " ".join(parts) + " Z"


def gear_body(cx, cy, kind, scale=1.0):
    teeth, pitch, _, face, dark, (holes, hole_r, hole_d), hub = GEARS[kind]
    s = scale
    rim = (pitch - DEDENDUM - 5) * s
    body = [
        f'<path d="{outline(cx, cy, teeth, pitch, s)}" '
        f'fill="{face}" stroke="{INK}" stroke-width="{STROKE * max(s, 0.6):.2f}" '
        f'stroke-linejoin="round"/>',
        f'<circle cx="{cx}" cy="{cy}" r="{rim:.2f}" fill="none" stroke="{dark}" '
        f'stroke-width="{3 * s:.2f}"/>',
    ]
    for k in range(holes):
        a = 2 * math.pi * (k + 0.5) / holes
        body.append(
            f'<circle cx="{cx + hole_d * s * math.cos(a):.2f}" cy="{cy + hole_d * s * math.sin(a):.2f}" '
            f'r="{hole_r * s:.2f}" fill="#fff6de" stroke="{INK}" stroke-width="{2 * s:.2f}"/>')
    if holes == 0:
        # The small gear has no room for holes: a stripe shows it turning.
        body.append(
            f'<path d="M{cx + (hub + 2) * s:.2f} {cy} H{cx + rim - 2 * s:.2f}" stroke="{dark}" '
            f'stroke-width="{5 * s:.2f}" stroke-linecap="round"/>')
    body.append(f'<circle cx="{cx}" cy="{cy}" r="{hub * s:.2f}" fill="#ffffff" stroke="{INK}" '
                f'stroke-width="{2 * s:.2f}"/>')
    body.append(f'<circle cx="{cx}" cy="{cy}" r="{hub * 0.4 * s:.2f}" fill="#8a8aa0" '
                f'stroke="{INK}" stroke-width="{1.5 * s:.2f}"/>')
    return body


def write(name, width, height, body, view=None, comment=""):
    view = view or f"0 0 {width} {height}"
    extra = ' preserveAspectRatio="none"' if view != f"0 0 {width} {height}" else ""
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="{view}"{extra}>\n')
    if comment:
        text += f"  <!-- {comment} -->\n"
    text += "".join(f"  {line}\n" for line in body) + "</svg>\n"
    (HERE / name).write_text(text)


def main():
    for kind, (teeth, pitch, side, *_rest) in GEARS.items():
        c = side / 2
        write(f"Phase_17_move_{kind}.svg", side, side, gear_body(c, c, kind),
              comment=f"gear kind {kind}: {teeth} teeth, pitch radius {pitch}, tips at "
                      f"{pitch + ADDENDUM:.1f}; written by gears.py, tooth 0 points right")

    # Buttons: a wooden tile with that kind's gear, small, middle or big, so the button tells
    # which gear it makes. Drawn 76 x 76 and stretched to 89 wide for the layer's squeeze.
    icon = {1: 0.36, 2: 0.32, 3: 0.29}
    for kind in GEARS:
        body = [
            '<rect x="3" y="3" width="70" height="70" rx="14" fill="#d99a55" '
            f'stroke="{INK}" stroke-width="3"/>',
            '<rect x="8" y="8" width="60" height="60" rx="10" fill="#fff6de" '
            f'stroke="{INK}" stroke-width="2"/>',
        ]
        body += gear_body(38, 38, kind, icon[kind])
        write(f"Phase_17_panel_{kind}.svg", round(76 / SQUEEZE), 76, body, view="0 0 76 76",
              comment=f"button that makes gear kind {kind}; written by gears.py")


if __name__ == "__main__":
    main()
