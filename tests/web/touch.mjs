// What the browser tests of the page on a phone share: the touch controls
// found by their accessible names, taps and held fingers through the
// DevTools protocol, and the falling piece read off the screen.
import { devices } from 'playwright-core';
import { keepScreenshot, readScreen, shows } from './browser.mjs';

export const PORTRAIT = devices['Pixel 7'];
export const LANDSCAPE = devices['Pixel 7 landscape'];

// A phone-like page of width x height CSS pixels.
export function touchScreen(width, height) {
  return { viewport: { width, height }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
}

const CONTROLS = '.bz-pad button';

// Whether the canvas shows a moment of the reference screens now.
export async function showing(page, moment) {
  const screen = await readScreen(page);
  return screen !== null && shows(screen, moment);
}

// The names of the controls the page shows now.
export async function shownControls(page) {
  return page.$$eval(CONTROLS, (all) => all.filter((b) => b.getClientRects().length > 0)
    .map((b) => b.getAttribute('aria-label')));
}

// The control of that name that the page shows (its box in CSS pixels);
// fails when there is none.
export async function control(page, name) {
  const box = await page.getByRole('button', { name, exact: true }).boundingBox({ timeout: 10000 }).catch(() => null);
  if (!box) {
    const shot = await keepScreenshot(page, `no_control_${name}`);
    throw new Error(`the page shows no control "${name}" but ${await shownControls(page)}; the page is in ${shot}`);
  }
  return box;
}

const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

// Where the picture is on the page, in CSS pixels.
export async function pictureBox(page) {
  return page.evaluate(() => {
    // Page pixels a canvas pixel, each way: on a dense display the canvas
    // is the 320 x 200 picture, enlarged to 4:3.
    const c = Module.blokzapCanvas.getBoundingClientRect();
    const p = Module.blokzapPicture;
    const kx = c.width / Module.blokzapCanvas.width, ky = c.height / Module.blokzapCanvas.height;
    return { x: c.left + p.x * kx, y: c.top + p.y * ky, width: p.w * kx, height: p.h * ky };
  });
}

// A point of the 320 x 200 picture on the page.
export async function pictureAt(page, x, y) {
  const r = await pictureBox(page);
  return { x: r.x + ((x + 0.5) * r.width) / 320, y: r.y + ((y + 0.5) * r.height) / 200 };
}

// Fingers on the touch screen, through the DevTools protocol: each finger
// goes down and up on its own, so that several are held at once.
export class Fingers {
  static async on(page) {
    return new Fingers(await page.context().newCDPSession(page));
  }

  constructor(cdp) {
    this.cdp = cdp;
    this.down = new Map();
    this.next = 1;
  }

  async press(point) {
    const id = this.next++;
    this.down.set(id, { x: point.x, y: point.y, id });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [...this.down.values()] });
    return id;
  }

  async lift(id) {
    const finger = this.down.get(id);
    this.down.delete(id);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [finger] });
  }

  // The system takes the touch away (a notification, a gesture of its own).
  async cancel() {
    this.down.clear();
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  }
}

// A mouse click in the middle of the shown control of that name, in any
// engine (no locator of playwright's); false when the page shows none.
export async function clickControl(page, name) {
  const at = await page.evaluate((n) => {
    const b = [...document.querySelectorAll('.bz-pad button')]
      .find((e) => e.getAttribute('aria-label') === n && e.getClientRects().length);
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, name);
  if (at) await page.mouse.click(at.x, at.y);
  return Boolean(at);
}

export async function tap(page, name) {
  const at = centre(await control(page, name));
  await page.touchscreen.tap(at.x, at.y);
}

export async function tapPicture(page) {
  const at = centre(await pictureBox(page));
  await page.touchscreen.tap(at.x, at.y);
}

// Taps until the page answers: the game may rightly drop a tap (a landing
// flushes the keys, a screen darkens before it reads). Each tap is given
// `patience` ms to be answered; gives what answered() gave.
export async function tapUntil(page, name, answered, { patience = 2000, timeoutMs = 30000 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (name === 'picture') {
      await tapPicture(page);
    } else {
      await tap(page, name);
    }
    const wait = Date.now() + patience;
    do {
      const answer = await answered();
      if (answer) return answer;
      await page.waitForTimeout(100);
    } while (Date.now() < wait);
    if (Date.now() > end) throw new Error(`the page never answered a tap on ${name}`);
  }
}

// Waits until answered() gives something; fails after timeoutMs.
export async function until(page, what, answered, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const answer = await answered();
    if (answer) return answer;
    if (Date.now() > end) throw new Error(`never: ${what}`);
    await page.waitForTimeout(100);
  }
}

// The falling piece, read in the page from the canvas: its cells in the
// upper half of the well (where only the piece is; a cell is empty when all
// its pixels are black), its shape (the cells moved to the corner) and its
// place. Nothing when there is no piece there.
function readPiece(well) {
  const c = Module.blokzapCanvas;
  const p = Module.blokzapPicture;
  if (!c || c.hidden || !p) return null;
  const sx = (x) => p.x + Math.floor(((x + 0.5) * p.w) / 320);
  const sy = (y) => p.y + Math.floor(((y + 0.5) * p.h) / 200);
  const rows = well.rows / 2;
  const x0 = sx(well.x), y0 = sy(well.y);
  const w = sx(well.x + well.columns * well.cell - 1) - x0 + 1;
  const h = sy(well.y + rows * well.cell - 1) - y0 + 1;
  const data = c.getContext('2d').getImageData(x0, y0, w, h).data;
  const cells = [];
  for (let r = 0; r < rows; r++) {
    for (let col = 0; col < well.columns; col++) {
      let filled = false;
      for (let y = 0; y < well.cell && !filled; y++) {
        for (let x = 0; x < well.cell && !filled; x++) {
          const i = ((sy(well.y + r * well.cell + y) - y0) * w + sx(well.x + col * well.cell + x) - x0) * 4;
          filled = data[i] !== 0 || data[i + 1] !== 0 || data[i + 2] !== 0;
        }
      }
      if (filled) cells.push([col, r]);
    }
  }
  if (cells.length === 0 || cells.length > 4) return null;
  const left = Math.min(...cells.map(([x]) => x));
  const top = Math.min(...cells.map(([, y]) => y));
  const bottom = Math.max(...cells.map(([, y]) => y));
  const shape = cells.map(([x, y]) => `${x - left},${y - top}`).sort().join(' ');
  return { cells, left, top, bottom, shape };
}

export async function piece(page, well) {
  return page.evaluate(readPiece, well);
}

// Waits, looking at every picture the page shows, until the piece `from`
// has dropped `rows` rows or more; gives it there.
export async function pieceDropped(page, well, from, rows, timeoutMs = 5000) {
  const handle = await page.waitForFunction(({ read, well, from, rows }) => {
    const p = new Function(`return ${read}`)()(well);
    return p && p.shape === from.shape && p.top >= from.top + rows ? p : null;
  }, { read: readPiece.toString(), well, from, rows }, { polling: 'raf', timeout: timeoutMs });
  return handle.jsonValue();
}

// Waits, looking at every picture the page shows, for the next piece to
// come in at the top and drop `rows` rows; gives how long that took (ms).
export async function nextPieceDrop(page, well, rows, timeoutMs = 10000) {
  await page.evaluate(() => { window.bzWatch = { last: null, fresh: null, at: 0 }; });
  const handle = await page.waitForFunction(({ read, well, rows }) => {
    const p = new Function(`return ${read}`)()(well);
    const s = window.bzWatch;
    if (p && s.last && p.top < s.last.top) {
      s.fresh = p;
      s.at = performance.now();
    }
    if (p) s.last = p;
    return s.fresh && p && p.shape === s.fresh.shape && p.top >= s.fresh.top + rows ? performance.now() - s.at : 0;
  }, { read: readPiece.toString(), well, rows }, { polling: 'raf', timeout: timeoutMs });
  return handle.jsonValue();
}

// A piece that looks different once turned (not the square).
export const turns = (p) => p.shape !== '0,0 0,1 1,0 1,1';

// Taps Down until the piece has landed and the next one comes in at the
// top; gives the next one. A landing may complete the zone (its target's
// row cleared, as the pieces come): the bonus then waits for a key, which
// Enter gives. The buttons change under the finger as the game goes on, so
// each tap goes to whichever of the two the page shows then.
export async function dropPiece(page, well, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last = await piece(page, well);
  for (;;) {
    const at = await page.$$eval(CONTROLS, (all) => {
      const shown = all.filter((b) => b.getClientRects().length);
      const b = ['Down', 'Enter'].map((n) => shown.find((e) => e.getAttribute('aria-label') === n)).find(Boolean);
      if (!b) return null;
      const r = b.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    if (at) await page.touchscreen.tap(at.x, at.y);
    const wait = Date.now() + 300;
    do {
      const now = await piece(page, well);
      const next = now && (!last || now.top < last.top);
      last = now;
      if (next) return now;
    } while (Date.now() < wait);
    if (Date.now() > end) throw new Error('no piece landed');
  }
}
