#!/usr/bin/env node
// Figures of the browser build in headless Chromium (after scripts/web --build):
//
//     node bench/browser/figures.js [seconds per screen]
//
// - download: every file the page fetches on a first visit, raw and gzip -9 (goal: 6 MB gzip);
// - start: from navigation to the start picture taking touches (runtime and data loaded), and
//   from the first touch to the first frame of the game on the canvas (goal: 3 s in all, on a
//   server on this machine);
// - CPU: seconds of processor time that all of Chromium's processes use per second on the title,
//   the level select and level 1, sitting still.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { SITE, requirements, serve, browser, Fingers } =
  require(path.join(__dirname, '..', '..', 'tests', 'browser', 'common.js'));

const SERVED = ['index.html', 'game.js', 'manifest.webmanifest', 'sw.js', 'icon-192.png',
  'icon-512.png', 'mindloft.js', 'mindloft.wasm', 'mindloft.data'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (n) => (n / 1e6).toFixed(2) + ' MB';

// Processor time (s) of the Chromium started on `profile` and every process under it.
function cpuSeconds(profile) {
  const tick = 100;  // USER_HZ on Linux
  const procs = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(pid, { ppid: fields[1], cpu: (Number(fields[11]) + Number(fields[12])) / tick,
        cmd: fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8') });
    } catch (e) { /* gone */ }
  }
  const ours = new Set([...procs].filter(([, p]) => p.cmd.includes(profile)).map(([pid]) => pid));
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, p] of procs) {
      if (!ours.has(pid) && ours.has(p.ppid)) { ours.add(pid); grew = true; }
    }
  }
  let total = 0;
  for (const pid of ours) total += procs.get(pid).cpu;
  return total;
}

async function main() {
  const seconds = Number(process.argv[2] || 10);
  const { chromium, playwright } = requirements();
  let raw = 0, gz = 0;
  for (const name of SERVED) {
    const bytes = fs.readFileSync(path.join(SITE, name));
    raw += bytes.length;
    const g = zlib.gzipSync(bytes, { level: 9 }).length;
    gz += g;
    console.log(`download  ${name.padEnd(22)} ${mb(bytes.length).padStart(9)}  gzip ${mb(g).padStart(9)}`);
  }
  console.log(`download  all                    ${mb(raw).padStart(9)}  gzip ${mb(gz).padStart(9)}  (goal: at most 6 MB gzip)`);

  const server = await serve(SITE);
  const { context, close, profile } = await browser(playwright, chromium);
  try {
    const page = context.pages()[0] || await context.newPage();
    const fingers = new Fingers(await context.newCDPSession(page));
    const t0 = Date.now();
    await page.goto(`${server.address}?seed=3&voice-seed=3`);
    await page.waitForFunction(() => !document.getElementById('start').classList.contains('loading'), null, { timeout: 60000 });
    const ready = Date.now() - t0;
    await page.evaluate(() => {
      // Marks the first frame of the game: the first time the canvas holds a pixel that is not black.
      window.firstFrame = new Promise((resolve) => {
        const canvas = document.getElementById('canvas');
        const look = () => {
          if (window.mindloftRun.started && canvas.width > 0) {
            const ctx = canvas.getContext('2d');
            const d = ctx && ctx.getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data;
            if (d && (d[0] || d[1] || d[2])) { resolve(performance.now()); return; }
          }
          requestAnimationFrame(look);
        };
        look();
      });
    });
    const touched = await page.evaluate(() => performance.now());
    await fingers.tap(640, 384);
    const first = await page.evaluate(() => window.firstFrame);
    const frame = Math.round(first - touched);
    console.log(`start     page to start picture ${ready} ms; first touch to first frame ${frame} ms; in all ${ready + frame} ms (goal: 3000 ms)`);

    const measure = async (screen) => {
      await sleep(1000);
      const c0 = cpuSeconds(profile), w0 = Date.now();
      await sleep(seconds * 1000);
      const used = (cpuSeconds(profile) - c0) / ((Date.now() - w0) / 1000);
      console.log(`cpu       ${screen.padEnd(14)} ${used.toFixed(2)} s per second`);
    };
    await sleep(7000);
    await measure('title');
    await fingers.tap(128 + 519, 768 - 251);
    await sleep(2500);
    await measure('level select');
    await fingers.tap(128 + 347, 768 - 516);
    await sleep(3000);
    await measure('level 1');
  } finally {
    await close();
    server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
