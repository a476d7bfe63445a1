#!/usr/bin/env node
// Every recorded replay played by the browser build gives the desktop build's report:
//
//     node replay_test.js <mindloft> <replay folder>
//
// The page plays a replay without a window when its address says ?replay=FILE and leaves the
// report in window.mindloftRun.report. Exits 77 (a skip for CTest) when Chromium, the driver
// or the web build is missing.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { SITE, fail, finish, requirements, tempDir, serve, browser } = require('./common');

async function main() {
  const [program, folder] = process.argv.slice(2);
  if (!program || !folder) fail('usage: replay_test.js <mindloft> <replay folder>');
  const { chromium, playwright } = requirements();
  const replays = fs.readdirSync(folder).filter((f) => f.endsWith('.replay')).sort();
  if (replays.length === 0) fail(`no replays in ${folder}`);

  // The site with the replays beside it, so that the page can fetch them.
  const tmp = tempDir('browser-replay');
  const site = path.join(tmp, 'site');
  fs.mkdirSync(path.join(site, 'replays'), { recursive: true });
  for (const name of fs.readdirSync(SITE)) fs.symlinkSync(path.join(SITE, name), path.join(site, name));
  for (const name of replays) fs.copyFileSync(path.join(folder, name), path.join(site, 'replays', name));

  const server = await serve(site);
  const { context, close } = await browser(playwright, chromium);
  const problems = [];
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    for (const name of replays) {
      const data = path.join(tmp, `data-${name}`);
      const desktop = spawnSync(program, ['--headless', '--replay', path.join(folder, name), '--report',
        '-', '--data-dir', data], { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8',
        timeout: 300000, maxBuffer: 64 << 20 });
      if (desktop.status !== 0) fail(`the desktop build failed on ${name}: ${desktop.stderr}`);
      const started = Date.now();
      await page.goto(`${server.address}?replay=replays/${encodeURIComponent(name)}`);
      await page.waitForFunction(() => window.mindloftRun && window.mindloftRun.ended !== null, null,
        { timeout: 300000, polling: 200 });
      const run = await page.evaluate(() => window.mindloftRun);
      const took = Date.now() - started;
      if (run.ended !== 0) {
        problems.push(`${name}: the browser build ended with ${run.ended}`);
      } else if (run.report !== desktop.stdout) {
        const a = desktop.stdout.split('\n'), b = (run.report || '').split('\n');
        const at = a.findIndex((line, i) => line !== b[i]);
        problems.push(`${name}: the reports differ from line ${at + 1}:\n  desktop: ${a[at]}\n  browser: ${b[at]}`);
      } else {
        console.log(`replay test: ${name}: the same report (${run.report.split('\n').length} lines, ${took} ms in the browser)`);
      }
    }
  } finally {
    await close();
    server.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  if (problems.length) fail(problems.join('\n'));
  console.log(`replay test: all ${replays.length} replays give the desktop's report`);
}

finish(main());
