// The page on a phone, upright and on its side: a whole cycle played with
// taps alone. A tap on the picture leaves the high-score screen, the set
// buttons choose the block set, Enter takes the FIRST ZONE prompt, the play
// buttons move and turn the piece, Pause pauses, Esc ends the game with the
// GAME OVER picture as the headless host draws it, and the new record's
// name is typed on the phone's own keyboard (the Keyboard button). The
// record is still there after a reload. Each step shows the controls that
// serve it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  differences, engines, keepScreenshot, loadLowScores, loadReference, openBrowser, readScreen,
  waitForScreen, waitForSteadyScreen
} from './browser.mjs';
import {
  LANDSCAPE, PORTRAIT, control, dropPiece, piece, showing, shownControls, tap, tapUntil, turns, until,
} from './touch.mjs';

const ref = loadReference();
const m = ref.moments;
const wakeLock = (page) => page.evaluate(() => document.getElementById('blokzap').dataset.wakeLock);

for (const [shape, device] of [['portrait', PORTRAIT], ['landscape', LANDSCAPE]]) {
  for (const engine of engines('chromium')) test(`a whole cycle with taps alone, ${shape} [${engine}]`, async () => {
    const b = await openBrowser({ device });
    try {
      const { page } = b;
      await page.goto(b.url);
      await loadLowScores(page, ref);
      assert.equal(await page.evaluate(() => document.getElementById('blokzap').dataset.shape), shape);
      assert.deepEqual((await shownControls(page)).sort(),
        ['Download recording', 'Enter', 'Esc', 'Full screen', 'Open recording'], 'a screen that waits for a key');

      await tapUntil(page, 'picture', () => showing(page, m.title_menu));
      const menu = await shownControls(page);
      for (const name of ['1', '2', '3', 'Enter', 'Keyboard', 'Esc']) assert.ok(menu.includes(name), `${name} on the menu`);
      assert.ok(!menu.includes('Left'), 'no play buttons on the menu');
      await tapUntil(page, '1', () => showing(page, m.first_zone));
      await tapUntil(page, 'Enter', async () => (await shownControls(page)).includes('Turn'), { patience: 5000 });
      for (const name of ['Left', 'Right', 'Down', 'Turn', 'Pause', 'Sound', 'Esc']) {
        assert.ok((await shownControls(page)).includes(name), `${name} in play`);
      }
      assert.equal(await wakeLock(page), 'held', 'the screen stays on while the game runs');

      // A piece that looks different turned: the square is dropped first.
      let p = await until(page, 'a piece in the well', () => piece(page, ref.well));
      while (!turns(p)) p = await dropPiece(page, ref.well);
      // Two taps on Left move it two columns, a tap on Turn turns it.
      for (let i = 0; i < 2; i++) {
        const before = p;
        p = await tapUntil(page, 'Left', async () => {
          const now = await piece(page, ref.well);
          return now && now.shape === before.shape && now.left === before.left - 1 ? now : null;
        });
      }
      const unturned = p;
      p = await tapUntil(page, 'Turn', async () => {
        const now = await piece(page, ref.well);
        return now && now.shape !== unturned.shape && Math.abs(now.left - unturned.left) <= 2 ? now : null;
      });

      // Pause: the PAUSED box, a picture that stands still, Enter, and
      // Pause where it was, which goes on.
      const pauseAt = await control(page, 'Pause');
      await tapUntil(page, 'Pause', () => showing(page, m.paused));
      const paused = await readScreen(page);
      await until(page, 'the buttons of a pause', async () => (await shownControls(page)).includes('Enter'));
      assert.deepEqual(await control(page, 'Pause'), pauseAt, 'Pause where it was');
      await page.waitForTimeout(1500);
      const well = [ref.well.x, ref.well.y, ref.well.columns * ref.well.cell, ref.well.rows * ref.well.cell];
      assert.equal(differences(await readScreen(page), paused, well).count, 0, 'nothing moves while paused');
      await tapUntil(page, 'Pause', async () => !(await showing(page, m.paused)));

      // Down until the piece lands: a score above the table's lowest.
      await dropPiece(page, ref.well);

      // Esc ends the game: GAME OVER swept over the well, exactly as drawn
      // by the headless host.
      await tapUntil(page, 'Esc', async () => !(await shownControls(page)).includes('Turn'), { patience: 5000 });
      await waitForScreen(page, m.game_over, 15000);
      await tapUntil(page, 'Enter', async () => (await shownControls(page)).includes('Keyboard'), { patience: 4000 });
      assert.equal(await wakeLock(page), 'released', 'the screen may turn off after the game');

      // The name on the phone's keyboard: the Keyboard button gives the
      // field the focus, the phone's keys go into it, Enter ends the name.
      await tap(page, 'Keyboard');
      await until(page, 'the field has the focus', () => page.evaluate(() =>
        document.activeElement === document.querySelector('.bz-field')));
      assert.equal(await page.getByRole('button', { name: 'Keyboard', exact: true }).getAttribute('aria-pressed'), 'true');
      await waitForScreen(page, m.name_prompt);
      await page.keyboard.type('PHONE');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('E2');
      await page.keyboard.press('Enter');
      await until(page, 'the high-score screen', async () => !(await shownControls(page)).includes('Keyboard'));
      const table = await waitForSteadyScreen(page);
      await keepScreenshot(page, `phone_${shape}_new_record`);
      const heading = [0, 0, 320, 68];
      const firstRow = [0, 68, 320, 12];
      assert.equal(differences(table, m.low_scores.pixels, heading).count, 0, 'the high-score screen');
      assert.ok(differences(table, m.low_scores.pixels, firstRow).count > 0, 'a new first row');
      const saved = Buffer.from(await page.evaluate(() => [...Module.FS.readFile('/saved/BLOKZAP.SCO')]));
      assert.ok(saved.includes('PHONE2') && !saved.includes('PHONEE'), 'the name as typed, Backspace and all');
      assert.ok(await page.evaluate(() => document.activeElement !== document.querySelector('.bz-field')),
                'the phone\'s keyboard goes once the name is in');
      assert.ok((await shownControls(page)).length > 0, 'typing on the phone\'s keyboard leaves the controls');

      await page.reload();
      await waitForScreen(page, { name: `phone_${shape}_table_after_reload`, rect: [0, 0, 320, 200], pixels: table });
      assert.deepEqual(await b.errors(), [], 'the page reported no errors');
    } finally {
      await b.close();
    }
  });
}
