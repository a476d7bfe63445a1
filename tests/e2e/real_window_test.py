#!/usr/bin/env python3
"""The real program in a real window, driven by real X input events.

    real_window_test.py <mindloft>

Under Xvfb: starts mindloft in a window, resizes it to another aspect ratio (16:9), and with
xdotool clicks and key presses goes from the splash through the main screen (Play), the level
select (the back key to the main screen and Play again) to level 1, then finds its sixteen
objects by clicking where each shows in the window (design point mapped to the window with the
game's exact-fit mapping). The success popup in a picture of the window (the Xvfb frame buffer)
must match the headless shot of the same state within the stated tolerance.

Exits 77 (a skip for CTest) when Xvfb is not installed.
"""

from __future__ import annotations

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import shots_match  # the shot comparison beside this file; its PNG reader

SEED = 3
DESIGN = (1024, 768)
START = (1024, 768)     # the window as it opens…
RESIZED = (1280, 720)   # …and after the resize: another aspect ratio
# The window picture matches the headless shot when at most this share of its pixels differ by
# more than PIXEL_SLACK in some channel. What may differ: the clock (the window run takes longer
# in real time) and the praise particles, which fly on their own clock.
PIXEL_SLACK = 48
MAX_DIFFERING = 0.04
# Design points of the menu buttons: Play on the main screen, level 1 on the level select.
PLAY = (519, 251)
LEVEL_1 = (347, 516)


def fail(message: str) -> None:
    print(f"real window test: {message}", file=sys.stderr)
    sys.exit(1)


# --- pictures -------------------------------------------------------------------------------

def read_png(path: Path) -> tuple[int, int, list[bytearray]]:
    """RGB rows of an 8-bit RGB or RGBA PNG."""
    try:
        width, height, rgba = shots_match.read_png(path)
    except ValueError as e:
        fail(str(e))
    stride = width * 4
    rows = []
    for y in range(height):
        line = rgba[y * stride:(y + 1) * stride]
        rows.append(bytearray(b for i in range(0, stride, 4) for b in line[i:i + 3]))
    return width, height, rows


def read_window(fb: Path, x0: int, y0: int, width: int, height: int) -> list[bytearray]:
    """RGB rows of a window's area in an Xvfb frame buffer file (XWD, 32 bits a pixel)."""
    data = fb.read_bytes()
    fields = struct.unpack(">25I", data[:100])
    header_size, byte_order, bpp, bytes_per_line, ncolors = (
        fields[0], fields[7], fields[11], fields[12], fields[19])
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    if bpp != 32:
        fail(f"the frame buffer has {bpp} bits a pixel; 32 expected")
    base = header_size + ncolors * 12
    order = "<" if byte_order == 0 else ">"

    def shift(mask: int) -> int:
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(y0, y0 + height):
        start = base + y * bytes_per_line + x0 * 4
        pixels = struct.unpack(f"{order}{width}I", data[start:start + width * 4])
        row = bytearray(width * 3)
        for i, p in enumerate(pixels):
            row[3 * i] = (p >> rs) & 255
            row[3 * i + 1] = (p >> gs) & 255
            row[3 * i + 2] = (p >> bs) & 255
        rows.append(row)
    return rows


def differing_share(a: list[bytearray], b: list[bytearray]) -> float:
    differing = total = 0
    for ra, rb in zip(a, b):
        for i in range(0, len(ra), 3):
            total += 1
            if (abs(ra[i] - rb[i]) > PIXEL_SLACK or abs(ra[i + 1] - rb[i + 1]) > PIXEL_SLACK
                    or abs(ra[i + 2] - rb[i + 2]) > PIXEL_SLACK):
                differing += 1
    return differing / max(1, total)


# --- the X server and the window ------------------------------------------------------------

def free_display() -> int:
    for n in range(90, 190):
        if not Path(f"/tmp/.X{n}-lock").exists() and not Path(f"/tmp/.X11-unix/X{n}").exists():
            return n
    fail("no free X display number between :90 and :189")
    return -1


def xdotool(env: dict, *args: str) -> str:
    done = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        fail(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
    return done.stdout.strip()


def window_geometry(env: dict, window: str) -> tuple[int, int, int, int]:
    values = {}
    for line in xdotool(env, "getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def to_window(point: tuple[float, float], size: tuple[int, int]) -> tuple[int, int]:
    """A design point (y up) to window pixels (y down): both axes stretched (exact fit)."""
    return (round(point[0] * size[0] / DESIGN[0]),
            round((DESIGN[1] - point[1]) * size[1] / DESIGN[1]))


def click(env: dict, window: str, point: tuple[float, float], size: tuple[int, int]) -> None:
    x, y = to_window(point, size)
    xdotool(env, "mousemove", "--window", window, str(x), str(y))
    time.sleep(0.05)
    xdotool(env, "click", "1")


class Status:
    """What the game says it shows, read from the one line of its --status file."""

    def __init__(self, path: Path, game: subprocess.Popen) -> None:
        self.path, self.game = path, game

    def now(self) -> dict[str, str]:
        try:
            line = self.path.read_text()
        except FileNotFoundError:
            return {}
        return dict(word.split("=", 1) for word in line.split() if "=" in word)

    def matches(self, want: dict[str, str]) -> bool:
        now = self.now()
        return all(now.get(key) == value for key, value in want.items())

    def wait(self, timeout: float = 20, **want: str) -> None:
        end = time.monotonic() + timeout
        while not self.matches(want):
            if self.game.poll() is not None:
                fail(f"the game ended (exit {self.game.returncode}) while waiting for {want}")
            if time.monotonic() > end:
                fail(f"the game did not come to {want} in {timeout} s; it shows {self.now()}")
            time.sleep(0.02)

    def click_until(self, env: dict, window: str, point: tuple[float, float],
                    size: tuple[int, int], tries: int = 5, **want: str) -> None:
        """Clicks at `point` until the game shows `want`, at most `tries` clicks 1.5 s apart."""
        for _ in range(tries):
            click(env, window, point, size)
            end = time.monotonic() + 1.5
            while time.monotonic() < end:
                if self.matches(want):
                    return
                time.sleep(0.02)
        fail(f"{tries} clicks at {point} did not bring {want}; the game shows {self.now()}")


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = sys.argv[1]
    if shutil.which("Xvfb") is None:
        print("real window test SKIPPED: Xvfb is not installed (scripts/setup-deps installs it)")
        return 77
    if shutil.which("xdotool") is None:
        fail("xdotool is not installed (scripts/setup-deps installs it)")

    tmp = Path(tempfile.mkdtemp(prefix="mindloft-window-"))
    server = game = None
    try:
        # The headless run of the same level and seeds: where the solver clicked, and its shot.
        plan_env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        plan = subprocess.run(
            [program, "--headless", "--level", "1", "--autoplay", "--seed", str(SEED),
             "--voice-seed", str(SEED), "--window", f"{RESIZED[0]}x{RESIZED[1]}",
             "--data-dir", str(tmp / "plan-data"), "--record", str(tmp / "plan.replay"),
             "--shots", str(tmp / "shots")], env=plan_env, capture_output=True, timeout=300)
        if plan.returncode != 0:
            fail(f"the headless run failed: {plan.stderr.decode(errors='replace')}")
        finds = []
        for line in (tmp / "plan.replay").read_text().splitlines():
            words = line.split()
            if len(words) == 5 and words[1] == "down":
                finds.append((float(words[3]), float(words[4])))
        if len(finds) != 16:
            fail(f"the headless solver clicked {len(finds)} times, not once for each of 16")
        shots = sorted((tmp / "shots").glob("*-level_1-L1-popup-success.png"))
        if len(shots) != 1:
            fail("the headless run left no success popup shot")

        display = free_display()
        server = subprocess.Popen(
            ["Xvfb", f":{display}", "-screen", "0", "1600x1000x24", "-fbdir", str(tmp),
             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = Path(f"/tmp/.X11-unix/X{display}")
        for _ in range(100):
            if socket.exists():
                break
            time.sleep(0.1)
        else:
            fail("Xvfb did not start")
        env = dict(os.environ, DISPLAY=f":{display}", SDL_VIDEODRIVER="x11",
                   SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=str(tmp / "xdg"))
        game = subprocess.Popen(
            [program, "--seed", str(SEED), "--voice-seed", str(SEED), "--data-dir",
             str(tmp / "data"), "--window", f"{START[0]}x{START[1]}",
             "--status", str(tmp / "status")],
            env=env, stdout=subprocess.DEVNULL, stderr=open(tmp / "game.err", "wb"))
        status = Status(tmp / "status", game)
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "Mindloft Game")
        window = window.splitlines()[0]
        xdotool(env, "windowsize", window, str(RESIZED[0]), str(RESIZED[1]))
        for _ in range(50):
            if window_geometry(env, window)[2:] == RESIZED:
                break
            time.sleep(0.1)
        else:
            fail(f"the window did not take the size {RESIZED}")
        xdotool(env, "windowfocus", "--sync", window)

        # Every step waits for what the game says it shows (its status file), not for a time.
        status.wait(scene="Main_Screen", taps="1")
        status.click_until(env, window, PLAY, RESIZED, scene="Level_Screen")
        status.wait(scene="Level_Screen", taps="1")
        # The back key leaves the level select for the main screen again.
        xdotool(env, "key", "--window", window, "Escape")
        status.wait(scene="Main_Screen", taps="1")
        status.click_until(env, window, PLAY, RESIZED, scene="Level_Screen")
        status.wait(scene="Level_Screen", taps="1")
        status.click_until(env, window, LEVEL_1, RESIZED, scene="level_1")
        for point in finds:
            status.wait(scene="level_1", taps="1")
            # A find switches touch off for a moment; a click the level did not take yet (its
            # start lock) is made again.
            status.click_until(env, window, point, RESIZED, taps="0")
        status.wait(popup="success")
        time.sleep(0.3)  # the grown popup's frame reaches the screen
        if game.poll() is not None:
            fail(f"the game ended early (exit {game.returncode}): {(tmp / 'game.err').read_text()}")

        x, y, width, height = window_geometry(env, window)
        picture = read_window(tmp / "Xvfb_screen0", x, y, width, height)
        shot_width, shot_height, shot = read_png(shots[0])
        if (shot_width, shot_height) != (width, height):
            fail(f"the headless shot is {shot_width}x{shot_height}, the window {width}x{height}")
        share = differing_share(picture, shot)
        print(f"real window test: {share:.2%} of the window's pixels differ from the headless "
              f"shot by more than {PIXEL_SLACK} (at most {MAX_DIFFERING:.0%} may)")
        if share > MAX_DIFFERING:
            keep = Path(os.environ.get("TMPDIR", "/tmp")) / "mindloft-real-window-failure"
            shutil.rmtree(keep, ignore_errors=True)
            keep.mkdir(parents=True)
            shutil.copy(tmp / "Xvfb_screen0", keep / "window.xwd")
            shutil.copy(shots[0], keep / "headless.png")
            fail(f"the window does not show the success popup of the headless run (kept in {keep})")
        return 0
    finally:
        if game is not None and game.poll() is None:
            game.terminate()
            try:
                game.wait(timeout=10)
            except subprocess.TimeoutExpired:
                game.kill()
        if server is not None:
            server.terminate()
            server.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
