// What the browser tests share: the pages served on 127.0.0.1, Debian's
// chromium in headless mode with a fresh profile, the canvas read back as
// the 320 x 200 picture, and the reference screens of the headless host.
import { chromium } from 'playwright-core';
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../tools/serve_web.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..', '..');
export const SITE = process.env.BLOKZAP_SITE || join(top, 'build-web', 'site');
export const REFERENCE = process.env.BLOKZAP_WEB_REFERENCE || join(top, 'build-test', 'web-reference');
export const OUTPUT = process.env.BLOKZAP_WEB_OUTPUT || join(top, 'build-web', 'test-output');

export const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// The reference screens and where their fixed parts lie.
export function loadReference() {
  const info = JSON.parse(readFileSync(join(REFERENCE, 'moments.json'), 'utf8'));
  const moments = {};
  for (const [name, m] of Object.entries(info.moments)) {
    moments[name] = { name, rect: m.rect, pixels: new Uint8Array(readFileSync(join(REFERENCE, m.file))) };
  }
  return { moments, well: info.well, lowScores: readFileSync(join(REFERENCE, info.lowScores)) };
}

// A served site and a browser with a profile of its own; close() ends both.
// device: the context options of a phone or tablet (playwright's devices[...],
// or a viewport with touch), in place of the desktop viewport. api: a
// stand-in for the server's API beside the site (serve_web.mjs).
export async function openBrowser({ viewport = { width: 960, height: 720 }, device = null, site = SITE,
                                    api = null } = {}) {
  const server = await serve(site, 0, api);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'blokzap-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.BLOKZAP_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    ...(device ? { ...device, defaultBrowserType: undefined } : {}),
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    // The game's page asks api/info whether its server keeps a world table;
    // a site without one answers 404, which the browser reports.
    const asked = m.text().startsWith('Failed to load resource') && /\/api\/info$/.test(m.location().url || '');
    if (m.type() === 'error' && !asked) errors.push(m.text());
  });
  return {
    url, page, errors, context, server,
    async close() {
      await context.close();
      await new Promise((ok) => server.close(ok));
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The picture on the canvas, 320 x 200 RGBA: each pixel read at the middle
// of the area it covers on the canvas, where its colour is unmixed.
export async function readScreen(page) {
  const base64 = await page.evaluate(() => {
    const c = Module.blokzapCanvas;
    const p = Module.blokzapPicture;
    if (!c || c.hidden || !p) return '';
    const all = c.getContext('2d').getImageData(p.x, p.y, p.w, p.h).data;
    const out = new Uint8Array(320 * 200 * 4);
    for (let y = 0; y < 200; y++) {
      const cy = Math.floor(((y + 0.5) * p.h) / 200);
      for (let x = 0; x < 320; x++) {
        const cx = Math.floor(((x + 0.5) * p.w) / 320);
        const from = (cy * p.w + cx) * 4;
        out.set(all.subarray(from, from + 4), (y * 320 + x) * 4);
      }
    }
    let s = '';
    for (let i = 0; i < out.length; i += 0x8000) s += String.fromCharCode(...out.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return base64 ? new Uint8Array(Buffer.from(base64, 'base64')) : null;
}

// The pixels of a rectangle that differ between two screens.
export function differences(a, b, rect = [0, 0, 320, 200]) {
  const [rx, ry, rw, rh] = rect;
  let count = 0;
  let first = null;
  for (let y = ry; y < ry + rh; y++) {
    for (let x = rx; x < rx + rw; x++) {
      const i = (y * 320 + x) * 4;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
        if (!first) first = { x, y, actual: [...a.subarray(i, i + 4)], expected: [...b.subarray(i, i + 4)] };
        count++;
      }
    }
  }
  return { count, first };
}

export async function keepScreenshot(page, name) {
  mkdirSync(OUTPUT, { recursive: true });
  const path = join(OUTPUT, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

// What a test waits for on the canvas: a moment of the reference screens
// (its fixed part shown exactly), or { name, check } where check(screen)
// gives null once the screen shows it and else what it still misses.
function expectation(answer) {
  if (answer.check) return answer;
  return {
    name: answer.name,
    check(screen) {
      const d = differences(screen, answer.pixels, answer.rect);
      return d.count === 0 ? null : `${d.count} pixels differ` + (d.first ? `, first ${JSON.stringify(d.first)}` : '');
    },
  };
}

// Whether the canvas shows a moment's fixed part exactly.
export const shows = (screen, moment) => expectation(moment).check(screen) === null;

async function neverShowed(page, name, miss) {
  const shot = await keepScreenshot(page, name.replace(/[^\w-]+/g, '_'));
  throw new Error(`the page never showed ${name}: ${miss}; the page is in ${shot}`);
}

// Waits until the canvas shows what answer describes and gives that screen;
// fails with what still differed (and a screenshot of the page) when it
// never does. The deadline is generous: a busy machine is slow, not wrong.
export async function waitForScreen(page, answer, timeoutMs = 30000) {
  const { name, check } = expectation(answer);
  const end = Date.now() + timeoutMs;
  let miss = 'no picture on the canvas';
  for (;;) {
    const screen = await readScreen(page);
    if (screen) {
      miss = check(screen);
      if (miss === null) return screen;
    }
    if (Date.now() > end) await neverShowed(page, name, miss);
    await page.waitForTimeout(100);
  }
}

// Presses key until the canvas shows the answer, for a key the game may
// rightly drop: a landing flushes the keys typed for the last piece, and the
// pause and the GAME OVER picture flush the keys typed while they appear.
// The key goes again every `every` ms without an answer, but only while
// again(screen) holds: where a second press would act if the first one was
// taken late, again tells from the screen that the key is still wanted
// (e.g. that the picture the key leaves is still there).
export async function pressUntil(page, key, answer, { again = () => true, every = 500, timeoutMs = 30000 } = {}) {
  const { name, check } = expectation(answer);
  const end = Date.now() + timeoutMs;
  let miss = 'no picture on the canvas';
  for (let presses = 1; ; presses++) {
    await page.keyboard.press(key);
    const pressed = Date.now();
    for (;;) {
      const screen = await readScreen(page);
      if (screen) {
        miss = check(screen);
        if (miss === null) return screen;
      }
      if (Date.now() > end) await neverShowed(page, `${name} (${key} pressed ${presses} times)`, miss);
      if (screen && Date.now() - pressed >= every && again(screen)) break;
      await page.waitForTimeout(100);
    }
  }
}

// Waits until the canvas shows one picture for a while, then gives it.
export async function waitForSteadyScreen(page, steadyMs = 600, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last = await readScreen(page);
  let since = Date.now();
  for (;;) {
    await page.waitForTimeout(100);
    const screen = await readScreen(page);
    if (!screen || !last || differences(screen, last).count !== 0) {
      last = screen;
      since = Date.now();
    } else if (Date.now() - since >= steadyMs) {
      return screen;
    }
    if (Date.now() > end) throw new Error('the picture never came to rest');
  }
}

// Which cells of the well hold a block: a cell is empty when all its
// pixels are black.
export function filledCells(screen, well, rows = well.rows) {
  const cells = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < well.columns; c++) {
      let filled = false;
      for (let y = 0; y < well.cell && !filled; y++) {
        for (let x = 0; x < well.cell && !filled; x++) {
          const i = ((well.y + r * well.cell + y) * 320 + well.x + c * well.cell + x) * 4;
          filled = screen[i] !== 0 || screen[i + 1] !== 0 || screen[i + 2] !== 0;
        }
      }
      if (filled) cells.push([c, r]);
    }
  }
  return cells;
}

// The cells of the upper part of the well, where only the falling piece is
// (zone 1's layout lies below them).
export const pieceCells = (screen, well) => filledCells(screen, well, well.rows / 2 + 4);

// Whether the GAME OVER sweep has not begun: its first pass draws the top
// row of the well.
export function beforeTheSweep(screen, ref) {
  const { well } = ref;
  const top = [well.x, well.y, well.columns * well.cell, well.cell];
  return differences(screen, ref.moments.game_over.pixels, top).count > 0;
}

// From the high-score screen into a game of set 1 from zone 1, checking the
// title menu and the FIRST ZONE prompt on the way; gives the screen once the
// first piece is in the well. An Enter again is harmless (the title menu
// ignores it); the menu and the prompt take every key, and a second digit
// or Enter would be typed into the prompt or turn the piece, so those go once.
export async function startGame(page, ref) {
  const m = ref.moments;
  await pressUntil(page, 'Enter', m.title_menu);
  await page.keyboard.press('Digit1');
  await waitForScreen(page, m.first_zone);
  await page.keyboard.press('Enter');
  return waitForScreen(page, {
    name: 'a piece in the well',
    check(screen) {
      const cells = pieceCells(screen, ref.well);
      return cells.length >= 1 && cells.length <= 4 ? null : `cells ${JSON.stringify(cells)}`;
    },
  });
}
