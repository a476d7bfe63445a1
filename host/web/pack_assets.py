#!/usr/bin/env python3
"""pack_assets.py OPTIPNG ASSETS OUT STAMP

Mirrors the asset folder into OUT for the browser's data file, with every PNG recompressed by
optipng (lossless: the same pixels in about a third fewer bytes, which is download the player
waits for). Files already up to date are left alone; files gone from ASSETS are removed."""

import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def pack(optipng: str, source: Path, target: Path) -> str | None:
    if target.exists() and target.stat().st_mtime >= source.stat().st_mtime:
        return None
    if source.suffix != ".png":
        shutil.copy2(source, target)
        return None
    work = target.with_name(target.name + ".tmp")
    shutil.copy2(source, work)
    done = subprocess.run([optipng, "-quiet", "-o2", "-strip", "all", str(work)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        work.unlink(missing_ok=True)
        return f"optipng failed on {source.name}: {done.stderr.strip()}"
    os.replace(work, target)
    return None


def main() -> int:
    optipng, assets, out, stamp = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3]), Path(sys.argv[4])
    out.mkdir(parents=True, exist_ok=True)
    names = {p.name for p in assets.iterdir() if p.is_file()}
    for old in out.iterdir():
        if old.name not in names:
            old.unlink()
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        problems = [p for p in pool.map(lambda n: pack(optipng, assets / n, out / n), sorted(names)) if p]
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    stamp.touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
