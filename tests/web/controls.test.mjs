// The touch controls themselves: several fingers at once, a touch taken
// away, a button that acts as it is touched, a page that keeps the fingers'
// gestures for the game, controls that never cover the picture on phones
// and tablets of every shape, none on a desktop, and the zone editor's page
// played with taps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  differences, engines, loadReference, openBrowser, waitForScreen, waitForSteadyScreen,
} from './browser.mjs';
import {
  Fingers, PORTRAIT, control, dropPiece, nextPieceDrop, piece, pictureAt, pictureBox, pieceDropped, showing,
  shownControls, tap, tapUntil, touchScreen, turns, until,
} from './touch.mjs';

const ref = loadReference();
const m = ref.moments;
const held = (page) => page.$$eval('.bz-pad button.bz-held', (all) => all.map((b) => b.getAttribute('aria-label')));
const centre = (box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

// From the high-score screen into a game, with taps.
async function startGame(page) {
  await waitForScreen(page, m.high_scores);
  await tapUntil(page, 'picture', () => showing(page, m.title_menu));
  await tapUntil(page, '1', () => showing(page, m.first_zone));
  await tapUntil(page, 'Enter', async () => (await shownControls(page)).includes('Turn'), { patience: 5000 });
}

for (const engine of engines('chromium')) test(`several fingers at once, and a button held across a landing [${engine}]`, async () => {
  const b = await openBrowser({ device: PORTRAIT });
  try {
    const { page } = b;
    await page.goto(b.url);
    await startGame(page);
    const fingers = await Fingers.on(page);
    let p;

    // Down held: the piece drops row after row (the typematic); Turn tapped
    // meanwhile with a second finger turns it, and Down stays held until
    // its own finger lifts. A piece low in the well may land before the
    // tap comes (a new piece then stands at the top): then again with the
    // next piece that turns.
    for (let attempt = 1; ; attempt++) {
      p = await until(page, 'a piece', () => piece(page, ref.well));
      while (!turns(p)) p = await dropPiece(page, ref.well);
      const down = await fingers.press(centre(await control(page, 'Down')));
      const dropped = await pieceDropped(page, ref.well, p, 2);
      const turn = await fingers.press(centre(await control(page, 'Turn')));
      assert.deepEqual((await held(page)).sort(), ['Down', 'Turn']);
      await fingers.lift(turn);  // before Turn repeats: one turn
      assert.deepEqual(await held(page), ['Down']);
      const outcome = await until(page, 'Turn turns the piece while Down is held, or it lands', async () => {
        const now = await piece(page, ref.well);
        if (!now) return null;
        if (now.top >= dropped.top && now.shape !== dropped.shape) return 'turned';
        return now.top < dropped.top ? 'landed' : null;
      }, 5000);
      assert.deepEqual(await held(page), ['Down']);
      await fingers.lift(down);
      assert.deepEqual(await held(page), []);
      if (outcome === 'turned') break;
      assert.ok(attempt < 4, 'every piece landed before the tap on Turn came');
    }

    // A button held across a landing stays held: the next piece drops as
    // fast (falling by itself it would take two seconds for two rows). The
    // piece lands at the right, where it cannot fill the zone's gap and
    // complete the zone (whose bonus would wait for a key).
    p = await dropPiece(page, ref.well);
    for (let i = 0; i < 4; i++) {
      const before = p;
      p = await tapUntil(page, 'Right', async () => {
        const now = await piece(page, ref.well);
        return now && now.shape === before.shape && now.left === before.left + 1 ? now : null;
      });
    }
    const hold = await fingers.press(centre(await control(page, 'Down')));
    const took = await nextPieceDrop(page, ref.well, 2);
    await fingers.lift(hold);
    assert.ok(took < 1000, `the held Down dropped the next piece two rows in ${took} ms`);
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`a touch taken away, or the page losing the focus, leaves no key held [${engine}]`, async () => {
  const b = await openBrowser({ device: PORTRAIT });
  try {
    const { page } = b;
    await page.goto(b.url);
    await startGame(page);
    const fingers = await Fingers.on(page);
    // A touch taken away by the system, and one held while the page loses
    // the focus: the key goes up, so it does not repeat.
    let p = await until(page, 'a piece', () => piece(page, ref.well));
    for (const takeAway of [() => fingers.cancel(), () => page.evaluate(() => window.dispatchEvent(new Event('blur')))]) {
      if (p.top > 2) p = await dropPiece(page, ref.well);
      await fingers.press(centre(await control(page, 'Left')));
      await takeAway();
      assert.deepEqual(await held(page), []);
      await page.waitForTimeout(1500);  // a held Left would reach the wall by now
      const now = await piece(page, ref.well);
      assert.ok(now && now.shape === p.shape && now.left >= p.left - 1,
                `no key held: the piece went from column ${p.left} to ${now && now.left}`);
      if (fingers.down.size) await fingers.lift([...fingers.down.keys()][0]);
      p = now;
    }
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`a button acts as the finger touches it; the page keeps taps, long presses and double taps [${engine}]`, async () => {
  const b = await openBrowser({ device: PORTRAIT });
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    const fingers = await Fingers.on(page);
    const enter = await fingers.press(centre(await control(page, 'Enter')));
    await waitForScreen(page, m.title_menu);  // the finger is still down
    await fingers.lift(enter);

    // Every control a real button with its name, large enough for a finger.
    const names = await page.$$eval('.bz-pad button', (all) => all.map((e) => [
      e.tagName, e.getAttribute('aria-label'), getComputedStyle(e).touchAction]));
    for (const name of ['Left', 'Right', 'Down', 'Turn', 'Enter', 'Esc', 'Pause', 'Sound', '1', '2', '3',
      'Keyboard', 'Full screen']) {
      assert.ok(names.some(([tag, label, touch]) => tag === 'BUTTON' && label === name && touch === 'none'), name);
    }

    // Double taps and a long press on the picture and beside the controls:
    // no zoom, no scrolling, nothing selected.
    const pad = await page.locator('.bz-pad-a').boundingBox();
    const where = [centre(await pictureBox(page)), { x: pad.x + 4, y: pad.y + 4 }];
    for (const at of where) {
      await page.touchscreen.tap(at.x, at.y);
      await page.touchscreen.tap(at.x, at.y);
    }
    const long = await fingers.press(centre(await pictureBox(page)));
    await page.waitForTimeout(1200);
    await fingers.lift(long);
    await page.mouse.wheel(0, 400);
    await page.waitForTimeout(300);
    const view = await page.evaluate(() => ({
      scale: visualViewport.scale, x: scrollX, y: scrollY, selected: String(getSelection()),
      overscroll: getComputedStyle(document.body).overscrollBehaviorY,
      touch: getComputedStyle(document.getElementById('blokzap')).touchAction,
      select: getComputedStyle(document.getElementById('blokzap')).userSelect,
    }));
    assert.deepEqual(view, { scale: 1, x: 0, y: 0, selected: '', overscroll: 'none', touch: 'none', select: 'none' });
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

// The controls shown lie inside the page, outside the picture and are 48
// CSS pixels at least each way.
async function checkPlaces(page, what) {
  const pic = await pictureBox(page);
  const view = page.viewportSize();
  const boxes = await page.$$eval('.bz-pad button', (all) => all.filter((b) => b.getClientRects().length)
    .map((b) => { const r = b.getBoundingClientRect(); return [b.getAttribute('aria-label'), r.x, r.y, r.width, r.height]; }));
  assert.ok(boxes.length >= 3, `${what}: controls shown`);
  const e = 0.01;
  for (const [name, x, y, w, h] of boxes) {
    const where = `${what}: ${name} at ${x},${y} ${w}x${h}, picture ${JSON.stringify(pic)}`;
    assert.ok(w >= 48 && h >= 48, `${where} is too small`);
    assert.ok(x >= -e && y >= -e && x + w <= view.width + e && y + h <= view.height + e, `${where} leaves the page`);
    const apart = x + w <= pic.x + e || x >= pic.x + pic.width - e || y + h <= pic.y + e || y >= pic.y + pic.height - e;
    assert.ok(apart, `${where} covers the picture`);
  }
  return boxes.length;
}

for (const engine of engines('chromium')) test(`no control covers the picture on phones and tablets of every shape [${engine}]`, async () => {
  // The picture at the top at full width, or as tall as the page, where
  // that leaves the controls their room (a small phone on its side has a
  // smaller picture).
  for (const [width, height, shape, whole] of [[360, 640, 'portrait', true], [412, 915, 'portrait', true],
    [768, 1024, 'portrait', true], [915, 412, 'landscape', true], [640, 360, 'landscape', false]]) {
    const b = await openBrowser({ device: touchScreen(width, height) });
    try {
      const { page } = b;
      const what = `${width}x${height}`;
      await page.goto(b.url);
      await waitForScreen(page, m.high_scores);
      const pic = await pictureBox(page);
      assert.equal(await page.evaluate(() => document.getElementById('blokzap').dataset.shape), shape, what);
      if (shape === 'portrait') {
        assert.ok(pic.y < 1 && (pic.width > width - 1 || !whole), `${what}: ${JSON.stringify(pic)}`);
      } else {
        assert.ok(pic.height > height - 1 || !whole, `${what}: ${JSON.stringify(pic)}`);
      }
      assert.ok(Math.abs(pic.width / pic.height - 4 / 3) < 0.01, `${what}: 4:3`);
      await checkPlaces(page, `${what}, high scores`);
      await tapUntil(page, 'picture', () => showing(page, m.title_menu));
      await checkPlaces(page, `${what}, title menu`);
      await tapUntil(page, '1', () => showing(page, m.first_zone));
      await tapUntil(page, 'Enter', async () => (await shownControls(page)).includes('Turn'), { patience: 5000 });
      await checkPlaces(page, `${what}, in play`);
      assert.deepEqual(await b.errors(), [], 'the page reported no errors');
    } finally {
      await b.close();
    }
  }
});

for (const engine of engines('chromium')) test(`a desktop page shows no control; a key hides them on a phone and a touch brings them back [${engine}]`, async () => {
  const desk = await openBrowser();
  try {
    const { page } = desk;
    await page.goto(desk.url);
    await waitForScreen(page, m.high_scores);
    assert.deepEqual(await shownControls(page), []);
    assert.deepEqual(await page.evaluate(() => Module.blokzapPicture), { x: 0, y: 0, w: 960, h: 720 });
    assert.ok(await page.locator('.bz-full').isVisible(), 'the full-screen button in its corner');
  } finally {
    await desk.close();
  }
  const phone = await openBrowser({ device: PORTRAIT });
  try {
    const { page } = phone;
    await page.goto(phone.url);
    await waitForScreen(page, m.high_scores);
    assert.ok((await shownControls(page)).length > 0);
    await page.keyboard.press('Shift');
    await until(page, 'the controls go', async () => (await shownControls(page)).length === 0);
    const whole = await pictureBox(page);
    assert.ok(whole.y > 200, `the picture in the middle of the page: ${JSON.stringify(whole)}`);
    await page.touchscreen.tap(5, 5);
    await until(page, 'the controls come back', async () => (await shownControls(page)).length > 0);
    assert.deepEqual(await phone.errors(), [], 'the page reported no errors');
  } finally {
    await phone.close();
  }
});

for (const engine of engines('chromium')) test(`the zone editor with taps: blocks placed, one erased, the zone kept [${engine}]`, async () => {
  const b = await openBrowser({ device: PORTRAIT });
  try {
    const { page } = b;
    await page.goto(`${b.url}editor.html`);
    const start = await waitForSteadyScreen(page);
    const names = await shownControls(page);
    for (const name of ['Left', 'Right', 'Esc', 'Y', 'N', 'Erase', 'Full screen']) assert.ok(names.includes(name), name);
    const tapAt = async (x, y) => {
      const at = await pictureAt(page, x, y);
      await page.touchscreen.tap(at.x, at.y);
      await page.waitForTimeout(250);
    };
    // The first block on three cells, then Erase on and the last one
    // emptied again: two blocks stored into zone 1 with ADD.
    // The grid is compared with the mouse's pointer away from it (where a tap
    // does nothing).
    await tapAt(12, 16);
    for (const [x, y] of [[59, 107], [69, 107], [78, 116]]) await tapAt(x, y);
    await tapAt(300, 185);
    const three = await waitForSteadyScreen(page);
    await tap(page, 'Erase');
    assert.equal(await page.getByRole('button', { name: 'Erase', exact: true }).getAttribute('aria-pressed'), 'true');
    await tapAt(78, 116);
    await tap(page, 'Erase');
    await tapAt(259, 16);
    const edited = await waitForSteadyScreen(page);
    const grid = [55, 100, 40, 25];
    assert.ok(differences(three, start, grid).count > 0, 'blocks placed');
    assert.ok(differences(edited, three, grid).count > 0, 'one erased');
    assert.ok(differences(edited, start, grid).count > 0, 'two left');

    // Esc asks whether to save (the question takes every key); Y saves.
    await tap(page, 'Esc');
    await waitForScreen(page, {
      name: 'the SAVE question',
      check: (screen) => (differences(screen, edited, [100, 80, 100, 20]).count > 0 ? null : 'no question'),
    });
    await tap(page, 'Y');
    await page.waitForFunction(() => Module.blokzapExitCode === 0, null, { timeout: 30000 });
    assert.deepEqual(await shownControls(page), [], 'the controls go with the program');

    await page.reload();
    const again = await waitForSteadyScreen(page);
    assert.equal(differences(again, edited, grid).count, 0, 'the editor starts with the edited zone');
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
