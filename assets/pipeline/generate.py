#!/usr/bin/env python3
"""Builds every game asset from the sources in assets/ into one flat folder.

    generate.py --src <repo>/assets --out <asset dir> [--jobs N] [--force]

Products (assets/README.md describes the rules and the manifests):
  * every <group>/**/<stem>.svg           -> <stem>.png        (rsvg-convert, intrinsic size)
  * "silhouette" lines of <group>/derive.txt -> dark-filled copy of a picture
  * "shapes" lines of <group>/derive.txt  -> physics shape file from the walls drawn in pictures
  * every .plist / .ttf in a group        -> copied unchanged
  * lang/<code>.txt                       -> spoken MP3s (festival or espeak-ng, sox, lame), the
                                            words shown (words.txt) and pictures with words, per
                                            language (English plain, others in <code>/)
  * sounds/synth.txt                      -> synthesised MP3s (sox, lame)
  * fonts/fonts.txt                       -> font files copied from the system's font packages

A product is rebuilt only when it is missing or older than one of its inputs or this script.
Products are written to a temporary name and renamed, so an interrupted run never leaves a
truncated file that looks up to date. Any failing tool stops the build with a message naming
the source; every external tool is called with an argument list, never through a shell.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import wave
import xml.etree.ElementTree as ElementTree
import xml.parsers.expat
import zlib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

SCRIPT = Path(__file__).resolve()
# sox in repeatable mode: its dither and noise generators start from a fixed seed, so two builds
# of the same sources make the same bytes.
SOX = ["sox", "-R"]
STATE_FILE = ".mindloft-assets.json"
COPIED_EXTENSIONS = {".plist", ".ttf"}
SILHOUETTE_COLOUR = "#2a2a3c"
SILHOUETTE_FILTER_ID = "mindloft-silhouette"
# Lines of the English table are the lines every other language must have; its products keep
# the bare names, the others' go to a folder named by the language's code.
REFERENCE_LANGUAGE = "en"
WORDS_FILE = "words.txt"
LANGUAGES_FILE = "languages.txt"
ESPEAK_SPEED = 150
SPEECH_RATE = 22050
SPEECH_BITRATE = 48
# Ten languages of voices have to fit the install budget: the others speak at a lower bitrate.
OTHER_SPEECH_BITRATE = 32
SYNTH_RATE = 44100
SYNTH_BITRATE = 64
# A sound whose loudest sample stays under this is taken for a broken recipe.
MIN_PEAK = 0.05


class AssetError(Exception):
    """A source or a tool failed; the message names the file."""


@dataclass
class Product:
    name: str  # output file name, unique across all groups
    origin: str  # where the recipe comes from (shown in messages)
    inputs: list[Path]
    build: Callable[[Path, Path], None]  # (temporary output path, work dir)
    cost: int = 1  # rough relative run time, so slow jobs start first
    extra: dict = field(default_factory=dict)


# ---------------------------------------------------------------------------------------------
# Running tools


def run(cmd: list[str], origin: str) -> subprocess.CompletedProcess:
    try:
        done = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, check=False)
    except OSError as err:
        raise AssetError(f"{origin}: cannot run {cmd[0]}: {err}") from err
    if done.returncode != 0:
        raise AssetError(f"{origin}: {Path(cmd[0]).name} failed (exit {done.returncode})\n"
                         f"  command: {shlex.join(cmd)}\n{indent(done.stderr)}")
    return done


def indent(raw: bytes) -> str:
    text = raw.decode("utf-8", "replace").strip()
    return "\n".join("  | " + line for line in text.splitlines()[-20:]) if text else "  | (no output)"


def require_file(path: Path, origin: str, tool: str) -> None:
    if not path.is_file() or path.stat().st_size == 0:
        raise AssetError(f"{origin}: {tool} reported success but wrote no output")


def peak_of(wav: Path, origin: str) -> float:
    done = run([*SOX, str(wav), "-n", "stat"], origin)
    match = re.search(rb"Maximum amplitude:\s*([-0-9.eE+]+)", done.stderr)
    if not match:
        raise AssetError(f"{origin}: could not read the level of {wav.name}\n{indent(done.stderr)}")
    return float(match.group(1))


def check_loud(wav: Path, origin: str) -> None:
    peak = peak_of(wav, origin)
    if peak < MIN_PEAK:
        raise AssetError(f"{origin}: the sound is silent (peak {peak:.4f})")


def encode_mp3(wav: Path, out: Path, bitrate: int, origin: str) -> None:
    run(["lame", "--quiet", "--noreplaygain", "-q", "2", "-m", "m", "-b", str(bitrate),
         str(wav), str(out)], origin)
    require_file(out, origin, "lame")


# ---------------------------------------------------------------------------------------------
# Pictures

PX_LENGTH = re.compile(r"^\s*([0-9]+(?:\.[0-9]+)?)\s*(px)?\s*$")


def svg_size(svg: Path, origin: str) -> tuple[float, float, list[float]]:
    """Returns width, height and viewBox of the root element; both sizes must be given in px."""
    try:
        with svg.open("rb") as stream:
            root = next(ElementTree.iterparse(stream, events=("start",)))[1]
    except (ElementTree.ParseError, StopIteration) as err:
        raise AssetError(f"{origin}: not well-formed XML: {err}") from err
    if root.tag not in ("svg", "{http://www.w3.org/2000/svg}svg"):
        raise AssetError(f"{origin}: root element is <{root.tag}>, expected <svg>")
    sizes = []
    for attr in ("width", "height"):
        match = PX_LENGTH.match(root.get(attr, ""))
        if not match:
            raise AssetError(f"{origin}: root <svg> needs {attr} in px (found {root.get(attr)!r})")
        sizes.append(float(match.group(1)))
    view_box = root.get("viewBox")
    if view_box:
        try:
            numbers = [float(n) for n in re.split(r"[\s,]+", view_box.strip())]
        except ValueError:
            numbers = []
        if len(numbers) != 4:
            raise AssetError(f"{origin}: bad viewBox {view_box!r}")
    else:
        numbers = [0.0, 0.0, sizes[0], sizes[1]]
    return sizes[0], sizes[1], numbers


def render_svg(svg: Path, out: Path, origin: str, size: tuple[int, int] | None = None) -> None:
    """Renders at the SVG's own size, or stretched to `size` (width, height) when given."""
    svg_size(svg, origin)
    scale = ["--width", str(size[0]), "--height", str(size[1])] if size else []
    run(["rsvg-convert", "--format", "png", *scale, "--output", str(out), str(svg)], origin)
    require_file(out, origin, "rsvg-convert")


def root_element_span(data: bytes, origin: str) -> tuple[int, int, bytes]:
    """Byte offsets of the root's start tag end and end tag start, and the root's tag name."""
    parser = xml.parsers.expat.ParserCreate()
    state = {"depth": 0, "start": -1, "end": -1, "name": ""}

    def on_start(name, _attrs):
        if state["depth"] == 0:
            state["start"], state["name"] = parser.CurrentByteIndex, name
        state["depth"] += 1

    def on_end(_name):
        state["depth"] -= 1
        if state["depth"] == 0:
            state["end"] = parser.CurrentByteIndex

    parser.StartElementHandler = on_start
    parser.EndElementHandler = on_end
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as err:
        raise AssetError(f"{origin}: not well-formed XML: {err}") from err
    start = state["start"]
    quote = None
    tag_end = -1
    for i in range(start, len(data)):
        c = data[i:i + 1]
        if quote:
            if c == quote:
                quote = None
        elif c in (b'"', b"'"):
            quote = c
        elif c == b">":
            tag_end = i + 1
            break
    return tag_end, state["end"], state["name"].encode()


def silhouette_svg(svg: Path, origin: str) -> bytes:
    """The source with all its content in one group whose filter keeps only the alpha, dark-filled."""
    _, _, (vx, vy, vw, vh) = svg_size(svg, origin)
    data = svg.read_bytes()
    tag_end, end_tag, name = root_element_span(data, origin)
    # Region in user space: the whole viewBox with a margin, so thin or edge shapes are not clipped
    # by the default bounding-box region.
    margin_x, margin_y = vw * 0.25, vh * 0.25
    defs = (f'<defs><filter id="{SILHOUETTE_FILTER_ID}" filterUnits="userSpaceOnUse" '
            f'x="{vx - margin_x:g}" y="{vy - margin_y:g}" width="{vw + 2 * margin_x:g}" '
            f'height="{vh + 2 * margin_y:g}" color-interpolation-filters="sRGB">'
            f'<feFlood flood-color="{SILHOUETTE_COLOUR}" flood-opacity="1" result="fill"/>'
            f'<feComposite in="fill" in2="SourceAlpha" operator="in"/>'
            f'</filter></defs><g filter="url(#{SILHOUETTE_FILTER_ID})">').encode()
    if data[tag_end - 2:tag_end] == b"/>":  # an empty picture stays empty
        return data[:tag_end - 2] + b">" + defs + b"</g></" + name + b">" + data[tag_end:]
    return data[:tag_end] + defs + data[tag_end:end_tag] + b"</g>" + data[end_tag:]


def svg_products(src: Path) -> list[Product]:
    products = []
    for svg in sorted(src.rglob("*.svg")):
        if is_hidden(svg, src):
            continue
        origin = rel(svg, src)
        if worded_texts(svg.read_text(encoding="utf-8")):
            continue  # drawn once per language (worded_picture_products)

        def build(out: Path, _work: Path, svg=svg, origin=origin):
            render_svg(svg, out, origin)

        width, height = svg_size(svg, origin)[:2]
        products.append(Product(svg.stem + ".png", origin, [svg], build,
                                cost=1 + int(width * height) // 200000))
    return products


def fitted_size(svg: Path, origin: str, within: tuple[int, int] | None) -> tuple[int, int] | None:
    """The picture's size scaled down, proportions kept, to fit `within`; None when it fits."""
    if within is None:
        return None
    width, height = svg_size(svg, origin)[:2]
    scale = min(within[0] / width, within[1] / height)
    if scale >= 1:
        return None
    return max(1, round(width * scale)), max(1, round(height * scale))


def derive_products(src: Path) -> list[Product]:
    products = []
    for manifest in sorted(src.rglob("derive.txt")):
        if is_hidden(manifest, src):
            continue
        for number, words in manifest_lines(manifest, src):
            origin = f"{rel(manifest, src)}:{number}"
            if words[0] == "shapes":
                products.append(shapes_product(manifest, words, origin, src))
                continue
            if words[0] != "silhouette":
                raise AssetError(f"{origin}: unknown derivation {words[0]!r} (known: silhouette, "
                                 "shapes)")
            if len(words) not in (3, 5) or (len(words) == 5 and words[3] != "within"):
                raise AssetError(f"{origin}: expected 'silhouette <source.svg> <target.png> "
                                 "[within <W>x<H>]'")
            source, target = manifest.parent / words[1], words[2]
            if (source.suffix != ".svg" or not source.is_file()
                    or src not in source.resolve().parents):
                raise AssetError(f"{origin}: source {words[1]!r} is not an SVG in {manifest.parent}")
            if Path(target).name != target or not target.endswith(".png"):
                raise AssetError(f"{origin}: target {target!r} must be a bare .png file name")

            within = None
            if len(words) == 5:
                match = re.fullmatch(r"([1-9][0-9]*)x([1-9][0-9]*)", words[4])
                if not match:
                    raise AssetError(f"{origin}: 'within' needs <W>x<H> in px, got {words[4]!r}")
                within = (int(match.group(1)), int(match.group(2)))

            def build(out: Path, work: Path, source=source, origin=origin, within=within):
                # Pictures carry no external references, so the wrapped copy renders alike anywhere.
                wrapped = work / source.name
                wrapped.write_bytes(silhouette_svg(source, origin))
                render_svg(wrapped, out, origin, fitted_size(source, origin, within))

            # The manifest is an input too: its line holds the size the silhouette is fitted to.
            products.append(Product(target, origin, [source, manifest], build, cost=2))
    return products


# ---------------------------------------------------------------------------------------------
# Physics shapes drawn in pictures

SVG_NS = "{http://www.w3.org/2000/svg}"
# Fixture settings an element (or a group around it) may give, with the values used otherwise.
FIXTURE_DEFAULTS = {"density": 1.0, "friction": 0.2, "restitution": 0.0, "sensor": False,
                    "category": 1, "mask": 0xFFFF, "group": 0}


def fixture_settings(element, inherited: dict, origin: str) -> dict:
    settings = dict(inherited)
    for key, default in FIXTURE_DEFAULTS.items():
        text = element.get(f"data-{key}")
        if text is None:
            continue
        try:
            if isinstance(default, bool):
                if text not in ("true", "false"):
                    raise ValueError(text)
                settings[key] = text == "true"
            elif isinstance(default, int):
                settings[key] = int(text, 0)
            else:
                settings[key] = float(text)
        except ValueError as err:
            raise AssetError(f"{origin}: data-{key}={text!r} is not a {type(default).__name__}") from err
    return settings


def convex_outline(points: list[tuple[float, float]], what: str, origin: str) -> None:
    if not 3 <= len(points) <= 8:
        raise AssetError(f"{origin}: {what} has {len(points)} corners (a physics polygon has 3 to 8)")
    turns = set()
    for i, (ax, ay) in enumerate(points):
        bx, by = points[(i + 1) % len(points)]
        cx, cy = points[(i + 2) % len(points)]
        cross = (bx - ax) * (cy - by) - (by - ay) * (cx - bx)
        if abs(cross) > 1e-9:
            turns.add(cross > 0)
    if len(turns) != 1:
        raise AssetError(f"{origin}: {what} is not convex (split it into convex pieces)")


def picture_fixtures(svg: Path, origin: str) -> list[tuple[dict, str, object]]:
    """(settings, "POLYGON" | "CIRCLE", geometry) of every element marked data-shape, in points
    relative to the picture's centre with y up."""
    width, height, (vx, vy, vw, vh) = svg_size(svg, origin)
    if (vx, vy, vw, vh) != (0.0, 0.0, width, height):
        raise AssetError(f"{origin}: a picture with physics shapes must have viewBox 0 0 width height")
    try:
        root = ElementTree.parse(svg).getroot()
    except ElementTree.ParseError as err:
        raise AssetError(f"{origin}: not well-formed XML: {err}") from err

    def place(x: float, y: float) -> str:
        return f"{{{x - width / 2:g}, {height / 2 - y:g}}}"

    found = []

    def walk(element, inherited: dict, transformed: bool):
        settings = fixture_settings(element, inherited, origin)
        transformed = transformed or element.get("transform") is not None
        if element.get("data-shape") is not None:
            tag = element.tag.removeprefix(SVG_NS)
            what = f"<{tag} data-shape={element.get('data-shape')!r}>"
            if transformed:
                raise AssetError(f"{origin}: {what} lies under a transform; give plain coordinates")
            try:
                if tag == "rect":
                    x, y = float(element.get("x", 0)), float(element.get("y", 0))
                    w, h = float(element.get("width")), float(element.get("height"))
                    corners = [(x, y + h), (x + w, y + h), (x + w, y), (x, y)]
                    found.append((settings, "POLYGON", [place(*c) for c in corners]))
                elif tag == "polygon":
                    numbers = [float(n) for n in re.split(r"[\s,]+", element.get("points").strip())]
                    corners = list(zip(numbers[0::2], numbers[1::2]))
                    convex_outline(corners, what, origin)
                    # Listed anticlockwise in y-up points, as Box2D keeps them.
                    area = sum(ax * by - bx * ay for (ax, ay), (bx, by)
                               in zip(corners, corners[1:] + corners[:1]))
                    if area > 0:
                        corners.reverse()
                    found.append((settings, "POLYGON", [place(*c) for c in corners]))
                elif tag == "circle":
                    cx, cy, r = (float(element.get(k, 0)) for k in ("cx", "cy", "r"))
                    found.append((settings, "CIRCLE", (r, place(cx, cy))))
                else:
                    raise AssetError(f"{origin}: {what}: only rect, polygon and circle can be shapes")
            except (TypeError, ValueError) as err:
                raise AssetError(f"{origin}: {what} has unreadable coordinates") from err
        for child in element:
            walk(child, settings, transformed)

    walk(root, dict(FIXTURE_DEFAULTS), False)
    if not found:
        raise AssetError(f"{origin}: no element marked data-shape")
    return found


def shapes_plist(ratio: float, bodies: list[tuple[str, list]]) -> str:
    def number(v) -> str:
        return f"<integer>{v}</integer>" if isinstance(v, int) and not isinstance(v, bool) \
            else f"<real>{v:g}</real>"

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
           '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', "<dict>", "<key>bodies</key>", "<dict>"]
    for name, fixtures in bodies:
        out += [f"<key>{name}</key>", "<dict>", "<key>anchorpoint</key>",
                "<string>{0.5, 0.5}</string>", "<key>fixtures</key>", "<array>"]
        for settings, kind, geometry in fixtures:
            out += ["<dict>",
                    f"<key>density</key>{number(settings['density'])}",
                    f"<key>friction</key>{number(settings['friction'])}",
                    f"<key>restitution</key>{number(settings['restitution'])}",
                    f"<key>filter_categoryBits</key>{number(settings['category'])}",
                    f"<key>filter_maskBits</key>{number(settings['mask'])}",
                    f"<key>filter_groupIndex</key>{number(settings['group'])}",
                    f"<key>isSensor</key><{'true' if settings['sensor'] else 'false'}/>",
                    f"<key>fixture_type</key><string>{kind}</string>"]
            if kind == "POLYGON":
                out += ["<key>polygons</key>", "<array>", "<array>"]
                out += [f"<string>{corner}</string>" for corner in geometry]
                out += ["</array>", "</array>"]
            else:
                radius, centre = geometry
                out += ["<key>circle</key>", "<dict>", f"<key>radius</key><real>{radius:g}</real>",
                        f"<key>position</key><string>{centre}</string>", "</dict>"]
            out.append("</dict>")
        out += ["</array>", "</dict>"]
    out += ["</dict>", "<key>metadata</key>", "<dict>", "<key>format</key><integer>1</integer>",
            f"<key>ptm_ratio</key><real>{ratio:g}</real>", "</dict>", "</dict>", "</plist>", ""]
    return "\n".join(out)


def shapes_product(manifest: Path, words: list[str], origin: str, src: Path) -> Product:
    usage = "expected 'shapes <target.plist> <points per metre> <body>=<picture.svg> …'"
    if len(words) < 4:
        raise AssetError(f"{origin}: {usage}")
    target = words[1]
    if Path(target).name != target or not target.endswith(".plist"):
        raise AssetError(f"{origin}: target {target!r} must be a bare .plist file name")
    try:
        ratio = float(words[2])
    except ValueError:
        ratio = 0.0
    if not ratio > 0:
        raise AssetError(f"{origin}: the ratio {words[2]!r} must be a positive number")
    bodies = []
    for word in words[3:]:
        name, _, picture = word.partition("=")
        source = manifest.parent / picture
        if (not name or source.suffix != ".svg" or not source.is_file()
                or src not in source.resolve().parents):
            raise AssetError(f"{origin}: {word!r} is not <body>=<an SVG in {manifest.parent}>")
        bodies.append((name, source))

    def build(out: Path, _work: Path):
        read = [(name, picture_fixtures(source, rel(source, src))) for name, source in bodies]
        out.write_text(shapes_plist(ratio, read), encoding="utf-8")

    # The manifest is an input too: its line names the bodies and the ratio.
    return Product(target, origin, [manifest] + [source for _, source in bodies], build)


# ---------------------------------------------------------------------------------------------
# Copied files and fonts


def copy_products(src: Path) -> list[Product]:
    products = []
    for path in sorted(src.rglob("*")):
        if path.suffix in COPIED_EXTENSIONS and path.is_file() and not is_hidden(path, src):
            products.append(copy_product(path.name, rel(path, src), path))
    return products


def copy_product(name: str, origin: str, path: Path) -> Product:
    def build(out: Path, _work: Path):
        # copyfile, not copy2: the product must be newer than its source.
        try:
            shutil.copyfile(path, out)
        except OSError as err:
            raise AssetError(f"{origin}: cannot copy {path}: {err}") from err

    return Product(name, origin, [path], build)


def font_products(src: Path) -> list[Product]:
    manifest = src / "fonts" / "fonts.txt"
    if not manifest.is_file():
        return []
    products = []
    for number, fields in pipe_lines(manifest, src, 2):
        origin = f"{rel(manifest, src)}:{number}"
        name, system_path = fields
        path = Path(system_path)
        if not path.is_absolute() or not path.is_file():
            raise AssetError(f"{origin}: font {system_path!r} not found (is its Debian package "
                             "installed? see scripts/setup-deps)")
        products.append(copy_product(name, origin, path))
    return products


# ---------------------------------------------------------------------------------------------
# Speech


@dataclass
class SpeechStyle:
    rate: float = 1.0  # speaking speed, > 1 is faster
    pitch: float = 0.0  # shift in cents
    longest: float = 0.0  # seconds a line of this style may last (0: no limit)


@dataclass
class Voice:
    engine: str  # "festival" or "espeak-ng"
    name: str  # festival voice (without "voice_") or espeak-ng voice
    encoding: str = "utf-8"  # what festival's text front end of that voice reads
    speed: int = ESPEAK_SPEED  # espeak-ng words per minute at rate 1
    origin: str = ""


@dataclass
class Said:
    file: str
    style: str
    text: str
    origin: str


@dataclass
class LanguageTable:
    code: str
    name: str
    path: Path
    voice: Voice | None = None
    styles: dict[str, SpeechStyle] = field(default_factory=dict)
    said: dict[str, Said] = field(default_factory=dict)
    shown: dict[str, tuple[str, str]] = field(default_factory=dict)  # key -> (text, origin)

    def folder(self) -> str:
        """Where this language's products go: English at the top, the others in <code>/."""
        return "" if self.code == REFERENCE_LANGUAGE else self.code + "/"


LANGUAGE_CODE = re.compile(r"^[a-z]{2,3}$")
SHOWN_KEY = re.compile(r"^[a-z][a-z0-9_.]*$")
PLACEHOLDER = re.compile(r"\{\{([^{}]*)\}\}")


def parse_style(words: list[str], origin: str) -> tuple[str, SpeechStyle]:
    if len(words) < 2:
        raise AssetError(f"{origin}: 'style' needs a name")
    style = SpeechStyle()
    for word in words[2:]:
        key, _, value = word.partition("=")
        try:
            if key == "rate":
                style.rate = float(value)
            elif key == "pitch":
                style.pitch = float(value)
            elif key == "max":
                style.longest = float(value)
            else:
                raise ValueError
        except ValueError:
            raise AssetError(f"{origin}: bad style setting {word!r} (rate=<x>, pitch=<cents>, "
                             "max=<seconds>)")
        if not style.rate > 0:
            raise AssetError(f"{origin}: the rate must be above 0")
    return words[1], style


def parse_voice(words: list[str], origin: str) -> Voice:
    if len(words) < 3 or words[1] not in ("festival", "espeak-ng"):
        raise AssetError(f"{origin}: expected 'voice festival <voice> [encoding=<codec>]' or "
                         "'voice espeak-ng <voice> [speed=<words per minute>]'")
    voice = Voice(words[1], words[2], origin=origin)
    for word in words[3:]:
        key, _, value = word.partition("=")
        if key == "encoding" and voice.engine == "festival":
            try:
                "".encode(value)
            except LookupError:
                raise AssetError(f"{origin}: unknown encoding {value!r}")
            voice.encoding = value
        elif key == "speed" and voice.engine == "espeak-ng" and value.isdigit() and int(value) > 0:
            voice.speed = int(value)
        else:
            raise AssetError(f"{origin}: bad voice setting {word!r}")
    return voice


def parse_table(path: Path, src: Path) -> LanguageTable:
    where = rel(path, src)
    table = LanguageTable(path.stem, "", path)
    for number, line in raw_lines(path):
        origin = f"{where}:{number}"
        keyword, _, rest = line.partition(" ")
        if keyword == "language":
            fields = [f.strip() for f in rest.split("|")]
            if len(fields) != 2 or not all(fields):
                raise AssetError(f"{origin}: expected 'language <code> | <its own name>'")
            if fields[0] != path.stem or not LANGUAGE_CODE.match(fields[0]):
                raise AssetError(f"{origin}: the code must be the file's name ({path.stem!r}), "
                                 "two or three small letters")
            table.name = fields[1]
        elif keyword == "voice":
            if table.voice:
                raise AssetError(f"{origin}: a second 'voice' line (one voice per language)")
            table.voice = parse_voice(line.split(), origin)
        elif keyword == "style":
            name, style = parse_style(line.split(), origin)
            table.styles[name] = style
        elif keyword == "say":
            fields = [f.strip() for f in rest.split("|")]
            if len(fields) != 3 or not all(fields):
                raise AssetError(f"{origin}: expected 'say <file.mp3> | <style> | <text>'")
            name, style, text = fields
            if not name.endswith(".mp3") or "/" in name:
                raise AssetError(f"{origin}: {name!r} must be a plain .mp3 name")
            if style not in table.styles:
                raise AssetError(f"{origin}: unknown style {style!r} (give 'style' lines first)")
            if name in table.said:
                raise AssetError(f"{origin}: {name!r} is said twice (first at {table.said[name].origin})")
            table.said[name] = Said(name, style, text, origin)
        elif keyword == "show":
            key, bar, text = rest.partition("|")
            key, text = key.strip(), text.strip()
            if not bar or not text or not SHOWN_KEY.match(key):
                raise AssetError(f"{origin}: expected 'show <key> | <text>' (key: small letters, "
                                 "digits, '_' and '.')")
            if key in table.shown:
                raise AssetError(f"{origin}: {key!r} is shown twice")
            table.shown[key] = (text, origin)
        else:
            raise AssetError(f"{origin}: unknown line {keyword!r} (language, voice, style, say, show)")
    if not table.name:
        raise AssetError(f"{where}: no 'language <code> | <name>' line")
    if not table.voice:
        raise AssetError(f"{where}: no 'voice' line")
    if table.voice.engine == "festival":
        for said in table.said.values():
            try:
                said.text.encode(table.voice.encoding)
            except UnicodeEncodeError as err:
                raise AssetError(f"{said.origin}: the {table.voice.name} voice reads "
                                 f"{table.voice.encoding}, which cannot hold "
                                 f"{said.text[err.start:err.end]!r}") from err
    return table


def language_tables(src: Path) -> list[LanguageTable]:
    """Every table of lang/, English first; each must hold exactly English's lines."""
    folder = src / "lang"
    paths = sorted(p for p in folder.glob("*.txt") if not is_hidden(p, src)) if folder.is_dir() else []
    if not paths:
        return []
    tables = [parse_table(path, src) for path in paths]
    tables.sort(key=lambda t: (t.code != REFERENCE_LANGUAGE, t.code))
    reference = tables[0]
    if reference.code != REFERENCE_LANGUAGE:
        raise AssetError(f"{rel(folder, src)}: no {REFERENCE_LANGUAGE}.txt, the table the others follow")
    for table in tables[1:]:
        where = rel(table.path, src)
        problems = []
        for name, said in reference.said.items():
            mine = table.said.get(name)
            if mine is None:
                problems.append(f"says no {name!r} ({said.origin}: {said.text!r})")
            elif mine.style != said.style:
                problems.append(f"{mine.origin}: {name!r} in style {mine.style!r}, English in {said.style!r}")
        problems += [f"{s.origin}: {n!r} is not an English line" for n, s in table.said.items()
                     if n not in reference.said]
        for key, (text, origin) in reference.shown.items():
            if key not in table.shown:
                problems.append(f"shows no {key!r} ({origin}: {text!r})")
        problems += [f"{origin}: {k!r} is not an English word" for k, (_, origin) in table.shown.items()
                     if k not in reference.shown]
        if problems:
            raise AssetError(f"{where}: does not match {rel(reference.path, src)}:\n  "
                             + "\n  ".join(problems))
    return tables


def festival_voices() -> set[str]:
    try:
        done = subprocess.run(["festival", "--pipe"], input=b"(print (voice.list))\n",
                              capture_output=True, check=False, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return set()
    return set(re.findall(r"[A-Za-z0-9_]+", done.stdout.decode("utf-8", "replace")))


def speak(text: str, voice: Voice, code: str, style: SpeechStyle, raw: Path, work: Path,
          installed: Callable[[], set[str]], origin: str) -> list[str]:
    """Writes the raw voice of `text` to `raw` (a WAV file); returns the sox effects that still
    have to set its speed."""
    engine, name, speed = voice.engine, voice.name, voice.speed
    if engine == "festival" and name not in installed():
        with WARNED_LOCK:
            if name not in WARNED:
                WARNED.add(name)
                print(f"warning: festival voice {name} missing; speaking {code} with espeak-ng",
                      file=sys.stderr)
        engine, name = "espeak-ng", "en-us+f3" if code == REFERENCE_LANGUAGE else code + "+f3"
    if engine == "festival":
        text_file = work / "text.txt"
        text_file.write_bytes((text + "\n").encode(voice.encoding))  # checked by parse_table
        tempo = []
        if name.endswith("_hts"):
            speed_eval = ("(set! hts_engine_params (append hts_engine_params "
                          f"'((\"-r\" {style.rate:g}))))")
        elif name.endswith("_clunits"):
            # Joined recorded units keep their own length: sox sets the speed afterwards.
            speed_eval = "(Parameter.set 'Duration_Stretch 1)"
            tempo = ["tempo", "-s", f"{style.rate:g}"] if style.rate != 1 else []
        else:
            speed_eval = f"(Parameter.set 'Duration_Stretch {1 / style.rate:.4f})"
        done = run(["text2wave", "-eval", f"(voice_{name})", "-eval", speed_eval,
                    str(text_file), "-o", str(raw)], origin)
        # festival reports Scheme errors on its output but still exits with 0.
        if b"SIOD ERROR" in done.stdout + done.stderr:
            raise AssetError(f"{origin}: festival failed\n{indent(done.stdout + done.stderr)}")
        # A letter the voice's rules do not know is skipped with only this warning.
        if b"no rule matches" in done.stdout + done.stderr:
            raise AssetError(f"{origin}: the {name} voice cannot read a letter of {text!r}\n"
                             f"{indent(done.stdout + done.stderr)}")
        require_file(raw, origin, "speech synthesis")
        return tempo
    else:
        text_file = work / "text.txt"
        text_file.write_text(text + "\n", encoding="utf-8")
        run(["espeak-ng", "-v", name, "-s", str(round(speed * style.rate)),
             "-f", str(text_file), "-w", str(raw)], origin)
    require_file(raw, origin, "speech synthesis")
    return []


WARNED: set[str] = set()
WARNED_LOCK = threading.Lock()


def speech_product(table: LanguageTable, said: Said, inputs: list[Path],
                   installed: Callable[[], set[str]]) -> Product:
    style = table.styles[said.style]

    def build(out: Path, work: Path):
        raw = work / "raw.wav"
        effects = speak(said.text, table.voice, table.code, style, raw, work, installed, said.origin)
        wav = work / "speech.wav"
        effects += ["pitch", f"{style.pitch:g}"] if style.pitch else []
        run([*SOX, str(raw), "-r", str(SPEECH_RATE), "-c", "1", "-b", "16", str(wav),
             *effects, "highpass", "70",
             # the voice leaves long quiet ends; trimmed, praise fits its 2-second slot
             "silence", "1", "0.01", "0.3%", "reverse", "silence", "1", "0.01", "0.3%", "reverse",
             "norm", "-1", "pad", "0.05", "0.1"], said.origin)
        check_loud(wav, said.origin)
        if style.longest:
            with wave.open(str(wav), "rb") as spoken:
                seconds = spoken.getnframes() / spoken.getframerate()
            if seconds > style.longest:
                raise AssetError(f"{said.origin}: {said.text!r} lasts {seconds:.2f} s, longer than "
                                 f"the {style.longest:g} s its style {said.style!r} may take")
        bitrate = SPEECH_BITRATE if table.code == REFERENCE_LANGUAGE else OTHER_SPEECH_BITRATE
        encode_mp3(wav, out, bitrate, said.origin)

    return Product(table.folder() + said.file, said.origin, inputs, build, cost=3)


def words_product(table: LanguageTable, inputs: list[Path], src: Path) -> Product:
    """The words the game draws at run time: one 'key|text' line each, sorted by key."""
    def build(out: Path, _work: Path):
        lines = [f"{key}|{text}\n" for key, (text, _) in sorted(table.shown.items())]
        out.write_text("".join(lines), encoding="utf-8")

    return Product(table.folder() + WORDS_FILE, rel(table.path, src), inputs, build)


def language_list_product(tables: list[LanguageTable], src: Path) -> Product:
    def build(out: Path, _work: Path):
        out.write_text("".join(f"{t.code}|{t.name}\n" for t in tables), encoding="utf-8")

    return Product(LANGUAGES_FILE, rel(src / "lang", src), [t.path for t in tables], build)


def language_products(src: Path) -> list[Product]:
    tables = language_tables(src)
    if not tables:
        return []
    voices: dict[str, set[str]] = {}
    voices_lock = threading.Lock()

    def installed() -> set[str]:  # asked once, by the first spoken product that runs
        with voices_lock:
            if "all" not in voices:
                voices["all"] = festival_voices()
            return voices["all"]

    products = [language_list_product(tables, src)]
    for table in tables:
        inputs = [table.path] if table is tables[0] else [table.path, tables[0].path]
        products += [speech_product(table, said, inputs, installed) for said in table.said.values()]
        products.append(words_product(table, inputs, src))
    products += worded_picture_products(src, tables)
    return products


# ---------------------------------------------------------------------------------------------
# Pictures with words: an SVG whose <text> holds "{{key}}" is drawn once per language


def worded_texts(data: str, placeholders: bool = True) -> list[re.Match]:
    """The <text> elements holding "{{key}}" words (or, once filled in, a data-fit-width)."""
    found = re.finditer(r"<text\b([^>]*)>(.*?)</text>", data, re.S)
    if placeholders:
        return [m for m in found if PLACEHOLDER.search(m.group(2))]
    return [m for m in found if FIT_WIDTH.search(m.group(1))]


def fill_words(data: str, table: LanguageTable, origin: str) -> str:
    def word(match: re.Match) -> str:
        key = match.group(1).strip()
        if key not in table.shown:
            raise AssetError(f"{origin}: no word {key!r} in {table.path.name}")
        return xml_escape(table.shown[key][0])

    return PLACEHOLDER.sub(word, data)


def xml_escape(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


FIT_WIDTH = re.compile(r'\sdata-fit-width="([0-9]+(?:\.[0-9]+)?)"')


def worded_picture_products(src: Path, tables: list[LanguageTable]) -> list[Product]:
    products = []
    for svg in sorted(src.rglob("*.svg")):
        if is_hidden(svg, src):
            continue
        origin = rel(svg, src)
        data = svg.read_text(encoding="utf-8")
        texts = worded_texts(data)
        if not texts:
            continue
        for text in texts:
            if not FIT_WIDTH.search(text.group(1)):
                raise AssetError(f"{origin}: a <text> with words needs data-fit-width=\"<px>\", "
                                 "the widest its words may be drawn")
        width, height = svg_size(svg, origin)[:2]
        for table in tables:
            def build(out: Path, work: Path, svg=svg, data=data, table=table, origin=origin):
                fit_words(fill_words(data, table, origin), out, work, table, origin)

            products.append(Product(table.folder() + svg.stem + ".png", origin,
                                    [svg, table.path], build,
                                    cost=1 + int(width * height) // 200000))
    return products


# A word wider than its plate is drawn smaller, down to this share of its font size; a word that
# would need less stops the build (its table needs a shorter word).
MIN_WORD_SCALE = 0.6
FONT_SIZE = re.compile(r'(\sfont-size=")([0-9]+(?:\.[0-9]+)?)(")')


def fit_words(filled: str, picture: Path, work: Path, table: LanguageTable, origin: str) -> str:
    """Measures each worded <text> as drawn (the picture against one drawn without that text) and
    shrinks the font of one too wide; returns the SVG to render and leaves its rendering in
    `picture`."""
    render_svg_text(filled, picture, work / "words.svg", origin)
    for index in range(len(worded_texts(filled, placeholders=False))):
        match = worded_texts(filled, placeholders=False)[index]
        fit = float(FIT_WIDTH.search(match.group(1)).group(1))
        words = re.sub(r"<[^>]*>", "", match.group(2)).strip()
        size = FONT_SIZE.search(match.group(1))
        original = float(size.group(2)) if size else 0.0
        # The outline and letter spacing do not shrink with the font, so a few rounds may be needed.
        for _ in range(6):
            drawn = text_width(filled, match, picture, work, origin)
            if drawn <= fit:
                break
            if not size:
                raise AssetError(f"{origin}: the words {words!r} need a font-size attribute to be "
                                 "fitted")
            smaller = math.floor(float(size.group(2)) * min(fit / drawn, 0.99) * 10) / 10
            if smaller < original * MIN_WORD_SCALE:
                raise AssetError(f"{origin}: in {table.path.name} the words {words!r} are too wide "
                                 f"for the {fit:g} px they may take even at font size "
                                 f"{original * MIN_WORD_SCALE:g}; the table needs shorter words")
            attrs = match.group(1)[:size.start(2)] + f"{smaller:g}" + match.group(1)[size.end(2):]
            filled = filled[:match.start(1)] + attrs + filled[match.end(1):]
            render_svg_text(filled, picture, work / "words.svg", origin)
            match = worded_texts(filled, placeholders=False)[index]
            size = FONT_SIZE.search(match.group(1))
        else:
            raise AssetError(f"{origin}: in {table.path.name} the words {words!r} do not fit in "
                             f"{fit:g} px")
    return filled


def render_svg_text(data: str, out: Path, source: Path, origin: str) -> None:
    source.write_text(data, encoding="utf-8")
    render_svg(source, out, origin)


def text_width(filled: str, match: re.Match, picture: Path, work: Path, origin: str) -> int:
    hidden = filled[:match.start(1)] + ' visibility="hidden"' + filled[match.start(1):]
    without = work / "without.png"
    render_svg_text(hidden, without, work / "without.svg", origin)
    left, right = changed_columns(read_png(picture, origin), read_png(without, origin))
    return right - left


def read_png(path: Path, origin: str) -> tuple[int, int, list[bytes]]:
    """Width, height and the unfiltered rows of an 8-bit RGBA PNG (what rsvg-convert writes)."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssetError(f"{origin}: {path.name} is not a PNG")
    pos, idat, header = 8, [], None
    while pos + 8 <= len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None or header[8] != 8 or header[9] != 6 or header[12] != 0:
        raise AssetError(f"{origin}: {path.name} is not an 8-bit RGBA PNG without interlace")
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    raw = zlib.decompress(b"".join(idat))
    stride, rows, previous = width * 4, [], bytes(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def changed_columns(one: tuple[int, int, list[bytes]], two: tuple[int, int, list[bytes]]) -> tuple[int, int]:
    """First changed pixel column and one past the last, over all rows (0, 0 when none)."""
    left, right = one[0], 0
    for a, b in zip(one[2], two[2]):
        if a == b:
            continue
        first = next(i for i in range(len(a)) if a[i] != b[i]) // 4
        last = next(i for i in range(len(a) - 1, -1, -1) if a[i] != b[i]) // 4
        left, right = min(left, first), max(right, last + 1)
    return (left, right) if right > left else (0, 0)


# ---------------------------------------------------------------------------------------------
# Synthesised sounds

NOTE = re.compile(r"^([A-Ga-g])([#b]?)(-?\d)$")
SEMITONES = {"c": -9, "d": -7, "e": -5, "f": -4, "g": -2, "a": 0, "b": 2}


def note_frequency(note: str, origin: str) -> float:
    match = NOTE.match(note)
    if not match:
        raise AssetError(f"{origin}: bad note {note!r} (e.g. C5, F#4, Bb3, r for a rest)")
    letter, accidental, octave = match.groups()
    semitone = SEMITONES[letter.lower()] + {"#": 1, "b": -1, "": 0}[accidental]
    return 440.0 * 2.0 ** ((semitone + 12 * (int(octave) - 4)) / 12.0)


def instrument_chain(instrument: str, seconds: float, freq: float, origin: str) -> list[str]:
    """sox effects that play one note; every note ends within its own length."""
    d = f"{seconds:.6f}"
    if instrument == "pluck":  # plucked string, fast natural decay
        return ["synth", d, "pluck", f"{freq:.3f}", "fade", "q", "0.004", d, f"{seconds * 0.5:.6f}"]
    if instrument == "bell":  # music-box bell: sine with an octave partial, long decay
        return ["synth", d, "sine", f"{freq:.3f}", "synth", d, "sine", "mix", f"{freq * 2:.3f}",
                "fade", "l", "0.003", d, f"{seconds * 0.95:.6f}"]
    if instrument == "pad":  # soft triangle pad, slow swell in and out
        return ["synth", d, "triangle", f"{freq:.3f}", "lowpass", "1400",
                "fade", "h", f"{min(0.45, seconds * 0.3):.6f}", d, f"{min(0.7, seconds * 0.4):.6f}"]
    if instrument == "soft":  # round sine for bass lines
        return ["synth", d, "sine", f"{freq:.3f}",
                "fade", "h", "0.02", d, f"{min(0.3, seconds * 0.5):.6f}"]
    if instrument == "square":  # bright chiptune lead, filtered so it stays gentle
        return ["synth", d, "square", f"{freq:.3f}", "lowpass", "3000",
                "fade", "q", "0.004", d, f"{seconds * 0.6:.6f}"]
    raise AssetError(f"{origin}: unknown instrument {instrument!r} "
                     "(pluck, bell, pad, soft, square)")


@dataclass
class Layer:
    origin: str
    gain_db: float
    effects: list[str]  # sox effects after "sox -n <out>", chains separated by ":"


@dataclass
class SynthSound:
    name: str
    origin: str
    bpm: float = 120.0
    bitrate: int = SYNTH_BITRATE
    post: list[str] = field(default_factory=list)
    layers: list[Layer] = field(default_factory=list)


def parse_synth(manifest: Path, src: Path) -> list[SynthSound]:
    sounds: list[SynthSound] = []
    current: SynthSound | None = None
    for number, line in raw_lines(manifest):
        origin = f"{rel(manifest, src)}:{number}"
        keyword, _, rest = line.partition(" ")
        rest = rest.strip()
        if keyword == "sound":
            if not rest.endswith(".mp3"):
                raise AssetError(f"{origin}: expected 'sound <file.mp3>'")
            current = SynthSound(rest, origin)
            sounds.append(current)
            continue
        if current is None:
            raise AssetError(f"{origin}: {keyword!r} before the first 'sound' line")
        try:
            if keyword == "bpm":
                current.bpm = float(rest)
            elif keyword == "bitrate":
                current.bitrate = int(rest)
            elif keyword == "post":
                current.post += shlex.split(rest)
            elif keyword in ("notes", "sox"):
                head, sep, body = rest.partition(":")
                if not sep:
                    raise ValueError
                current.layers.append(parse_layer(keyword, head.split(), body, current, origin))
            else:
                raise AssetError(f"{origin}: unknown keyword {keyword!r}")
        except ValueError:
            raise AssetError(f"{origin}: cannot read {line!r} (see assets/README.md)")
    for sound in sounds:
        if not sound.layers:
            raise AssetError(f"{sound.origin}: sound {sound.name!r} has no layers")
    return sounds


def parse_layer(keyword: str, head: list[str], body: str, sound: SynthSound, origin: str) -> Layer:
    if keyword == "sox":
        if len(head) != 1:
            raise ValueError
        return Layer(origin, float(head[0]), shlex.split(body))
    if len(head) != 2:
        raise ValueError
    instrument, gain = head[0], float(head[1])
    beat = 60.0 / sound.bpm
    effects: list[str] = []
    for token in body.split():
        pitch, _, beats = token.partition("/")
        seconds = float(beats or "1") * beat
        if seconds <= 0:
            raise ValueError
        if effects:
            effects.append(":")
        if pitch == "r":
            effects += ["synth", f"{seconds:.6f}", "sine", "100", "vol", "0"]
        else:
            effects += instrument_chain(instrument, seconds, note_frequency(pitch, origin), origin)
    if not effects:
        raise ValueError
    return Layer(origin, gain, effects)


def synth_products(src: Path) -> list[Product]:
    manifest = src / "sounds" / "synth.txt"
    if not manifest.is_file():
        return []
    products = []
    for sound in parse_synth(manifest, src):
        def build(out: Path, work: Path, sound=sound):
            mix_args: list[str] = []
            for index, layer in enumerate(sound.layers):
                wav = work / f"layer{index}.wav"
                run([*SOX, "-n", "-r", str(SYNTH_RATE), "-c", "1", "-b", "16", str(wav),
                     *layer.effects], layer.origin)
                require_file(wav, layer.origin, "sox")
                mix_args += ["-v", f"{10 ** (layer.gain_db / 20):.6f}", str(wav)]
            wav = work / "mix.wav"
            combine = ["-m"] if len(sound.layers) > 1 else []
            run([*SOX, *combine, *mix_args, "-b", "16", str(wav), *sound.post], sound.origin)
            check_loud(wav, sound.origin)
            encode_mp3(wav, out, sound.bitrate, sound.origin)

        cost = sum(layer.effects.count(":") + 1 for layer in sound.layers)
        products.append(Product(sound.name, sound.origin, [manifest], build, cost=1 + cost // 4))
    return products


# ---------------------------------------------------------------------------------------------
# Manifests


def raw_lines(manifest: Path):
    """(line number, text) of every line that is neither blank nor a comment (first mark '#')."""
    for number, line in enumerate(manifest.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if line and not line.startswith("#"):
            yield number, line


def manifest_lines(manifest: Path, src: Path):
    for number, line in raw_lines(manifest):
        try:
            yield number, shlex.split(line)
        except ValueError as err:
            raise AssetError(f"{rel(manifest, src)}:{number}: {err}") from err


def pipe_lines(manifest: Path, src: Path, count: int):
    for number, line in raw_lines(manifest):
        fields = [f.strip() for f in line.split("|")]
        if len(fields) != count or not all(fields):
            raise AssetError(f"{rel(manifest, src)}:{number}: expected {count} fields separated by '|'")
        yield number, fields


def rel(path: Path, src: Path) -> str:
    try:
        return str(Path("assets") / path.relative_to(src))
    except ValueError:
        return str(path)


def is_hidden(path: Path, src: Path) -> bool:
    return any(part.startswith(".") for part in path.relative_to(src).parts)


# ---------------------------------------------------------------------------------------------
# Driver


def collect(src: Path) -> list[Product]:
    products = (svg_products(src) + derive_products(src) + copy_products(src) + font_products(src)
                + language_products(src) + synth_products(src))
    seen: dict[str, Product] = {}
    for product in products:
        if product.name in seen:
            raise AssetError(f"duplicate output name {product.name!r}: from {seen[product.name].origin} "
                             f"and from {product.origin} (names must be unique across all groups)")
        seen[product.name] = product
    return products


def up_to_date(product: Product, out_dir: Path) -> bool:
    try:
        built = (out_dir / product.name).stat().st_mtime_ns
    except FileNotFoundError:
        return False
    newest = max(p.stat().st_mtime_ns for p in [*product.inputs, SCRIPT])
    return built > newest


def build_one(product: Product, out_dir: Path) -> None:
    final = out_dir / product.name
    final.parent.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="mindloft-asset-") as work:
        temporary = final.parent / f".tmp-{os.getpid()}-{final.name}"
        try:
            product.build(temporary, Path(work))
            os.replace(temporary, final)
        finally:
            temporary.unlink(missing_ok=True)


def remove_stale(out_dir: Path, current: set[str]) -> int:
    """Deletes products of an earlier run that no source makes any more (only files we made)."""
    state = out_dir / STATE_FILE
    try:
        previous = set(json.loads(state.read_text(encoding="utf-8")))
    except (OSError, ValueError, TypeError):
        previous = set()
    removed = 0
    for name in sorted(previous - current):
        stale = out_dir / name
        parts = Path(name).parts
        # Only our own shapes of name: a bare name or one language folder and a bare name.
        if len(parts) <= 2 and ".." not in parts and stale.is_file():
            stale.unlink()
            removed += 1
            if len(parts) == 2 and not any(stale.parent.iterdir()):
                stale.parent.rmdir()
    return removed


def save_state(out_dir: Path, names: set[str]) -> None:
    state = out_dir / STATE_FILE
    temporary = out_dir / f".tmp-{os.getpid()}-state"
    temporary.write_text(json.dumps(sorted(names), indent=0), encoding="utf-8")
    os.replace(temporary, state)


def check_tools(products: list[Product]) -> None:
    needed = {"rsvg-convert"} if any(p.name.endswith(".png") for p in products) else set()
    if any(p.name.endswith(".mp3") for p in products):
        needed |= {"sox", "lame"}
    missing = sorted(tool for tool in needed if shutil.which(tool) is None)
    if any(p.name.endswith(".mp3") for p in products) and not (
            shutil.which("text2wave") or shutil.which("espeak-ng")):
        missing.append("text2wave (festival) or espeak-ng")
    if missing:
        raise AssetError(f"missing tools: {', '.join(missing)} (run scripts/setup-deps)")


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Generates the game's assets.")
    parser.add_argument("--src", required=True, type=Path, help="the repository's assets/ folder")
    parser.add_argument("--out", required=True, type=Path, help="flat output folder")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)),
                        help="tools run at the same time (default: available cores)")
    parser.add_argument("--force", action="store_true", help="rebuild every product")
    args = parser.parse_args(argv)
    src, out_dir = args.src.resolve(), args.out.resolve()
    started = time.monotonic()
    try:
        if not src.is_dir():
            raise AssetError(f"{src}: source folder not found")
        if out_dir == src or src in out_dir.parents:
            raise AssetError(f"{out_dir}: the output folder must lie outside the sources")
        products = collect(src)
        check_tools(products)
        out_dir.mkdir(parents=True, exist_ok=True)
        removed = remove_stale(out_dir, {p.name for p in products})
        todo = [p for p in products if args.force or not up_to_date(p, out_dir)]
    except AssetError as err:
        print(f"error: {err}", file=sys.stderr)
        return 1

    failures: list[str] = []
    todo.sort(key=lambda p: -p.cost)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(build_one, p, out_dir): p for p in todo}
        for future in concurrent.futures.as_completed(futures):
            try:
                future.result()
            except AssetError as err:
                failures.append(str(err))
            except OSError as err:
                failures.append(f"{futures[future].origin}: {err}")
    save_state(out_dir, {p.name for p in products})
    seconds = time.monotonic() - started
    if failures:
        for failure in sorted(failures):
            print(f"error: {failure}", file=sys.stderr)
        print(f"assets: {len(failures)} of {len(todo)} products failed", file=sys.stderr)
        return 1
    print(f"assets: {len(todo)} built, {len(products) - len(todo)} up to date, {removed} removed "
          f"({seconds:.1f} s) -> {out_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
