// The touch controls at every screen size, from a small phone to a large
// tablet, upright and on its side, in every mood (a screen that waits, the
// menu and its prompt, play, a pause, the zone editor, a replay): each
// button at least 44 CSS pixels each way, its label inside it, none over
// another or over the picture, and the picture as large as the room they
// leave, in the layout chosen for the shape of the screen. A pause keeps the
// buttons of play where they were, and Pause goes on. In chromium and in
// Firefox (a coarse main pointer), and in WebKitGTK, which has no touch
// screen under Xvfb: there the test's own touch event brings the controls.
// The page is driven with the mouse on its controls; BLOKZAP_LAYOUT_SHOTS=1
// keeps a screenshot of every size and mood.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  dropFile, engines, keepScreenshot, loadReference, openBrowser, shows, waitForReplay, waitForScreen,
} from './browser.mjs';
import { clickControl, pictureBox } from './touch.mjs';

const ref = loadReference();
const m = ref.moments;
const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SHOTS = process.env.BLOKZAP_LAYOUT_SHOTS === '1';

// Width, height and the layout chosen there.
const SIZES = [
  [320, 568, 'portrait'], [360, 640, 'portrait'], [412, 915, 'portrait'], [915, 412, 'landscape'],
  [800, 600, 'strip'], [768, 1024, 'portrait'], [1024, 768, 'strip'], [820, 1180, 'portrait'],
  [1180, 820, 'strip'], [1366, 1024, 'strip'],
];

// What the page shows: its layout and mood, the picture, the controls'
// groups and every button shown with the box of its label.
function readLayout() {
  const root = document.getElementById('blokzap');
  const box = (r) => ({ x: r.x, y: r.y, w: r.width, h: r.height });
  const label = (b) => {
    const range = document.createRange();
    range.selectNodeContents(b);
    return box(range.getBoundingClientRect());
  };
  const buttons = [...document.querySelectorAll('.bz-pad button')].filter((b) => b.getClientRects().length)
    .map((b) => ({ name: b.getAttribute('aria-label'), ...box(b.getBoundingClientRect()), label: label(b) }));
  const groups = [...document.querySelectorAll('.bz-pad')].filter((g) => !g.hidden)
    .map((g) => box(g.getBoundingClientRect()));
  return { shape: root.dataset.shape, mood: root.dataset.mood, buttons, groups,
           view: { w: innerWidth, h: innerHeight } };
}

const e = 0.5;  // CSS pixels of rounding
const overlap = (a, b) => a.x + a.w > b.x + e && b.x + b.w > a.x + e && a.y + a.h > b.y + e && b.y + b.h > a.y + e;
const inside = (a, b) => a.x >= b.x - e && a.y >= b.y - e && a.x + a.w <= b.x + b.w + e && a.y + a.h <= b.y + b.h + e;

async function settledLayout(page, width, height) {
  let last = '';
  for (let tries = 0; ; tries++) {
    await page.waitForTimeout(150);
    const now = await page.evaluate(readLayout);
    const pic = await pictureBox(page);
    const seen = JSON.stringify([now, pic]);
    if (now.view.w === width && now.view.h === height && seen === last && pic.width > 0) return { ...now, pic };
    if (tries > 60) throw new Error(`the page never settled at ${width}x${height}: ${seen}`);
    last = seen;
  }
}

// Checks every size in the mood the page is in; gives the layouts by size.
// MiniBrowser's window is never narrower than about 450 pixels: in WebKitGTK
// the phones' sizes that it cannot take are left out.
async function checkSizes(page, mood) {
  const seen = {};
  for (const [width, height, shape] of SIZES) {
    await page.setViewportSize({ width, height });
    if (page.bzEngine === 'webkit') {
      const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
      if (w !== width || h !== height) continue;
    }
    const l = await settledLayout(page, width, height);
    const what = `${width}x${height}, ${mood}`;
    if (SHOTS) await keepScreenshot(page, `layout_${mood}_${width}x${height}`);
    assert.equal(l.mood, mood, `${what}: the mood`);
    assert.equal(l.shape, shape, `${what}: the layout`);
    assert.ok(l.buttons.length >= 3, `${what}: controls shown`);
    const page_ = { x: 0, y: 0, w: width, h: height };
    const pic = { x: l.pic.x, y: l.pic.y, w: l.pic.width, h: l.pic.height };
    assert.ok(Math.abs(pic.w / pic.h - 4 / 3) < 0.01, `${what}: the picture at 4:3, ${JSON.stringify(pic)}`);
    assert.ok(inside(pic, page_), `${what}: the picture inside the page`);
    for (const [i, b] of l.buttons.entries()) {
      const where = `${what}: ${b.name} at ${b.x},${b.y} ${b.w}x${b.h}`;
      assert.ok(b.w >= 44 && b.h >= 44, `${where} is smaller than 44 pixels`);
      assert.ok(inside(b, page_), `${where} leaves the page`);
      assert.ok(!overlap(b, pic), `${where} covers the picture ${JSON.stringify(pic)}`);
      assert.ok(inside(b.label, b), `${where}: its label ${JSON.stringify(b.label)} does not fit`);
      for (const other of l.buttons.slice(i + 1)) assert.ok(!overlap(b, other), `${where} overlaps ${other.name}`);
    }
    // As large as the room allows: the picture reaches from edge to edge
    // of its room one way, the page's edges or the controls' groups.
    const [a, b] = [...l.groups].sort((p, q) => p.x - q.x || p.y - q.y);
    const near = (x, y) => Math.abs(x - y) <= 1;
    const across = shape === 'landscape' ? near(pic.x, a.x + a.w) && near(pic.x + pic.w, b.x) : near(pic.w, width);
    const down = shape === 'landscape' ? near(pic.h, height) : near(pic.y, 0) && near(pic.y + pic.h, a.y);
    assert.ok(across || down, `${what}: the picture ${JSON.stringify(pic)} leaves room unused beside groups ` +
              JSON.stringify(l.groups));
    seen[`${width}x${height}`] = l;
  }
  assert.ok(Object.keys(seen).length >= (page.bzEngine === 'webkit' ? 6 : SIZES.length),
            `${mood}: the sizes checked: ${Object.keys(seen)}`);
  return seen;
}

// The button of that name, clicked with the mouse.
async function press(page, name) {
  assert.ok(await clickControl(page, name), `a button ${name}`);
}

const mood = (page) => page.evaluate(() => document.getElementById('blokzap').dataset.mood);
async function untilMood(page, wanted, act) {
  const end = Date.now() + 30000;
  while ((await mood(page)) !== wanted) {
    if (Date.now() > end) throw new Error(`never the mood ${wanted} but ${await mood(page)}`);
    if (act) await act();
    await page.waitForTimeout(act ? 1500 : 100);
  }
}

// WebKitGTK: a touch, as a touch screen would give one, shows the controls.
const touchShows = (page) => page.evaluate(() => document.dispatchEvent(
  new PointerEvent('pointerdown', { pointerType: 'touch', bubbles: true })));

for (const engine of engines()) {
  test(`the controls fit every screen size in every mood [${engine}]`, async () => {
    // The largest size first: the picture is compared with the reference
    // screens there (WebKitGTK draws one CSS pixel a device pixel, where a
    // small picture has no unmixed middle for every pixel).
    const [width, height] = SIZES.at(-1);
    const device = { viewport: { width, height }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    let b = await openBrowser({ engine, device });
    try {
      let { page } = b;
      await page.goto(b.url);
      await waitForScreen(page, m.high_scores);
      if (engine === 'webkit') await touchShows(page);
      await checkSizes(page, 'key');
      // A click on the picture leaves the high scores for the title menu.
      const pic = await pictureBox(page);
      await page.mouse.click(pic.x + pic.width / 2, pic.y + pic.height / 2);
      await waitForScreen(page, m.title_menu);
      await checkSizes(page, 'typing');
      await press(page, '1');
      await waitForScreen(page, m.first_zone);
      await untilMood(page, 'play', () => press(page, 'Enter'));
      const play = await checkSizes(page, 'play');
      // A pause keeps the places of play at every size: Pause where it was,
      // and it goes on.
      await untilMood(page, 'paused', () => press(page, 'Pause'));
      await waitForScreen(page, m.paused);
      const paused = await checkSizes(page, 'paused');
      const place = (l, name) => JSON.stringify(l.buttons.find((x) => x.name === name) || null);
      for (const [size, l] of Object.entries(paused)) {
        assert.equal(place(l, 'Pause'), place(play[size], 'Pause'), `${size}: Pause where it was`);
        assert.equal(place(l, 'Esc'), place(play[size], 'Esc'), `${size}: Esc where it was`);
      }
      await untilMood(page, 'play', () => press(page, 'Pause'));
      await waitForScreen(page, { name: 'the game going on',
                                  check: (s) => (shows(s, m.paused) ? 'the PAUSED box is still there' : null) });
      // The zone editor, and a replay.
      if (engine === 'webkit') {
        // (MiniBrowser shows no picture on the editor's page opened after
        // a game in the same tab; a fresh browser does.)
        await b.close();
        b = await openBrowser({ engine, device });
        page = b.page;
      }
      await page.goto(`${b.url}editor.html`);
      await waitForScreen(page, m.editor, 60000);
      if (engine === 'webkit') await touchShows(page);
      await checkSizes(page, 'editor');
      await page.goto(b.url);
      await waitForScreen(page, m.high_scores);
      if (engine === 'webkit') await touchShows(page);
      await dropFile(page, 'zone.bzrec', readFileSync(join(top, 'tests', 'replays', 'zone.bzrec')));
      await waitForReplay(page);
      // Paused with its Space, so that it lasts.
      await untilMood(page, 'replay');
      if (engine === 'webkit') await touchShows(page);
      await press(page, 'Space');
      await checkSizes(page, 'replay');
      assert.deepEqual(await b.errors(), [], 'the page reported no errors');
    } finally {
      await b.close();
    }
  });
}
