// What the browser tests share: finding Chromium and the built site, serving it, starting a
// fresh browser, touches, and reading PNG pictures.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawn, spawnSync } = require('child_process');

const SKIP = 77;
const ROOT = path.resolve(__dirname, '..', '..');
const SITE = path.join(ROOT, 'build', 'web', 'host', 'web', 'site');

// Thrown to end a test: the caller's clean-up (browser, server, folders) still runs, and
// finish() turns it into the exit code.
class Ending extends Error {
  constructor(message, code) { super(message); this.code = code; }
}

function fail(message) {
  throw new Ending(`browser test: ${message}`, 1);
}

// The end of a test's main(): its outcome as the process's exit code.
function finish(promise) {
  promise.then(() => process.exit(0), (e) => {
    if (e instanceof Ending) {
      (e.code === 0 || e.code === SKIP ? console.log : console.error)(e.message);
      process.exit(e.code);
    }
    console.error(`browser test: ${e.stack || e}`);
    process.exit(1);
  });
}

// CI sets MINDLOFT_REQUIRE_BROWSER: there a missing piece is a failure, not a skip.
function skip(message) {
  if (process.env.MINDLOFT_REQUIRE_BROWSER) fail(`${message}, and MINDLOFT_REQUIRE_BROWSER is set`);
  throw new Ending(`browser test SKIPPED: ${message}`, SKIP);
}

// Chromium from MINDLOFT_CHROMIUM or the PATH; the driver, the web build: a skip when missing.
function requirements() {
  let chromium = process.env.MINDLOFT_CHROMIUM;
  if (!chromium) {
    for (const name of ['chromium', 'chromium-browser']) {
      const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
      if (found.status === 0 && found.stdout.trim()) { chromium = found.stdout.trim(); break; }
    }
  }
  if (!chromium) skip('Chromium is not installed (scripts/setup-deps --web installs it)');
  let playwright;
  try {
    playwright = require('playwright-core');
  } catch (e) {
    skip('playwright-core is not installed (scripts/web --build installs it)');
  }
  if (!fs.existsSync(path.join(SITE, 'index.html')) || !fs.existsSync(path.join(SITE, 'mindloft.wasm'))) {
    skip(`the web build is missing (${SITE}: run scripts/web --build)`);
  }
  return { chromium, playwright };
}

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `mindloft-${name}-`));
}

// Serves `site` on a free loopback port; resolves to { address, stop }.
function serve(site) {
  const ready = path.join(tempDir('serve'), 'address');
  const server = spawn('python3', [path.join(ROOT, 'host', 'web', 'serve.py'), site, '--port', '0',
    '--ready-file', ready], { stdio: ['ignore', 'ignore', 'inherit'] });
  // Never left behind, whatever ends the test.
  process.on('exit', () => server.kill());
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const poll = setInterval(() => {
      if (fs.existsSync(ready) && fs.readFileSync(ready, 'utf8')) {
        clearInterval(poll);
        resolve({ address: fs.readFileSync(ready, 'utf8'), stop: () => server.kill() });
      } else if (server.exitCode !== null || Date.now() - started > 10000) {
        clearInterval(poll);
        server.kill();
        reject(new Error('the web server did not start'));
      }
    }, 50);
  });
}

// A fresh browser profile each time, with the flags this machine's closed network wants.
async function browser(playwright, chromium, options = {}) {
  const profile = tempDir('profile');
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromium,
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: options.viewport || { width: 1280, height: 768 },
    hasTouch: true,
    acceptDownloads: true,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close, profile };
}

// Touches through the browser's own input pipeline (as a touch screen delivers them), any number
// of fingers at once: points are { x, y, id } in page pixels.
class Fingers {
  constructor(cdp) { this.cdp = cdp; }
  async send(type, points) {
    await this.cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }
  async tap(x, y) {
    await this.send('touchStart', [{ x, y, id: 1 }]);
    await new Promise((r) => setTimeout(r, 80));
    await this.send('touchEnd', []);
  }
}

// RGB rows of an 8-bit RGB or RGBA PNG.
function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let pos = 8, width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const kind = bytes.toString('latin1', pos + 4, pos + 8);
    const body = bytes.subarray(pos + 8, pos + 8 + length);
    pos += 12 + length;
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      depth = body[8]; colour = body[9]; interlace = body[12];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
  }
  if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) {
    throw new Error('only 8-bit RGB or RGBA pictures without interlacing are read');
  }
  const bpp = colour === 6 ? 4 : 3, stride = width * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rgb = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const kind = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? line[x - bpp] : 0, b = prev[x], c = x >= bpp ? prev[x - bpp] : 0;
      let add = 0;
      if (kind === 1) add = a;
      else if (kind === 2) add = b;
      else if (kind === 3) add = (a + b) >> 1;
      else if (kind === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = (line[x] + add) & 255;
    }
    for (let x = 0; x < width; x++) line.copy(rgb, (y * width + x) * 3, x * bpp, x * bpp + 3);
    prev = line;
  }
  return { width, height, rgb };
}

// Share of the pixels of two same-sized pictures (optionally only inside a box) that differ by
// more than `slack` in some channel.
function differingShare(a, b, slack, box) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`pictures of ${a.width}x${a.height} and ${b.width}x${b.height}`);
  }
  const whole = { x0: 0, y0: 0, x1: a.width, y1: a.height };
  const [x0, y0, x1, y1] = ['x0', 'y0', 'x1', 'y1'].map((k, i) =>
    Math.min(i % 2 ? a.height : a.width, Math.max(0, Math.round((box || whole)[k]))));
  let differing = 0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * a.width + x) * 3;
      if (Math.abs(a.rgb[i] - b.rgb[i]) > slack || Math.abs(a.rgb[i + 1] - b.rgb[i + 1]) > slack ||
          Math.abs(a.rgb[i + 2] - b.rgb[i + 2]) > slack) differing++;
    }
  }
  return differing / Math.max(1, (x1 - x0) * (y1 - y0));
}

module.exports = { ROOT, SITE, SKIP, fail, finish, skip, requirements, tempDir, serve, browser, Fingers,
  readPng, differingShare };
