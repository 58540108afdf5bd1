// A new record entered on the page is still there after a reload: the
// high-score table lives in the browser's storage. The test starts from a
// table of low scores that the first landed piece beats, put into the
// page's saved folder as the game itself writes it. The first key starts
// the page's sound. In every engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  beforeTheSweep, differences, engines, keepScreenshot, loadLowScores, loadReference, openBrowser,
  pressUntil, shows, startGame, waitForScreen
} from './browser.mjs';

const ref = loadReference();
const m = ref.moments;

for (const engine of engines()) test(`a new high score survives a reload [${engine}]`, async () => {
  const b = await openBrowser({ engine });
  try {
    const { page } = b;
    await page.goto(b.url);
    await loadLowScores(page, ref);

    // A game in which pieces are dropped until one has landed: the points
    // and blocks beside the well change. More Downs only drop the next piece.
    const started = await startGame(page, ref);
    await page.waitForFunction(() => Module.blokzapAudio && Module.blokzapAudio.state === 'running', null,
                               { timeout: 15000 });
    const status = [0, 64, 100, 30];
    await pressUntil(page, 'ArrowDown', {
      name: 'a landed piece',
      check: (screen) => (differences(screen, started, status).count > 0 ? null : 'the points are as at the start'),
    }, { every: 60 });
    // Esc while the next piece falls: one typed just as a piece lands is
    // dropped with the keys meant for that piece, so it goes again while the
    // sweep (0.7 s after the game ends) has not begun; keys typed before its
    // end are flushed.
    await pressUntil(page, 'Escape', m.game_over, { again: (screen) => beforeTheSweep(screen, ref), every: 1500 });

    // The picture drops keys typed while it is drawn; a second Enter would
    // end the name prompt, so it goes only while the picture shows. The
    // prompt takes every key: the name and its Enter go once.
    await pressUntil(page, 'Enter', m.name_prompt, { again: (screen) => shows(screen, m.game_over) });
    await page.keyboard.type('WEBTESTER');
    await page.keyboard.press('Enter');
    // The heading is the table's once it has faded in whole, with the rows
    // drawn before it; the first row is no longer a low score.
    const heading = [0, 0, 320, 68];
    const firstRow = [0, 68, 320, 12];
    const table = await waitForScreen(page, { name: 'the high-score table', rect: heading, pixels: m.low_scores.pixels });
    await keepScreenshot(page, 'new_record');
    assert.ok(differences(table, m.low_scores.pixels, firstRow).count > 0, 'a new first row');

    await page.reload();
    const again = await waitForScreen(page, { name: 'table_after_reload', rect: [0, 0, 320, 200], pixels: table });
    assert.equal(differences(again, table).count, 0);
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
