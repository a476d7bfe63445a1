#!/usr/bin/env python3
"""compare_probe.py NATIVE_PROBE BROWSER_PROBE_JS

Runs a probe natively and its browser build under node; their outputs must be the same.
Exits 77 (a skip for CTest) when the browser build or node is missing, unless
MINDLOFT_REQUIRE_BROWSER is set (CI), which makes that a failure."""

import difflib
import os
import shutil
import subprocess
import sys


def main() -> int:
    native, browser = sys.argv[1], sys.argv[2]
    node = shutil.which("node") or shutil.which("nodejs")
    if not os.path.exists(browser) or node is None:
        if os.environ.get("MINDLOFT_REQUIRE_BROWSER"):
            print(f"FAILED: no browser build of the probe ({browser}) or no node, and "
                  "MINDLOFT_REQUIRE_BROWSER is set")
            return 1
        print(f"SKIPPED: no browser build of the probe ({browser}: run scripts/web --build)"
              if node else "SKIPPED: node is not installed")
        return 77
    want = subprocess.run([native], capture_output=True, text=True, timeout=60, check=True).stdout
    got = subprocess.run([node, browser], capture_output=True, text=True, timeout=60,
                         check=True).stdout
    if want == got:
        print(f"{len(want.splitlines())} lines agree")
        return 0
    diff = difflib.unified_diff(want.splitlines(), got.splitlines(), "native", "browser",
                                lineterm="", n=0)
    print("\n".join(list(diff)[:40]))
    return 1


if __name__ == "__main__":
    sys.exit(main())
