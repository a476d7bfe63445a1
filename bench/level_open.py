#!/usr/bin/env python3
"""The longest frame while a level opens, for every level, in a real window.

For each level: a fresh data folder with every level unlocked, the game in a 1024 x 768 window
on its own virtual X display (Xvfb, software renderer), Play clicked, the level select paged to
the level's card and the card clicked with xdotool. The game's --frame-log gives every frame's
work; the figure is the longest frame from the click to 1.5 s after the level's scene came in
(its 0.5 s fade and the spoken instruction that starts 1 s in), split into the card delay (click
to the scene change), the fade and the rest.

Usage: bench/level_open.py [PROGRAM] [--levels 1,5,14] [--goal MS] [--keep DIR]
PROGRAM defaults to build/release/host/desktop/mindloft. Exits 1 when a level's longest frame
is over the goal (20 ms), 77 when Xvfb or xdotool is missing.
"""
import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LEVELS = 20
PER_PAGE = 4
# Design points (y up, 1024 x 768): Play, the level select's next-page arrow, and the four card
# places of a page (two columns 203 either side of 550, two rows 130 above and below 386).
PLAY = (519, 251)
NEXT_PAGE = (957, 58)
CARDS = [(347, 516), (753, 516), (347, 256), (753, 256)]
AFTER_SCENE_MS = 1500.0


def fail(message):
    print(f"level_open: {message}", file=sys.stderr)
    sys.exit(2)


def free_display():
    while True:
        n = random.randint(150, 899)
        if not Path(f"/tmp/.X11-unix/X{n}").exists() and not Path(f"/tmp/.X{n}-lock").exists():
            return n


def xdotool(env, *args):
    done = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        fail(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
    return done.stdout.strip()


def click(env, window, point):
    # The window is the design size, so a design point maps one to one (y turned over).
    x, y = round(point[0]), round(768 - point[1])
    xdotool(env, "mousemove", "--window", window, str(x), str(y))
    time.sleep(0.05)
    xdotool(env, "click", "1")


def status(path):
    try:
        line = path.read_text()
    except FileNotFoundError:
        return {}
    return dict(word.split("=", 1) for word in line.split() if "=" in word)


def wait_for(path, game, timeout=20, **want):
    end = time.monotonic() + timeout
    while True:
        now = status(path)
        if all(now.get(k) == v for k, v in want.items()):
            return now
        if game.poll() is not None:
            fail(f"the game ended (exit {game.returncode}) waiting for {want}")
        if time.monotonic() > end:
            fail(f"the game did not come to {want} in {timeout} s; it shows {now}")
        time.sleep(0.02)


def unlock_all(program, data, env):
    # The game makes its store (and its first-launch defaults); then every level is opened.
    subprocess.run([program, "--headless", "--frames", "5", "--data-dir", str(data)], env=env,
                   capture_output=True, timeout=60, check=True)
    db = sqlite3.connect(data / "settings.db")
    with db:
        for n in range(1, LEVELS + 1):
            db.execute("INSERT OR REPLACE INTO settings (key, type, value) VALUES (?, 'int', 1)",
                       (f"Level_{n}_open",))
    db.close()


def read_log(path):
    frames, touches, scenes = [], [], []
    for line in path.read_text().splitlines():
        w = line.split()
        if not w or w[0] == "#":
            continue
        if w[0] == "frame" and len(w) == 7:
            frames.append((float(w[1]), float(w[2]), float(w[3]), int(w[6])))
        elif w[0] == "touch":
            touches.append(float(w[1]))
        elif w[0] == "scene":
            scenes.append(float(w[1]))
    return frames, touches, scenes


def measure(program, level, display_env, tmp, keep):
    work = tmp / f"level-{level}"
    data = work / "data"
    data.mkdir(parents=True)
    env = dict(display_env)
    unlock_all(program, data, dict(env, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
    log, stat = work / "frames.log", work / "status"
    game = subprocess.Popen([program, "--data-dir", str(data), "--status", str(stat),
                             "--frame-log", str(log), "--seed", "1", "--voice-seed", "1"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "Mindloft Game")
        wait_for(stat, game, scene="Main_Screen", taps="1")
        for _ in range(5):
            click(env, window, PLAY)
            end = time.monotonic() + 1.5
            while time.monotonic() < end and status(stat).get("scene") != "Level_Screen":
                time.sleep(0.02)
            if status(stat).get("scene") == "Level_Screen":
                break
        wait_for(stat, game, scene="Level_Screen", taps="1")
        for _ in range((level - 1) // PER_PAGE):
            # A turned page takes no tap while it slides: that says the click was heard.
            for _ in range(5):
                wait_for(stat, game, scene="Level_Screen", taps="1")
                click(env, window, NEXT_PAGE)
                end = time.monotonic() + 1.0
                while time.monotonic() < end and status(stat).get("taps") != "0":
                    time.sleep(0.01)
                if status(stat).get("taps") == "0":
                    break
            else:
                fail(f"level {level}: the next-page arrow does not turn the page")
        wait_for(stat, game, scene="Level_Screen", taps="1")
        time.sleep(0.5)  # past any frame the slide's end costs
        click(env, window, CARDS[(level - 1) % PER_PAGE])
        wait_for(stat, game, level=str(level))
        time.sleep(AFTER_SCENE_MS / 1000 + 1.0)
        game.terminate()  # SDL turns it into a quit: the game ends as if its window was closed
        game.wait(timeout=30)
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
    frames, touches, scenes = read_log(log)
    if not touches or not scenes:
        fail(f"level {level}: the frame log has no tap or no scene change")
    tap = touches[-1]
    entered = next((s for s in scenes if s >= tap), None)
    if entered is None:
        fail(f"level {level}: no scene change after the card's tap")
    end = entered + AFTER_SCENE_MS
    parts = {"delay": 0.0, "swap": 0.0, "fade": 0.0, "after": 0.0}
    worst = (0.0, 0.0)
    for start, work_ms, _, fading in frames:
        if start < tap - 1 or start > end:
            continue
        if start + work_ms < entered:
            part = "delay"
        elif start <= entered:
            part = "swap"
        elif fading:
            part = "fade"
        else:
            part = "after"
        parts[part] = max(parts[part], work_ms)
        if work_ms > worst[0]:
            worst = (work_ms, start - tap)
    if keep:
        shutil.copy(log, Path(keep) / f"level-{level}.log")
    return worst, parts, entered - tap


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program", nargs="?",
                    default=str(ROOT / "build" / "release" / "host" / "desktop" / "mindloft"))
    ap.add_argument("--levels", default=",".join(str(n) for n in range(1, LEVELS + 1)))
    ap.add_argument("--goal", type=float, default=20.0)
    ap.add_argument("--keep", help="copy each level's frame log into this folder")
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"level_open SKIPPED: {tool} is not installed (scripts/setup-deps installs it)")
            return 77
    if not os.access(args.program, os.X_OK):
        fail(f"no program at {args.program} (build the release preset first)")
    if args.keep:
        Path(args.keep).mkdir(parents=True, exist_ok=True)
    levels = [int(n) for n in args.levels.split(",") if n]

    tmp = Path(tempfile.mkdtemp(prefix="mindloft-level-open-"))
    display = free_display()
    server = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1024x768x24", "-nolisten",
                               "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=f":{display}", SDL_RENDER_DRIVER="software",
               SDL_AUDIODRIVER="dummy")
    env.pop("SDL_VIDEODRIVER", None)
    try:
        for _ in range(100):
            if Path(f"/tmp/.X11-unix/X{display}").exists():
                break
            time.sleep(0.05)
        else:
            fail("Xvfb did not start")
        print(f"{'level':>5} {'worst ms':>9} {'at ms':>7} {'delay':>7} {'swap':>7} {'fade':>7} "
              f"{'after':>7} {'tap→scene':>10}")
        over = []
        for level in levels:
            (worst, at), parts, to_scene = measure(args.program, level, env, tmp, args.keep)
            print(f"{level:>5} {worst:>9.1f} {at:>7.0f} {parts['delay']:>7.1f} "
                  f"{parts['swap']:>7.1f} {parts['fade']:>7.1f} {parts['after']:>7.1f} "
                  f"{to_scene:>10.0f}", flush=True)
            if worst > args.goal:
                over.append(level)
        print(f"figure level_open_worst_frame_over_goal {len(over)}")
        if over:
            print(f"over {args.goal:g} ms: levels {', '.join(map(str, over))}")
            return 1
        return 0
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
