// The world table on the page, against a stand-in for the server's API
// beside the site: a new record is sent only when the player presses Send
// to world table, with the recording the page would download (which
// verifies on the desktop), and the answer is shown; a page from a site
// without a world table offers none; /?replay=PATH plays a recording of the
// site and refuses any other address; world.html shows the rows in the
// game's font, names as text, with Watch and Download, on a phone too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  NATIVE, beforeTheSweep, differences, engines, keepScreenshot, loadLowScores, loadReference, openBrowser,
  pressUntil, shows, startGame, waitForScreen
} from './browser.mjs';
import { PORTRAIT, control, shownControls, touchScreen, until } from './touch.mjs';

const ref = loadReference();
const m = ref.moments;
const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const INFO = { service: 'blokzap-world-table', version: '1.0.0' };

// The stand-in API: answers (a list, one taken per request, the last kept)
// for each "METHOD /path"; every request is kept with its body.
function standIn(answers) {
  const requests = [];
  const api = async (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (!path.startsWith('/api/')) return false;
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const key = `${req.method} ${path}`;
    requests.push({ key, url: req.url, type: req.headers['content-type'], body: Buffer.concat(chunks) });
    const list = answers[key];
    const a = !list ? { status: 404, json: { error: 'not found' } } : list.length > 1 ? list.shift() : list[0];
    const body = a.bytes || Buffer.from(JSON.stringify(a.json));
    res.writeHead(a.status, { 'Content-Type': a.bytes ? 'application/octet-stream' : 'application/json',
                              ...(a.headers || {}) });
    res.end(body);
    return true;
  };
  return { api, requests };
}

// From the page's high-score screen to a new row of its table: the table
// made of low scores first, one piece landed, Esc, and the name typed.
async function setANewRecord(page, url, name) {
  await page.goto(url);
  await loadLowScores(page, ref);
  const started = await startGame(page, ref);
  const status = [0, 64, 100, 30];
  await pressUntil(page, 'ArrowDown', {
    name: 'a landed piece',
    check: (screen) => (differences(screen, started, status).count > 0 ? null : 'the points are as at the start'),
  }, { every: 60 });
  await pressUntil(page, 'Escape', m.game_over, { again: (screen) => beforeTheSweep(screen, ref), every: 1500 });
  await pressUntil(page, 'Enter', m.name_prompt, { again: (screen) => shows(screen, m.game_over) });
  // The button is not there before the row is.
  assert.ok(!(await page.getByRole('button', { name: 'Send to world table' }).isVisible()));
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => Module.blokzapNewRow);
  return page.evaluate(() => Module.blokzapNewRow);
}

const lineSays = (page, pattern) => until(page, `the line saying ${pattern}`, async () =>
  pattern.test((await page.locator('.bz-status').textContent()) || ''), 30000);

for (const engine of engines('chromium')) test(`a new record is sent on the player's choice, and the place or the reason shown [${engine}]`, async () => {
  const JOB = 'ab12'.repeat(16);
  const rows = [{ name: 'WEBTESTER', points: 10, set: 1, zone: 1, lines: 0, blocks: 1,
                  played_at: '2026-12-15T10:30:00Z', length_ms: 9000, place: 7 }];
  const { api, requests } = standIn({
    'GET /api/info': [{ status: 200, json: INFO }],
    // Failing, busy, then not verified at once: asked again at its job.
    'POST /api/runs': [{ status: 500, json: { error: 'every server that took it stopped', kind: 'server' } },
                       { status: 503, json: { error: 'busy' }, headers: { 'Retry-After': '5' } },
                       { status: 202, json: { hash: JOB, state: 'waiting', job: `api/jobs/${JOB}` },
                         headers: { 'Retry-After': '1', Location: `jobs/${JOB}` } }],
    [`GET /api/jobs/${JOB}`]: [{ status: 202, json: { hash: JOB, state: 'working' }, headers: { 'Retry-After': '1' } },
                               { status: 201, json: { hash: JOB, rows } }],
  });
  const b = await openBrowser({ api });
  const dir = mkdtempSync(join(tmpdir(), 'blokzap-world-'));
  try {
    const { page } = b;
    const row = await setANewRecord(page, b.url, 'WEBTESTER');
    assert.equal(row.name, 'WEBTESTER');
    assert.equal(requests.filter((r) => r.key === 'POST /api/runs').length, 0, 'nothing sent unasked');
    const send = page.getByRole('button', { name: 'Send to world table' });
    await send.waitFor({ state: 'visible' });
    await keepScreenshot(page, 'world_send_offered');

    // Failing, then busy: said so, and the button stays for another try.
    await send.click();
    await lineSays(page, /^Not sent: the world table answered 500: every server that took it stopped$/);
    await send.waitFor({ state: 'visible' });
    await send.click();
    await lineSays(page, /^Not sent: the world table is busy, try again in 5 s$/);
    await send.waitFor({ state: 'visible' });
    await send.click();
    await lineSays(page, /^The world table is verifying the run…$/);
    await lineSays(page, /^World table: place 7 for WEBTESTER \(10 points\)$/);
    await keepScreenshot(page, 'world_sent');
    assert.ok(!(await send.isVisible()), 'a stored run is not offered again');

    // What went is a recording of the run that proves the row.
    const posts = requests.filter((r) => r.key === 'POST /api/runs');
    assert.equal(posts.length, 3);
    assert.equal(requests.filter((r) => r.key === `GET /api/jobs/${JOB}`).length, 2);
    assert.equal(posts[2].type, 'application/octet-stream');
    for (const post of posts) assert.deepEqual([...post.body.subarray(0, 4)], [0x89, 0x42, 0x5a, 0x52]);
    const file = join(dir, 'sent.bzrec');
    writeFileSync(file, posts[2].body);
    const said = JSON.parse(execFileSync(join(NATIVE, 'blokzap'),
                                         ['--verify', file, '--data', join(NATIVE, 'data'), '--json'],
                                         { cwd: dir, encoding: 'utf8' }));
    assert.equal(said.result, 'verified');
    assert.deepEqual(said.records.map((r) => [r.name, r.points, r.place]), [['WEBTESTER', row.points, row.place]]);
    assert.deepEqual((await b.errors()).filter((e) => !/50[03]/.test(e)), [], 'the page reported no errors');
  } finally {
    await b.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

for (const engine of engines('chromium')) test(`on a phone the touch button sends the run, and a refusal says why [${engine}]`, async () => {
  const { api, requests } = standIn({
    'GET /api/info': [{ status: 200, json: INFO }],
    'POST /api/runs': [{ status: 422, json: { error: 'the replay differs from the recording', at_ms: 1234 } }],
  });
  const b = await openBrowser({ api, device: PORTRAIT });
  try {
    const { page } = b;
    await setANewRecord(page, b.url, 'PHONE');
    // The keyboard hid the controls; a touch brings them back (and, on the
    // picture, goes on to the title menu): Send to world table is there.
    await page.touchscreen.tap(100, 100);
    await until(page, 'Send to world table among the controls',
                async () => (await shownControls(page)).includes('Send to world table'));
    const box = await control(page, 'Send to world table');
    assert.ok(box.width >= 48 && box.height >= 48, JSON.stringify(box));
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await lineSays(page, /^The world table refused the run: the replay differs from the recording$/);
    await keepScreenshot(page, 'world_refused_phone');
    assert.equal(requests.filter((r) => r.key === 'POST /api/runs').length, 1);
    assert.ok(!(await page.getByRole('button', { name: 'Send to world table' }).isVisible()));
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`a page from a site without a world table offers none [${engine}]`, async () => {
  for (const info of [null, { service: 'something-else' }]) {
    const { api } = standIn(info ? { 'GET /api/info': [{ status: 200, json: info }] } : {});
    const b = await openBrowser({ api });
    try {
      const { page } = b;
      await page.goto(b.url);
      await waitForScreen(page, m.high_scores);
      await page.waitForFunction(() => document.querySelector('.bz-root').dataset.world === 'no');
      for (const name of ['World table', 'Send to world table']) {
        assert.ok(!(await page.getByRole('button', { name }).isVisible()), name);
      }
    } finally {
      await b.close();
    }
  }
});

for (const engine of engines('chromium')) test(`/?replay= plays a recording of the site and refuses any other address [${engine}]`, async () => {
  const recording = readFileSync(join(top, 'tests', 'replays', 'record.bzrec'));
  const { api } = standIn({
    'GET /api/info': [{ status: 200, json: INFO }],
    'GET /api/runs/ab12/recording': [{ status: 200, bytes: recording }],
  });
  const b = await openBrowser({ api });
  try {
    const { page } = b;
    await page.goto(`${b.url}?replay=/api/runs/ab12/recording`);
    await page.waitForFunction(() => document.title === 'BLOKZAP replay');
    assert.match(await page.locator('.bz-status').textContent(), /REPLAY of ab12\.bzrec/);
    await page.keyboard.press('Digit8');
    await page.waitForFunction(() => {
      const s = document.querySelector('.bz-text');
      return s && !s.hidden && s.textContent.includes('The replay of ab12.bzrec has ended: the run went as it was recorded');
    }, null, { timeout: 180000 });
    // Back to playing leaves the replay's address.
    await Promise.all([page.waitForNavigation(), page.getByRole('button', { name: 'Back to playing' }).click()]);
    await page.waitForFunction(() => typeof Module !== 'undefined');
    await waitForScreen(page, m.high_scores);
    assert.equal(new URL(page.url()).search, '');

    for (const path of ['http://example.com/run.bzrec', '//example.com/run.bzrec', '/\\example.com/x']) {
      await page.goto(`${b.url}?replay=${encodeURIComponent(path)}`);
      await waitForScreen(page, m.high_scores);
      assert.equal(await page.title(), 'BLOKZAP');
      assert.equal(await page.locator('.bz-status').textContent(), `Not played: ${path} is no recording of this site`);
    }
    await page.goto(`${b.url}?replay=/api/runs/none/recording`);
    await waitForScreen(page, m.high_scores);
    assert.match(await page.locator('.bz-status').textContent(), /^Not played: \/api\/runs\/none\/recording: the server answered 404$/);
    assert.deepEqual((await b.errors()).filter((e) => !/404/.test(e)), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`world.html shows the rows in the game's font, names as text, with Watch and Download [${engine}]`, async () => {
  const hostile = '<img src=x onerror="window.__bad=1">';
  const row = (place, name, set) => ({ name, points: 100000 - place * 1000, set, zone: 3, lines: 40, blocks: 90,
                                       played_at: '2026-12-15T10:30:00Z', length_ms: 60000, place,
                                       hash: `h${place}` });
  const all = [row(1, 'ANNA', 3), row(2, hostile, 1), row(3, 'JÖRG ß', 2)];
  for (let i = 4; i <= 14; i++) all.push(row(i, `PLAYER${i}`, 1 + (i % 3)));
  const { api, requests } = standIn({
    'GET /api/info': [{ status: 200, json: INFO }],
    'GET /api/table': [{ status: 200, json: { set: 'all', total: all.length, rows: all } }],
  });
  const b = await openBrowser({ api, viewport: { width: 960, height: 720 } });
  try {
    const { page } = b;
    // Reached from the game's page, when the world table is there.
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    const [world] = await Promise.all([
      b.context.waitForEvent('page'),
      page.getByRole('button', { name: 'World table' }).click(),
    ]);
    await world.waitForFunction(() => document.body.dataset.loaded === 'all');
    assert.equal(new URL(world.url()).pathname, '/world.html');

    const lines = world.locator('.wt-row canvas.wt-line');
    assert.equal(await lines.count(), all.length);
    // The name is text (the canvas's fallback and label), never markup.
    const second = world.locator('.wt-row').nth(1);
    assert.equal(await second.locator('canvas.wt-line').getAttribute('aria-label'),
                 `2. ${hostile}, 98000 points, zone 3, set 1`);
    assert.equal(await world.locator('img').count(), 0);
    assert.equal(await world.evaluate(() => window.__bad), undefined);
    // Drawn with the game's font: the name's pen (palette 56) is on the canvas.
    const pens = await world.evaluate(() => {
      const c = document.querySelector('.wt-row canvas.wt-line');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const seen = new Set();
      for (let i = 0; i < d.length; i += 4) if (d[i + 3]) seen.add(`${d[i]},${d[i + 1]},${d[i + 2]}`);
      return [...seen];
    });
    assert.ok(pens.includes('255,146,8'), `the name's orange among ${pens.slice(0, 12)}`);

    // Watch opens the game's page playing the run; Download gives its file.
    assert.equal(await second.getByRole('link', { name: 'WATCH' }).getAttribute('href'),
                 './?replay=/api/runs/h2/recording');
    const download = second.getByRole('link', { name: 'DOWNLOAD' });
    assert.equal(await download.getAttribute('href'), 'api/runs/h2/recording');
    assert.equal(await download.getAttribute('download'), 'h2.bzrec');
    await keepScreenshot(world, 'world_960x720');

    // A block set of its own.
    await world.getByRole('button', { name: 'Set 3' }).click();
    await world.waitForFunction(() => document.body.dataset.loaded === '3');
    assert.ok(requests.some((r) => r.url.startsWith('/api/table?set=3&')), requests.map((r) => r.url).join(' '));
    assert.deepEqual(await b.errors(), [], 'the pages reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`world.html fits a phone [${engine}]`, async () => {
  const rows = [];
  for (let i = 1; i <= 8; i++) {
    rows.push({ name: i === 1 ? 'ABCDEFGHIJKLM' : `P${i}`, points: 999999999 - i, set: 1 + (i % 3), zone: 12,
                lines: 1, blocks: 2, played_at: null, length_ms: 1, place: i, hash: `h${i}` });
  }
  const { api } = standIn({
    'GET /api/table': [{ status: 200, json: { set: 'all', total: rows.length, rows } }],
  });
  const b = await openBrowser({ api, device: touchScreen(360, 640) });
  try {
    const { page } = b;
    await page.goto(`${b.url}world.html`);
    await page.waitForFunction(() => document.body.dataset.loaded === 'all');
    // Nothing wider than the screen; the buttons large enough for a finger.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
    const watch = await page.locator('.wt-row').first().getByRole('link', { name: 'WATCH' }).boundingBox();
    assert.ok(watch.height >= 40 && watch.width >= 48, JSON.stringify(watch));
    await keepScreenshot(page, 'world_360x640');
  } finally {
    await b.close();
  }
});
