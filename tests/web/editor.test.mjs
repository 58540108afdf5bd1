// A zone edited on the editor's page is still there after a reload: the
// zones file is written into the browser's storage when the editor saves.
// The page is wider than 4:3, so the clicks reach the driver through the
// letterbox beside the picture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { differences, openBrowser, readScreen, waitForSteadyScreen } from './browser.mjs';

// A point of the 320 x 200 picture in the page's coordinates.
async function pageAt(page, x, y) {
  const r = await page.evaluate(() => {
    const c = Module.blokzapCanvas;
    const b = c.getBoundingClientRect();
    const p = Module.blokzapPicture;
    const k = b.width / c.width;  // page pixels per canvas pixel
    return { left: b.left + p.x * k, top: b.top + p.y * k, width: p.w * k, height: p.h * k };
  });
  return [r.left + ((x + 0.5) * r.width) / 320, r.top + ((y + 0.5) * r.height) / 200];
}

async function click(page, x, y) {
  await page.mouse.click(...(await pageAt(page, x, y)));
  await page.waitForTimeout(250);
}

test('an edited zone survives a reload', async () => {
  const b = await openBrowser({ viewport: { width: 1280, height: 720 } });
  try {
    const { page } = b;
    await page.goto(`${b.url}editor.html`);
    const start = await waitForSteadyScreen(page);
    assert.deepEqual(await page.evaluate(() => Module.blokzapPicture), { x: 160, y: 0, w: 960, h: 720 });
    // The first block of the set (the one chosen at the start) on three
    // cells of the grid, stored into zone 1 with ADD.
    await click(page, 12, 16);
    for (const [x, y] of [[59, 107], [69, 107], [78, 116]]) await click(page, x, y);
    await click(page, 259, 16);
    const edited = await waitForSteadyScreen(page);
    assert.ok(differences(edited, start).count > 0, 'the zone changed');

    await page.keyboard.press('Escape');
    await page.waitForTimeout(1000);
    await page.keyboard.press('KeyY');
    await page.waitForFunction(() => Module.blokzapExitCode === 0, null, { timeout: 10000 });

    await page.reload();
    await page.waitForTimeout(500);
    await page.mouse.move(...(await pageAt(page, 259, 16)));
    const again = await waitForSteadyScreen(page);
    assert.equal(differences(again, edited).count, 0, 'the editor starts with the edited zone');
    assert.deepEqual(b.errors, [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
