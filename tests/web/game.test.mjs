// A game in the browser: the page starts on the high-score screen, a key
// leads to the title menu, set 1 and zone 1 start a game whose first piece
// falls, P pauses it, Esc ends it with GAME OVER in the well, and a key
// goes back to the high scores. The screens without anything random on
// them are compared whole, pixel for pixel, with the headless host's. In
// every engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  beforeTheSweep, clickOn, differences, engines, loadReference, openBrowser, pieceCells, pressUntil, readScreen,
  shows, startGame, waitForScreen,
} from './browser.mjs';

const ref = loadReference();
const m = ref.moments;

const lowestRow = (cells) => Math.max(...cells.map(([, r]) => r));

for (const engine of engines()) test(`a game from the high-score screen to GAME OVER [${engine}]`, async () => {
  const b = await openBrowser({ engine });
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
    await waitForScreen(page, m.high_scores);

    // Alt+Enter is the page's: full screen, and no key for the game (any key
    // would leave the high-score screen). The button does the same. (Headless
    // Firefox refuses every full screen: there it is only no key.)
    // Each change is waited for to its end (its fullscreenchange): WebKit
    // sets fullscreenElement as it begins to enter, and a request to leave
    // before it is in may be lost.
    const full = engine !== 'firefox';
    await page.evaluate(() => {
      window.fullscreenChanges = 0;
      document.addEventListener('fullscreenchange', () => { window.fullscreenChanges++; });
    });
    let changes = 0;
    const toggled = (inside) => page.waitForFunction(([inside, n]) => window.fullscreenChanges >= n &&
      (document.fullscreenElement !== null) === inside, [inside, ++changes]);
    for (const go of [() => page.keyboard.press('Alt+Enter'), () => clickOn(page, '.bz-full')]) {
      await go();
      if (full) await toggled(true);
      await go();
      if (full) await toggled(false);
    }
    // A key given to the game would leave the high-score screen at once: a
    // moment later it is still there (drawn anew at the canvas's size).
    await page.waitForTimeout(300);
    await waitForScreen(page, m.high_scores);

    // The first piece falls two rows.
    const before = pieceCells(await startGame(page, ref), ref.well);
    await waitForScreen(page, {
      name: 'the piece two rows lower',
      check(screen) {
        const now = pieceCells(screen, ref.well);
        return now.length === before.length && lowestRow(now) >= lowestRow(before) + 2
          ? null : `cells ${JSON.stringify(before)}, then ${JSON.stringify(now)}`;
      },
    });

    // P pauses: the PAUSED box shows and the piece stays where it is. A P
    // typed as the piece lands is dropped, so it goes again; a second one
    // typed as the box appears is flushed with the pause's first half second.
    const paused = await pressUntil(page, 'KeyP', m.paused);
    await page.waitForTimeout(2000);  // the time in which a piece would fall two rows
    const still = await readScreen(page);
    assert.equal(differences(still, paused, [ref.well.x, ref.well.y, 15 * ref.well.cell, 10 * ref.well.cell]).count,
                 0, 'nothing moves in the well while the game is paused');
    // A key ends the pause; one typed in that first half second is flushed.
    await pressUntil(page, 'Space', {
      name: 'the end of the pause',
      check: (screen) => (shows(screen, m.paused) ? 'the PAUSED box is still there' : null),
    });

    // Esc ends the game: 0.7 s later the sweep draws GAME OVER over the
    // whole well. An Esc typed as a piece lands is dropped, so it goes again
    // while the sweep has not begun; keys typed before its end are flushed.
    await pressUntil(page, 'Escape', m.game_over, { again: (screen) => beforeTheSweep(screen, ref), every: 1500 });
    // The picture drops keys typed while it is drawn; a second Enter would
    // leave the high-score screen, so it goes only while the picture shows.
    await pressUntil(page, 'Enter', m.high_scores, { again: (screen) => shows(screen, m.game_over) });

    // The game's keys never scroll or leave the page; keys the PC keyboard
    // lacks stay the browser's.
    await page.keyboard.press('F12');
    await page.waitForFunction(() => 'F12' in window.keptKeys);
    const kept = await page.evaluate(() => window.keptKeys);
    // (puppeteer's Enter is the keypad's in Firefox.)
    const enter = 'Enter' in kept ? 'Enter' : 'NumpadEnter';
    for (const code of [enter, 'Digit1', 'KeyP', 'Space', 'Escape']) assert.equal(kept[code], true, code);
    assert.equal(kept.F12, false, 'F12');
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
