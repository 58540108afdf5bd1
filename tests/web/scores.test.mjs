// A new record entered on the page is still there after a reload: the
// high-score table lives in the browser's storage. The test starts from a
// table of low scores that the first landed piece beats, put into the
// page's saved folder as the game itself writes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  differences, keepScreenshot, loadReference, openBrowser, startGame, waitForMoment,
  waitForSteadyScreen,
} from './browser.mjs';

const ref = loadReference();
const m = ref.moments;

test('a new high score survives a reload', async () => {
  const b = await openBrowser();
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForMoment(page, m.high_scores, 30000);
    await page.evaluate((bytes) => {
      Module.FS.writeFile('/saved/BLOKZAP.SCO', new Uint8Array(bytes));
      return new Promise((ok, fail) => Module.FS.syncfs(false, (e) => (e ? fail(String(e)) : ok())));
    }, [...ref.lowScores]);
    await page.reload();
    await waitForMoment(page, m.low_scores, 30000);

    // A game in which pieces are dropped until at least one has landed.
    await startGame(page, m);
    await page.waitForTimeout(500);
    for (let i = 0; i < 30; i++) {
      await page.keyboard.press('ArrowDown');
      await page.waitForTimeout(60);
    }
    // Esc while the next piece falls at its own pace: one typed just as a
    // piece lands is dropped with the keys meant for that piece.
    await page.waitForTimeout(1000);
    await page.keyboard.press('Escape');
    await waitForMoment(page, m.game_over, 10000);

    // The record's name, then the table as the game shows it next.
    await page.keyboard.press('Enter');
    await page.waitForTimeout(1500);
    await page.keyboard.type('WEBTESTER');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(1000);
    const table = await waitForSteadyScreen(page);
    await keepScreenshot(page, 'new_record');
    // The heading is the table's; the first row is no longer a low score.
    const heading = [0, 0, 320, 68];
    const firstRow = [0, 68, 320, 12];
    assert.equal(differences(table, m.low_scores.pixels, heading).count, 0, 'the high-score screen');
    assert.ok(differences(table, m.low_scores.pixels, firstRow).count > 0, 'a new first row');

    await page.reload();
    const again = await waitForMoment(page, { name: 'table_after_reload', rect: [0, 0, 320, 200], pixels: table },
                                      30000);
    assert.equal(differences(again, table).count, 0);
    assert.deepEqual(b.errors, [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
