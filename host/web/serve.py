#!/usr/bin/env python3
"""serve.py SITE_DIR [--port N] [--ready-file FILE]

Serves the built web site on 127.0.0.1 only, on port N (none: the first free one from 8080 up;
0: any free one), and prints its address. With --ready-file the address is also written there once the
server listens (for tests)."""

import argparse
import functools
import http.server
import sys
from pathlib import Path


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        # The service worker keeps the offline copy; the browser's own cache must not hand out
        # an old build beside it.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--port", type=int)
    parser.add_argument("--ready-file")
    args = parser.parse_args()
    site = Path(args.site)
    if not (site / "index.html").is_file():
        print(f"serve: {site} holds no built game (index.html)", file=sys.stderr)
        return 1
    handler = functools.partial(Handler, directory=str(site))
    ports = [args.port] if args.port is not None else range(8080, 8180)
    for port in ports:
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
            break
        except OSError:
            continue
    else:
        print("serve: no free port", file=sys.stderr)
        return 1
    address = f"http://127.0.0.1:{server.server_address[1]}/"
    print(f"The game is served at {address} (Ctrl+C stops)", flush=True)
    if args.ready_file:
        Path(args.ready_file).write_text(address)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
