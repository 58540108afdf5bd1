// A zone edited on the editor's page is still there after a reload: the
// zones file is written into the browser's storage when the editor saves.
// The page is wider than 4:3, so the clicks reach the driver through the
// letterbox beside the picture. In every engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  differences, engines, loadReference, openBrowser, waitForScreen, waitForSteadyScreen,
} from './browser.mjs';
import { pictureAt } from './touch.mjs';

const { editor } = loadReference().moments;

async function click(page, x, y) {
  const at = await pictureAt(page, x, y);
  await page.mouse.click(at.x, at.y);
  await page.waitForTimeout(250);  // paces the clicks
}

for (const engine of engines()) test(`an edited zone survives a reload [${engine}]`, async () => {
  const b = await openBrowser({ engine, viewport: { width: 1280, height: 720 } });
  try {
    const { page } = b;
    await page.goto(`${b.url}editor.html`);
    const start = await waitForScreen(page, editor);
    assert.deepEqual(await page.evaluate(() => Module.blokzapPicture), { x: 160, y: 0, w: 960, h: 720 });
    // The first block of the set (the one chosen at the start) on three
    // cells of the grid, stored into zone 1 with ADD, which draws the zone's
    // thumbnail anew.
    await click(page, 12, 16);
    for (const [x, y] of [[59, 107], [69, 107], [78, 116]]) await click(page, x, y);
    await click(page, 259, 16);
    const thumbnail = [105, 7, 34, 51];
    await waitForScreen(page, {
      name: 'zone 1 stored',
      check: (screen) => (differences(screen, start, thumbnail).count > 0 ? null : 'the thumbnail is as it was'),
    });
    const edited = await waitForSteadyScreen(page);

    // Esc asks whether to save; the question takes every key.
    await page.keyboard.press('Escape');
    await waitForScreen(page, {
      name: 'the SAVE question',
      check: (screen) => (differences(screen, edited, [100, 80, 100, 20]).count > 0 ? null : 'no question'),
    });
    await page.keyboard.press('KeyY');
    await page.waitForFunction(() => Module.blokzapExitCode === 0, null, { timeout: 30000 });

    // The pointer goes where it was once the editor is there again.
    await page.reload();
    await waitForScreen(page, editor);
    // (A move away first: a driver may drop a move to where its pointer was.)
    for (const [x, y] of [[200, 150], [259, 16]]) {
      const at = await pictureAt(page, x, y);
      await page.mouse.move(at.x, at.y);
    }
    await waitForScreen(page, { name: 'the edited zone after a reload', rect: [0, 0, 320, 200], pixels: edited });
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
