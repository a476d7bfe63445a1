#!/usr/bin/env python3
"""make_site.py PAGE_DIR SITE_DIR

Copies the page's files into the site folder beside the built game and writes the service
worker with the list of files it keeps and a build name made from their contents."""

import hashlib
import json
import shutil
import sys
from pathlib import Path

# What the offline copy holds; "./" is the page under its folder's own address.
SERVED = ["index.html", "game.js", "manifest.webmanifest", "icon-192.png", "icon-512.png",
          "mindloft.js", "mindloft.wasm", "mindloft.data"]


def main() -> int:
    page, site = Path(sys.argv[1]), Path(sys.argv[2])
    for name in ["index.html", "game.js", "manifest.webmanifest"]:
        shutil.copyfile(page / name, site / name)
    digest = hashlib.sha256()
    for name in SERVED:
        path = site / name
        if not path.is_file():
            print(f"make_site: {path} is missing", file=sys.stderr)
            return 1
        digest.update(name.encode() + b"\0" + path.read_bytes())
    worker = (page / "sw.js").read_text()
    worker = worker.replace("@BUILD@", digest.hexdigest()[:16])
    worker = worker.replace("@FILES@", json.dumps(["./"] + SERVED))
    out = site / "sw.js"
    if not out.is_file() or out.read_text() != worker:
        out.write_text(worker)
    return 0


if __name__ == "__main__":
    sys.exit(main())
