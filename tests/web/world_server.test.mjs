// The world table from end to end: the game's page served by the real
// blokzap-server (with the build's verifier), a new record played on it and
// sent with Send to world table, the row seen on /world.html, and the run
// watched from there on the game's page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import {
  CHROMIUM_FLAGS, NATIVE, SITE, beforeTheSweep, differences, engines, keepScreenshot, loadLowScores, loadReference,
  pressUntil, shows, startGame
} from './browser.mjs';
import { until } from './touch.mjs';

const ref = loadReference();
const m = ref.moments;

// blokzap-server on a free port, with a home of its own; resolves to its
// address once it says it.
function startServer(home) {
  const server = spawn(join(NATIVE, 'blokzap-server'),
                       ['--listen', '127.0.0.1:0', '--site', SITE, '--verifier', join(NATIVE, 'blokzap'),
                        '--game-data', join(NATIVE, 'data'), '--verify-memory', '0'],
                       { env: { ...process.env, BLOKZAP_SERVER_HOME: home }, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((ok, fail) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(said);
      if (found) ok({ server, url: found[1] });
    });
    server.on('exit', (code) => fail(new Error(`blokzap-server ended (${code}): ${said}`)));
  });
}

for (const engine of engines('chromium')) test(`a record played on the served page is sent, shown on world.html and watched from there [${engine}]`, async () => {
  const home = mkdtempSync(join(tmpdir(), 'blokzap-world-server-'));
  const profile = mkdtempSync(join(tmpdir(), 'blokzap-chromium-'));
  const { server, url } = await startServer(home);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.BLOKZAP_CHROMIUM || '/usr/bin/chromium',
    headless: true, args: CHROMIUM_FLAGS, viewport: { width: 960, height: 720 },
  });
  const errors = [];
  try {
    const page = context.pages()[0] || (await context.newPage());
    page.on('pageerror', (e) => errors.push(String(e)));

    // A table of low scores, one piece landed, Esc, and a name with markup.
    await page.goto(url);
    await loadLowScores(page, ref);
    const started = await startGame(page, ref);
    await pressUntil(page, 'ArrowDown', {
      name: 'a landed piece',
      check: (screen) => (differences(screen, started, [0, 64, 100, 30]).count > 0 ? null : 'no points yet'),
    }, { every: 60 });
    await pressUntil(page, 'Escape', m.game_over, { again: (screen) => beforeTheSweep(screen, ref), every: 1500 });
    await pressUntil(page, 'Enter', m.name_prompt, { again: (screen) => shows(screen, m.game_over) });
    // The page's keys are the PC's: < and > are Shift with , and . held.
    await page.keyboard.type('E2E ');
    await page.keyboard.press('Shift+Comma');
    await page.keyboard.type('I');
    await page.keyboard.press('Shift+Period');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => Module.blokzapNewRow);
    const row = await page.evaluate(() => Module.blokzapNewRow);

    // Sent on the player's choice, verified by the server, the place shown.
    await page.getByRole('button', { name: 'Send to world table' }).click();
    let said = '';
    await until(page, 'the place won', async () => {
      said = await page.locator('.bz-status').textContent();
      return /^World table: place 1 for E2E <I> \(\d+ points\)$/.test(said);
    }, 60000).catch((e) => { throw new Error(`${e.message}; the page says: ${said}`); });
    const table = await (await fetch(`${url}api/table`)).json();
    assert.equal(table.total, 1);
    assert.equal(table.rows[0].name, 'E2E <I>');
    assert.equal(table.rows[0].points, row.points);
    const hash = table.rows[0].hash;

    // On the world table's page, the name as text.
    await page.goto(`${url}world.html`);
    await page.waitForFunction(() => document.body.dataset.loaded === 'all');
    const rows = page.locator('.wt-row');
    assert.equal(await rows.count(), 1);
    assert.match(await rows.first().locator('canvas.wt-line').getAttribute('aria-label'), /^1\. E2E <I>, /);
    assert.equal(await page.locator('.wt-row i').count(), 0);
    await keepScreenshot(page, 'world_server_table');

    // Watched from there: the game's page plays the stored recording to its end.
    await rows.first().getByRole('link', { name: 'WATCH' }).click();
    await page.waitForFunction(() => document.title === 'BLOKZAP replay');
    assert.equal(new URL(page.url()).searchParams.get('replay'), `/api/runs/${hash}/recording`);
    await page.keyboard.press('Digit8');
    await page.waitForFunction(() => {
      const s = document.querySelector('.bz-text');
      return s && !s.hidden && s.textContent.includes('has ended: the run went as it was recorded');
    }, null, { timeout: 180000 });
    await keepScreenshot(page, 'world_server_watched');
    assert.deepEqual(errors, [], 'the pages reported no errors');
  } finally {
    await context.close();
    server.kill('SIGTERM');
    rmSync(profile, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  }
});
