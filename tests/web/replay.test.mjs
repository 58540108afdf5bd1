// Recordings on the page: a run played on the page and downloaded while it
// goes on verifies with the desktop's --verify (the same core); the desktop's
// golden recordings, dropped on the page or opened with its file picker,
// play there to their end, writing nothing; a file that is no recording
// says so on the page. On a phone a replay has buttons for its keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  NATIVE, differences, dropFile, engines, keepScreenshot, loadReference, openBrowser, pressUntil, startGame,
  waitForReplay, waitForScreen,
} from './browser.mjs';
import { PORTRAIT, shownControls, tapUntil, until } from './touch.mjs';

const ref = loadReference();
const m = ref.moments;
const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const golden = (name) => join(top, 'tests', 'replays', name);

// The page's end screen (the text screen and its buttons) says text.
async function waitForEnd(page, text, timeoutMs) {
  await page.waitForFunction((t) => {
    const screen = document.querySelector('.bz-text');
    return screen && !screen.hidden && screen.textContent.includes(t);
  }, text, { timeout: timeoutMs });
}

for (const engine of engines('chromium')) test(`a run recorded on the page verifies on the desktop [${engine}]`, async () => {
  const b = await openBrowser();
  const dir = mkdtempSync(join(tmpdir(), 'blokzap-page-recording-'));
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    const started = await startGame(page, ref);
    // Pieces dropped until one has landed (the points beside the well
    // change); the run goes on while it is downloaded.
    const status = [0, 64, 100, 30];
    await pressUntil(page, 'ArrowDown', {
      name: 'a landed piece',
      check: (screen) => (differences(screen, started, status).count > 0 ? null : 'the points are as at the start'),
    }, { every: 60 });
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Download recording' }).click(),
    ]);
    assert.match(download.suggestedFilename(), /^\d{8}-\d{6}-blokzap\.bzrec$/);
    const file = join(dir, download.suggestedFilename());
    await download.saveAs(file);
    // Small: a few seconds of play take a few kilobytes.
    const size = readFileSync(file).length;
    assert.ok(size > 100 && size < 20000, `${size} bytes`);

    const said = execFileSync(join(NATIVE, 'blokzap'), ['--verify', file, '--data', join(NATIVE, 'data')],
                              { cwd: dir, encoding: 'utf8' });
    // The game was still on when the run was cut: its line says so.
    assert.match(said, /^game 1: set 1, zone 1, points [1-9]\d*, lines \d+, blocks [1-9]\d* \(unfinished\)\nreplay verified\n$/);
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

// In every engine; in chromium the first recording is opened with the file
// picker, elsewhere dropped.
for (const engine of engines()) test(`desktop recordings play on the page to their end and write nothing [${engine}]`, async () => {
  const b = await openBrowser({ engine });
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);

    // A game that completes a zone, shown eight times as fast.
    if (engine === 'chromium') {
      await page.evaluate(() => { window.bzLeft = true; });
      const [chooser] = await Promise.all([
        page.waitForEvent('filechooser'),
        page.getByRole('button', { name: 'Open recording' }).click(),
      ]);
      await chooser.setFiles(golden('zone.bzrec'));
    } else {
      await dropFile(page, 'zone.bzrec', readFileSync(golden('zone.bzrec')));
    }
    await waitForReplay(page);
    assert.match(await page.evaluate(() => document.querySelector('.bz-status').textContent), /REPLAY of zone\.bzrec/);
    assert.ok(await page.evaluate(() => document.querySelector('.bz-save').hidden), 'no Download recording');
    await keepScreenshot(page, 'replay');
    await page.keyboard.press('Digit8');
    await waitForEnd(page, 'The replay of zone.bzrec has ended: the run went as it was recorded', 180000);
    await keepScreenshot(page, 'replay_ended');

    // Dropped on the end screen: a game that ends with a new record and a
    // typed name. The replay keeps the table in memory: the page's stored
    // files stay as they were (none).
    await dropFile(page, 'record.bzrec', readFileSync(golden('record.bzrec')));
    await waitForReplay(page);
    await page.keyboard.press('Digit8');
    await waitForEnd(page, 'The replay of record.bzrec has ended: the run went as it was recorded', 180000);
    const stored = await page.evaluate(() => new Promise((ok, fail) => {
      Module.FS.syncfs(true, (e) => (e ? fail(String(e)) : ok(Module.FS.readdir('/saved'))));
    }));
    assert.deepEqual(stored.filter((f) => f !== '.' && f !== '..'), []);

    // Back to playing: the page's own game.
    // (Clicked after the call has answered: the click reloads the page.)
    await page.evaluate(() => {
      const back = [...document.querySelectorAll('.bz-again')].find((e) => e.textContent === 'Back to playing');
      setTimeout(() => back.click());
    });
    await waitForScreen(page, m.high_scores);
    assert.equal(await page.title(), 'BLOKZAP');
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`a file that is no recording says so on the page [${engine}]`, async () => {
  const b = await openBrowser();
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    await dropFile(page, 'notes.bzrec', Buffer.from('these are not the droids\n'));
    await waitForEnd(page, 'notes.bzrec: not a BLOKZAP recording', 30000);
    await keepScreenshot(page, 'replay_damaged');
    assert.ok(await page.getByRole('button', { name: 'Back to playing' }).isVisible());
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`on a phone a replay shows the keys of a replay, and its Esc ends it [${engine}]`, async () => {
  const b = await openBrowser({ device: PORTRAIT });
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    await dropFile(page, 'zone.bzrec', readFileSync(golden('zone.bzrec')));
    await waitForReplay(page);
    await until(page, 'the keys of a replay', async () => {
      const shown = await shownControls(page);
      return ['Space', '1', '2', '4', '8', 'Esc'].every((name) => shown.includes(name));
    });
    const shown = await shownControls(page);
    for (const name of ['Left', 'Turn', 'Pause', 'Enter', 'Download recording']) {
      assert.ok(!shown.includes(name), `no ${name} in a replay`);
    }
    await tapUntil(page, 'Esc', () => page.evaluate(() => {
      const screen = document.querySelector('.bz-text');
      return screen && !screen.hidden && screen.textContent.includes('The replay of zone.bzrec was stopped at');
    }), { patience: 10000 });
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});
