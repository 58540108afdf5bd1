// The page as an app: chromium takes its manifest without errors and finds
// it installable, a service worker controls the page, and after one visit
// the game loads and plays with the network gone (in every engine). A new build brings a new
// cache that replaces the old one as a whole, and a server caught half way
// through an update never gets its files mixed into a page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { engines, loadReference, openBrowser, pressUntil, SITE, waitForScreen } from './browser.mjs';
import { PORTRAIT, showing, tapUntil, until } from './touch.mjs';

const ref = loadReference();
const m = ref.moments;
const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
                                                   { timeout: 30000 });
const cacheNames = (page) => page.evaluate(() => caches.keys());
const servedCss = (page) => page.evaluate(() => fetch('blokzap.css').then((r) => r.text()));

// chromium's manifest checks and its installability.
async function checkManifest(b) {
  const { page } = b;
  const cdp = await b.context.newCDPSession(page);
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest parses without errors');
  const data = JSON.parse(manifest.data);
  assert.equal(data.name, 'BLOKZAP');
  assert.equal(data.display, 'fullscreen');
  assert.equal(data.background_color, '#000000');
  assert.equal(data.theme_color, '#000000');
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'chromium finds the page installable');

  // The icons: their sizes, and the maskable one's plate within the
  // middle of the game's black.
  const icons = await page.evaluate(async (list) => Promise.all(list.map(async (icon) => {
    const bitmap = await createImageBitmap(await (await fetch(icon.src)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const at = (x, y) => [...ctx.getImageData(x, y, 1, 1).data];
    return { ...icon, width: bitmap.width, height: bitmap.height, corner: at(60, 60), middle: at(256, 256) };
  })), data.icons);
  assert.deepEqual(icons.map((i) => [i.sizes, `${i.width}x${i.height}`, i.purpose || 'any']),
                   [['192x192', '192x192', 'any'], ['512x512', '512x512', 'any'], ['512x512', '512x512', 'maskable']]);
  const maskable = icons[2];
  assert.deepEqual(maskable.corner, [0, 0, 0, 255], 'the maskable icon is on black');
  assert.notDeepEqual(maskable.middle, [0, 0, 0, 255], 'with the plate in the middle');
}

for (const engine of engines()) test(`the page plays without a network after one visit [${engine}]`, async () => {
  // chromium as a phone, the others as a desktop.
  const b = await openBrowser({ engine, device: engine === 'chromium' ? PORTRAIT : null });
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    await controlled(page);
    if (engine === 'chromium') await checkManifest(b);

    // No network, not even the server: the page loads from the worker's
    // cache, and a tap or a key still leads to the title menu.
    if (b.context) await b.context.setOffline(true);
    b.server.closeAllConnections();
    await new Promise((ok) => b.server.close(ok));
    await page.reload();
    await waitForScreen(page, m.high_scores);
    if (engine === 'chromium') {
      await tapUntil(page, 'picture', () => showing(page, m.title_menu));
    } else {
      await pressUntil(page, 'Enter', m.title_menu);
    }
    // The editor's page was kept as well.
    await page.goto(`${b.url}editor.html`);
    await until(page, 'the editor', () => page.evaluate(() => Module.blokzapPicture && Module.blokzapPicture.w > 0));
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
  }
});

for (const engine of engines('chromium')) test(`a new build replaces the old cache as a whole; a half-updated server mixes nothing [${engine}]`, async () => {
  const site = mkdtempSync(join(tmpdir(), 'blokzap-site-'));
  cpSync(SITE, site, { recursive: true });
  const cacheOf = () => `blokzap-${/const CACHE = 'blokzap-(\w+)'/.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]}`;
  const writeWorker = () => {
    const run = spawnSync('cmake', [`-DSITE=${site}`, `-DTEMPLATE=${join(top, 'web', 'sw.js.in')}`, '-P',
      join(top, 'tools', 'write_service_worker.cmake')], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
  };
  const b = await openBrowser({ device: PORTRAIT, site });
  try {
    const { page } = b;
    const first = cacheOf();
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores);
    await controlled(page);
    assert.deepEqual(await cacheNames(page), [first]);
    const firstCss = await servedCss(page);

    // A file changes on the server, the worker does not: the page keeps the
    // files of its build.
    appendFileSync(join(site, 'blokzap.css'), '/* build 2 */\n');
    await page.reload();
    await controlled(page);
    assert.equal(await servedCss(page), firstCss);

    // A worker of a new build, but a file on the server that is of yet
    // another: the new worker does not install, the old one stays whole.
    writeWorker();
    appendFileSync(join(site, 'blokzap.css'), '/* build 3 */\n');
    const failed = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      await reg.update().catch(() => {});
      while (reg.installing) await new Promise((ok) => setTimeout(ok, 50));
      return reg.waiting === null;
    });
    assert.ok(failed, 'no new worker waits');
    assert.deepEqual(await cacheNames(page), [first]);
    assert.equal(await servedCss(page), firstCss);

    // The whole new build: its worker installs and waits while a page of
    // the old one is open, then replaces the old cache.
    writeWorker();
    const third = cacheOf();
    const waiting = await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      await reg.update();
      while (reg.installing) await new Promise((ok) => setTimeout(ok, 50));
      return reg.waiting !== null;
    });
    assert.ok(waiting, 'the new worker waits');
    assert.equal(await servedCss(page), firstCss, 'the open page keeps its build');
    await until(page, 'the new build takes over', async () => {
      await page.goto('about:blank');
      await page.goto(b.url);
      await controlled(page);
      const names = await cacheNames(page);
      return names.length === 1 && names[0] === third;
    }, 30000);
    assert.ok((await servedCss(page)).endsWith('/* build 3 */\n'));
    await waitForScreen(page, m.high_scores);
    assert.deepEqual(await b.errors(), [], 'the page reported no errors');
  } finally {
    await b.close();
    rmSync(site, { recursive: true, force: true });
  }
});
