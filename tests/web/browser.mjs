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
// or a viewport with touch), in place of the desktop viewport.
export async function openBrowser({ viewport = { width: 960, height: 720 }, device = null, site = SITE } = {}) {
  const server = await serve(site);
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
    if (m.type() === 'error') errors.push(m.text());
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

// Waits until the canvas shows the moment's fixed part exactly; fails with
// what differed (and a screenshot of the page) when it never does.
export async function waitForMoment(page, moment, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  for (;;) {
    const screen = await readScreen(page);
    if (screen) {
      last = differences(screen, moment.pixels, moment.rect);
      if (last.count === 0) return screen;
    }
    if (Date.now() > end) {
      const shot = await keepScreenshot(page, moment.name);
      throw new Error(`the page never showed ${moment.name}: ${last ? last.count : 'no'} pixels differ` +
                      (last && last.first ? `, first ${JSON.stringify(last.first)}` : '') +
                      `; the page is in ${shot}`);
    }
    await page.waitForTimeout(100);
  }
}

// Waits until the canvas shows one picture for a while, then gives it.
export async function waitForSteadyScreen(page, steadyMs = 600, timeoutMs = 15000) {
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

// From the high-score screen into a game of set 1 from zone 1, checking the
// title menu and the FIRST ZONE prompt on the way.
export async function startGame(page, moments) {
  await page.keyboard.press('Enter');
  await waitForMoment(page, moments.title_menu);
  await page.keyboard.press('Digit1');
  await waitForMoment(page, moments.first_zone);
  await page.keyboard.press('Enter');
}
