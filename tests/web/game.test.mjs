// A game in the browser: the page starts on the high-score screen, a key
// leads to the title menu, set 1 and zone 1 start a game whose first piece
// falls, P pauses it, Esc ends it with GAME OVER in the well, and a key
// goes back to the high scores. The screens without anything random on
// them are compared whole, pixel for pixel, with the headless host's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  differences, filledCells, loadReference, openBrowser, readScreen, startGame, waitForMoment,
} from './browser.mjs';

const ref = loadReference();
const m = ref.moments;

// The cells of the upper half of the well, where only the falling piece is.
async function pieceCells(page) {
  return filledCells(await readScreen(page), ref.well, ref.well.rows / 2 + 4);
}
const lowestRow = (cells) => Math.max(...cells.map(([, r]) => r));

test('a game from the high-score screen to GAME OVER', async () => {
  const b = await openBrowser();
  try {
    const { page } = b;
    await page.goto(b.url);
    // Which keys the page kept from the browser, looked at once each key
    // event has been handled.
    await page.evaluate(() => {
      window.keptKeys = {};
      window.addEventListener('keydown', (e) => {
        setTimeout(() => { window.keptKeys[e.code] = e.defaultPrevented; });
      });
    });
    await waitForMoment(page, m.high_scores, 30000);

    // Alt+Enter is the page's: full screen, and no key for the game (any key
    // would leave the high-score screen). The button does the same.
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.click('.bz-full');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.click('.bz-full');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.waitForTimeout(300);
    await waitForMoment(page, m.high_scores, 1000);

    await startGame(page, m);

    // The first piece falls: at level 0 about a row a second.
    await page.waitForTimeout(1500);
    const before = await pieceCells(page);
    assert.ok(before.length >= 1 && before.length <= 4, `a piece in the well: ${JSON.stringify(before)}`);
    await page.waitForTimeout(2500);
    const after = await pieceCells(page);
    assert.equal(after.length, before.length, 'the same piece');
    assert.ok(lowestRow(after) >= lowestRow(before) + 2,
              `the piece fell: rows ${lowestRow(before)} then ${lowestRow(after)}`);

    // P pauses: the PAUSED box shows and the piece stays where it is.
    await page.keyboard.press('KeyP');
    await waitForMoment(page, m.paused, 3000);
    const paused = await readScreen(page);
    await page.waitForTimeout(2000);
    const still = await readScreen(page);
    assert.equal(differences(still, paused, [ref.well.x, ref.well.y, 15 * ref.well.cell, 10 * ref.well.cell]).count,
                 0, 'nothing moves in the well while the game is paused');
    await page.keyboard.press('Space');
    const deadline = Date.now() + 3000;
    while (differences(await readScreen(page), m.paused.pixels, m.paused.rect).count === 0) {
      assert.ok(Date.now() < deadline, 'a key ends the pause');
      await page.waitForTimeout(100);
    }

    // Esc ends the game: the sweep draws GAME OVER over the whole well.
    await page.keyboard.press('Escape');
    await waitForMoment(page, m.game_over, 10000);
    await page.keyboard.press('Enter');
    await waitForMoment(page, m.high_scores);

    // The game's keys never scroll or leave the page; keys the PC keyboard
    // lacks stay the browser's.
    await page.keyboard.press('F12');
    const kept = await page.evaluate(() => window.keptKeys);
    for (const code of ['Enter', 'Digit1', 'KeyP', 'Space', 'Escape']) assert.equal(kept[code], true, code);
    assert.equal(kept.F12, false, 'F12');
    assert.deepEqual(b.errors, [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
