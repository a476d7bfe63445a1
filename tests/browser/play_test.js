#!/usr/bin/env node
// The browser build played by touch in Chromium, from a fresh profile:
//
//     node play_test.js <mindloft>
//
// The start picture, the title, Play, the level select and level 1, won by touching its sixteen
// objects where the desktop's headless solver found them (same seeds), the first of them by a
// second finger while another rests; the success popup must match the desktop's headless shot
// of it. On the title the sound is turned off first.
// After a reload (the same profile) the sound must still be off and level 2 must open.
// Exits 77 (a skip for CTest) when Chromium, the driver or the web build is missing.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { SITE, fail, finish, requirements, tempDir, serve, browser, Fingers, readPng, differingShare } =
  require('./common');

const SEED = 3;
const DESIGN = { width: 1024, height: 768 };
// The page is wider than 4:3: the game is letterboxed into the middle 1024 x 768.
const VIEWPORT = { width: 1280, height: 768 };
const CANVAS = { left: 128, top: 0, scale: 1 };
// As in the desktop's real-window test: what may differ is the clock and the praise particles.
const PIXEL_SLACK = 48;
const MAX_DIFFERING = 0.04;
// Design points: Play and the sound button on the title, levels 1 and 2 on the level select.
const PLAY = [519, 251];
const SOUND = [820, 88];
const LEVEL_1 = [347, 516];
const LEVEL_2 = [752, 516];
// The sound button's box in canvas pixels, for comparing its look.
const SOUND_BOX = { x0: 752, y0: 620, x1: 888, y1: 740 };
const shotsDir = process.env.MINDLOFT_BROWSER_SHOTS;  // keep the screenshots here (debugging)

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const toPage = ([x, y]) => ({ x: CANVAS.left + x * CANVAS.scale, y: CANVAS.top + (DESIGN.height - y) * CANVAS.scale });

async function canvasPicture(page, name) {
  const png = await page.locator('#canvas').screenshot();
  if (shotsDir) {
    fs.mkdirSync(shotsDir, { recursive: true });
    fs.writeFileSync(path.join(shotsDir, `${name}.png`), png);
  }
  return readPng(png);
}

// The desktop's headless run of level 1 with the same seeds: its finds and its popup shot.
function headlessPlan(program, tmp) {
  const done = spawnSync(program, ['--headless', '--level', '1', '--autoplay', '--seed', String(SEED),
    '--voice-seed', String(SEED), '--window', `${DESIGN.width}x${DESIGN.height}`, '--data-dir',
    path.join(tmp, 'plan-data'), '--record', path.join(tmp, 'plan.replay'), '--shots',
    path.join(tmp, 'shots')], { env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', timeout: 300000 });
  if (done.status !== 0) fail(`the headless run failed: ${done.stderr}`);
  const finds = [];
  for (const line of fs.readFileSync(path.join(tmp, 'plan.replay'), 'utf8').split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words.length === 5 && words[1] === 'down') finds.push([Number(words[3]), Number(words[4])]);
  }
  if (finds.length !== 16) fail(`the headless solver touched ${finds.length} times, not once for each of 16`);
  const shots = fs.readdirSync(path.join(tmp, 'shots')).filter((f) => f.endsWith('-level_1-L1-popup-success.png'));
  if (shots.length !== 1) fail('the headless run left no success popup shot');
  return { finds, popup: readPng(fs.readFileSync(path.join(tmp, 'shots', shots[0]))) };
}

// Opens the page and waits until its start picture takes a touch; returns the time it took.
async function openPage(page, address) {
  const started = Date.now();
  await page.goto(`${address}?seed=${SEED}&voice-seed=${SEED}`);
  await page.waitForFunction(() => !document.getElementById('start').classList.contains('loading'),
    null, { timeout: 60000 });
  return Date.now() - started;
}

async function main() {
  const program = process.argv[2];
  if (!program) fail('usage: play_test.js <mindloft>');
  const { chromium, playwright } = requirements();
  const tmp = tempDir('browser-play');
  const plan = headlessPlan(program, tmp);
  const server = await serve(SITE);
  const { context, close } = await browser(playwright, chromium, { viewport: VIEWPORT });
  const problems = [];
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('console', (m) => { if (/stopped|could not|Aborted/.test(m.text())) problems.push(`console: ${m.text()}`); });
    const fingers = new Fingers(await context.newCDPSession(page));
    const tap = (point) => { const p = toPage(point); return fingers.tap(p.x, p.y); };

    const ready = await openPage(page, server.address);
    console.log(`browser test: the start picture took touches after ${ready} ms`);
    if (await page.evaluate(() => window.mindloftRun.started)) fail('the game started before a touch');
    await fingers.tap(VIEWPORT.width / 2, VIEWPORT.height / 2);
    await page.waitForFunction(() => window.mindloftRun.started, null, { timeout: 5000 });

    // Splash (2.5 s), then the title, whose buttons wait out a 3.7 s start lock.
    await sleep(8000);
    const soundOn = await canvasPicture(page, '1-title');
    await tap(SOUND);
    await sleep(1500);
    const soundOff = await canvasPicture(page, '2-title-sound-off');
    const soundChange = differingShare(soundOn, soundOff, PIXEL_SLACK, SOUND_BOX);
    if (soundChange < 0.05) fail(`the sound button did not change when touched (${(soundChange * 100).toFixed(1)}% of it)`);

    await tap(PLAY);
    await sleep(2500);
    const levelSelect = await canvasPicture(page, '3-level-select');
    // Level 2 is locked on a fresh profile: touching it leaves the level select.
    await tap(LEVEL_2);
    await sleep(2500);
    const locked = differingShare(await canvasPicture(page, '3-level-2-locked'), levelSelect, PIXEL_SLACK);
    if (locked > 0.1) fail(`level 2 opened on a fresh profile (${(locked * 100).toFixed(1)}% of the picture changed)`);
    await tap(LEVEL_1);
    await sleep(4000);

    // Two fingers are two touches: the first rests on an object that is not asked for yet
    // (which does nothing), the second touches the one asked for, which is found; lifting the
    // first changes nothing more.
    const before = await canvasPicture(page, '4-level-1');
    const resting = toPage(plan.finds[5]), asked = toPage(plan.finds[0]);
    await fingers.send('touchStart', [{ ...resting, id: 1 }]);
    await sleep(150);
    await fingers.send('touchStart', [{ ...resting, id: 1 }, { ...asked, id: 2 }]);
    await sleep(150);
    await fingers.send('touchEnd', [{ ...resting, id: 1 }]);
    await sleep(300);
    await fingers.send('touchEnd', []);
    await sleep(1500);
    const after = await canvasPicture(page, '5-level-1-two-fingers');
    const around = ([x, y]) => ({ x0: x - 30, y0: DESIGN.height - y - 30, x1: x + 30, y1: DESIGN.height - y + 30 });
    const askedChange = differingShare(before, after, PIXEL_SLACK, around(plan.finds[0]));
    const restingChange = differingShare(before, after, PIXEL_SLACK, around(plan.finds[5]));
    if (askedChange < 0.3) fail(`the second finger did not find the object asked for (${(askedChange * 100).toFixed(1)}% of it changed)`);
    if (restingChange > 0.05) fail(`the resting first finger changed the object under it (${(restingChange * 100).toFixed(1)}%)`);

    for (const point of plan.finds.slice(1)) {
      await tap(point);
      await sleep(1300);  // the level takes no touch for 0.75 s after a find
    }
    await sleep(3000);  // the popup opens 0.5 s after the last find and grows for 0.5 s
    const popup = await canvasPicture(page, '6-level-1-won');
    const share = differingShare(popup, plan.popup, PIXEL_SLACK);
    console.log(`browser test: ${(share * 100).toFixed(2)}% of the canvas differs from the headless shot by more than ${PIXEL_SLACK} (at most ${MAX_DIFFERING * 100}% may)`);
    if (share > MAX_DIFFERING) fail('the page does not show the success popup of the headless run');
    // What was saved is in the browser's storage before the page goes.
    await page.waitForFunction(() => window.mindloftRun.saves > 0 && !window.mindloftRun.saving,
      null, { timeout: 10000 });
    await openPage(page, server.address);
    await fingers.tap(VIEWPORT.width / 2, VIEWPORT.height / 2);
    // The title, once it shows (a busy machine can take longer than the splash's 2.5 s); the
    // buttons sway a little, so the sound button is compared with both of its looks.
    let likeOff = 1, likeOn = 1;
    for (const until = Date.now() + 30000; Date.now() < until && Math.min(likeOff, likeOn) > 0.25;) {
      await sleep(1000);
      const reloaded = await canvasPicture(page, '7-title-after-reload');
      likeOff = differingShare(reloaded, soundOff, PIXEL_SLACK, SOUND_BOX);
      likeOn = differingShare(reloaded, soundOn, PIXEL_SLACK, SOUND_BOX);
    }
    await sleep(4000);  // the title's start lock
    if (likeOff * 2 > likeOn) {
      fail(`after the reload the sound button does not show the sound off (${(likeOff * 100).toFixed(1)}% differs from off, ${(likeOn * 100).toFixed(1)}% from on)`);
    }
    await tap(PLAY);
    await sleep(2500);
    await tap(LEVEL_2);
    await sleep(4000);
    const level2 = await canvasPicture(page, '8-level-2');
    const left = differingShare(level2, levelSelect, PIXEL_SLACK);
    const notLevel1 = differingShare(level2, before, PIXEL_SLACK);
    if (left < 0.3 || notLevel1 < 0.3) {
      fail(`after the reload level 2 did not open from the level select (${(left * 100).toFixed(1)}% differs from the level select, ${(notLevel1 * 100).toFixed(1)}% from level 1)`);
    }
    if (problems.length) fail(problems.join('\n'));
    console.log('browser test: passed');
  } finally {
    await close();
    server.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

finish(main());
