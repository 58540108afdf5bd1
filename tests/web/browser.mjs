// What the browser tests share: the pages served on 127.0.0.1, a browser of
// a named engine with a fresh profile (Debian's chromium through
// playwright-core, Debian's Firefox ESR through puppeteer-core over WebDriver
// BiDi, WebKitGTK's MiniBrowser through its WebKitWebDriver under an Xvfb of
// its own), the canvas read back as the 320 x 200 picture, and the reference
// screens of the headless host.
//
// Every engine's page answers the same calls, named as playwright names them
// (goto, reload, evaluate, waitForFunction, waitForTimeout, keyboard, mouse,
// screenshot, title, viewportSize, setViewportSize, $$eval); a test that
// needs more of chromium (the DevTools protocol, downloads, touch events)
// runs in chromium only.
import { chromium } from 'playwright-core';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  appendFileSync, closeSync, existsSync, mkdtempSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../tools/serve_web.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..', '..');
export const SITE = process.env.BLOKZAP_SITE || join(top, 'build-web', 'site');
// The reference screens come from the headless host of the suite's clang
// build; the desktop programs (the verifier, the server) from the player's
// Release build.
export const REFERENCE = process.env.BLOKZAP_WEB_REFERENCE || join(top, 'build-sanitize', 'web-reference');
export const NATIVE = process.env.BLOKZAP_NATIVE || join(top, 'build-release');
export const OUTPUT = process.env.BLOKZAP_WEB_OUTPUT || join(top, 'build-web', 'test-output');

export const CHROMIUM_FLAGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// The engines, and the engines a test runs in unless BLOKZAP_ENGINES (a
// comma-separated list) narrows them.
export const ENGINES = ['chromium', 'firefox', 'webkit'];
export function engines(...wanted) {
  const list = wanted.length ? wanted : ENGINES;
  const only = process.env.BLOKZAP_ENGINES;
  return only ? list.filter((e) => only.split(',').includes(e)) : list;
}

// The reference screens and where their fixed parts lie.
export function loadReference() {
  const info = JSON.parse(readFileSync(join(REFERENCE, 'moments.json'), 'utf8'));
  const moments = {};
  for (const [name, m] of Object.entries(info.moments)) {
    moments[name] = { name, rect: m.rect, pixels: new Uint8Array(readFileSync(join(REFERENCE, m.file))) };
  }
  return { moments, well: info.well, lowScores: readFileSync(join(REFERENCE, info.lowScores)) };
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A free port of 127.0.0.1.
function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

// Waits until check() holds (polling), or fails saying what.
async function until(what, check, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await check()) return;
    } catch {
      // not yet
    }
    if (Date.now() > end) throw new Error(`never: ${what}`);
    await sleep(100);
  }
}

// A process of the harness's own, ended with its whole group at close.
function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: 'ignore', detached: true, ...options });
  child.on('error', () => {});
  return {
    child,
    stop() {
      if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
      const gone = new Promise((ok) => child.once('exit', ok));
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        return Promise.resolve();
      }
      return Promise.race([gone, sleep(5000)]);
    },
  };
}

// A sound server with no device (PulseAudio's null sink), for Firefox,
// which starts no AudioContext without somewhere to play to.
async function nullSoundServer(dir) {
  const runtime = join(dir, 'pulse');
  mkdirSync(runtime, { recursive: true });
  const socket = join(runtime, 'native');
  const server = start('pulseaudio', ['--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
    '--use-pid-file=no', '--system=no', '-n', '-L', 'module-null-sink', '-L',
    `module-native-protocol-unix auth-anonymous=1 socket=${socket}`], {
    env: { ...process.env, PULSE_RUNTIME_PATH: runtime, XDG_RUNTIME_DIR: runtime, HOME: dir },
  });
  await until('the sound server', () => existsSync(socket), 15000);
  return { server, address: `unix:${socket}` };
}

// The console recorder added to every page in engines whose console the
// test cannot hear (WebKitGTK has no WebDriver BiDi): the page's errors,
// its uncaught exceptions and refused promises, kept in the session's
// storage through reloads.
const RECORDER = `<script>(function() {
  var KEY = 'blokzap-test-errors';
  function note(text) {
    try {
      var all = JSON.parse(sessionStorage.getItem(KEY) || '[]');
      all.push(String(text));
      sessionStorage.setItem(KEY, JSON.stringify(all));
    } catch (e) {}
  }
  var error = console.error;
  console.error = function() {
    note(Array.prototype.map.call(arguments, String).join(' '));
    return error.apply(console, arguments);
  };
  window.addEventListener('error', function(e) { note(e.message); });
  window.addEventListener('unhandledrejection', function(e) { note(e.reason); });
})();</script>`;
const addRecorder = (html) => html.replace('<head>', `<head>\n${RECORDER}`);
const sha256 = (text) => createHash('sha256').update(text).digest('hex');
// The site's pages with the recorder, and its service worker with their
// hashes (it keeps only the files it was built with).
const withRecorder = (site) => (path, body) => {
  if (path.endsWith('.html')) return Buffer.from(addRecorder(body.toString('utf8')));
  if (!path.endsWith('/sw.js')) return body;
  return Buffer.from(body.toString('utf8').replace(/'([\w.-]+\.html)': '[0-9a-f]{64}'/g,
    (all, name) => `'${name}': '${sha256(addRecorder(readFileSync(join(site, name), 'utf8')))}'`));
};

// playwright's names of keys, as WebDriver's characters.
const WEBDRIVER_KEYS = {
  Enter: Key.ENTER, Escape: Key.ESCAPE, Space: ' ', Backspace: Key.BACK_SPACE, Shift: Key.SHIFT,
  Alt: Key.ALT, ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP, ArrowLeft: Key.ARROW_LEFT,
  ArrowRight: Key.ARROW_RIGHT, F12: Key.F12,
};
const webdriverKey = (name) => WEBDRIVER_KEYS[name] || (/^Digit\d$/.test(name) ? name[5]
  : /^Key[A-Z]$/.test(name) ? name[3].toLowerCase() : name);

// A script for WebDriver that calls fn with arg and gives its answer.
const calling = (fn, arg) => [`return (${fn})(arguments[0]);`, arg === undefined ? null : arg];

// The page of Firefox (a puppeteer page), answering as a playwright page.
function firefoxPage(p, viewport) {
  let size = viewport;
  // puppeteer's names are playwright's but for the space bar.
  const keys = (name) => name.split('+').map((k) => (k === 'Space' ? ' ' : k));
  return {
    raw: p,
    goto: (url) => p.goto(url),
    reload: () => p.reload(),
    title: () => p.title(),
    evaluate: (fn, arg) => p.evaluate(fn, arg),
    $$eval: (selector, fn) => p.$$eval(selector, fn),
    async waitForFunction(fn, arg, { timeout = 30000, polling = 100 } = {}) {
      return p.waitForFunction(fn, { timeout, polling }, arg);
    },
    waitForTimeout: sleep,
    keyboard: {
      async press(name) {
        const [last, ...mods] = keys(name).reverse();
        for (const m of mods) await p.keyboard.down(m);
        await p.keyboard.press(last);
        for (const m of mods.reverse()) await p.keyboard.up(m);
      },
      type: (text) => p.keyboard.type(text),
    },
    mouse: {
      click: (x, y) => p.mouse.click(x, y),
      move: (x, y) => p.mouse.move(x, y),
    },
    screenshot: ({ path }) => p.screenshot({ path }),
    viewportSize: () => size,
    async setViewportSize(s) {
      size = { ...size, ...s };
      await p.setViewport(size);
    },
  };
}

// The page of WebKitGTK's MiniBrowser (a selenium driver), answering as a
// playwright page.
function webkitPage(d) {
  let size = null;
  const evaluate = (fn, arg) => d.executeScript(...calling(fn, arg));
  const actions = () => d.actions({ async: true });
  const at = (x, y) => ({ origin: 'viewport', x: Math.round(x), y: Math.round(y) });
  return {
    raw: d,
    goto: (url) => d.get(url),
    reload: () => d.navigate().refresh(),
    title: () => d.getTitle(),
    evaluate,
    $$eval: (selector, fn) => evaluate(`(s) => (${fn})([...document.querySelectorAll(s)])`, selector),
    async waitForFunction(fn, arg, { timeout = 30000 } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const answer = await evaluate(fn, arg);
        if (answer) return answer;
        if (Date.now() > end) throw new Error(`waitForFunction timed out: ${String(fn).slice(0, 80)}`);
        await sleep(50);
      }
    },
    waitForTimeout: sleep,
    keyboard: {
      async press(name) {
        const [last, ...mods] = name.split('+').reverse().map(webdriverKey);
        let a = actions();
        for (const m of mods) a = a.keyDown(m);
        a = a.keyDown(last).keyUp(last);
        for (const m of mods.reverse()) a = a.keyUp(m);
        await a.perform();
      },
      async type(text) {
        let a = actions();
        for (const c of text) a = a.keyDown(c).keyUp(c);
        await a.perform();
      },
    },
    mouse: {
      click: (x, y) => actions().move(at(x, y)).press().release().perform(),
      move: (x, y) => actions().move(at(x, y)).perform(),
    },
    async screenshot({ path }) {
      writeFileSync(path, Buffer.from(await d.takeScreenshot(), 'base64'));
    },
    viewportSize: () => size,
    // The window's size is set so that its page has the size asked for.
    async setViewportSize(s) {
      size = s;
      for (let tries = 0; tries < 4; tries++) {
        const inner = await evaluate(() => [innerWidth, innerHeight]);
        if (inner[0] === s.width && inner[1] === s.height) return;
        const outer = await d.manage().window().getRect();
        await d.manage().window().setRect({ width: outer.width + s.width - inner[0],
                                            height: outer.height + s.height - inner[1] });
        await sleep(200);
      }
    },
  };
}

async function openChromium({ viewport, device, profile }) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.BLOKZAP_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    ...(device ? { ...device, defaultBrowserType: undefined } : {}),
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    // The game's page asks api/info whether its server keeps a world table;
    // a site without one answers 404, which the browser reports.
    const asked = m.text().startsWith('Failed to load resource') && /\/api\/info$/.test(m.location().url || '');
    if (m.type() === 'error' && !asked) errors.push(m.text());
  });
  return { page, context, errors: async () => errors, close: () => context.close() };
}

// Firefox with a touch screen (touch) takes a coarse main pointer as a
// phone's browser does.
async function openFirefox({ viewport, device, profile }) {
  const sound = await nullSoundServer(profile);
  const touch = !!(device && device.hasTouch);
  const size = device ? { ...device.viewport, hasTouch: touch, isMobile: touch } : viewport;
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.BLOKZAP_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      userDataDir: join(profile, 'firefox'),
      defaultViewport: null,
      env: { ...process.env, PULSE_SERVER: sound.address, MOZ_CRASHREPORTER_DISABLE: '1' },
      extraPrefsFirefox: {
        'media.autoplay.default': 0,
        'browser.shell.checkDefaultBrowser': false,
        'full-screen-api.warning.timeout': 0,
        'full-screen-api.allow-trusted-requests-only': false,
        'full-screen-api.transition-duration.enter': '0 0',
        'full-screen-api.transition-duration.leave': '0 0',
        ...(touch ? { 'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1 } : {}),
      },
    });
  } catch (e) {
    await sound.server.stop();
    throw e;
  }
  const p = (await browser.pages())[0] || (await browser.newPage());
  await p.setViewport({ width: size.width, height: size.height, hasTouch: touch, isMobile: touch,
                        deviceScaleFactor: (device && device.deviceScaleFactor) || 1 });
  const errors = [];
  p.on('pageerror', (e) => errors.push(String(e)));
  p.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  return {
    page: firefoxPage(p, { width: size.width, height: size.height, hasTouch: touch, isMobile: touch,
                          deviceScaleFactor: (device && device.deviceScaleFactor) || 1 }),
    errors: async () => errors,
    async close() {
      await browser.close().catch(() => {});
      await sound.server.stop();
    },
  };
}

async function openWebKit({ viewport, device, profile }) {
  const size = device ? device.viewport : viewport;
  // Its Web Audio plays to a null sink, as Firefox's does: with no sound
  // device at all it crashed now and then (an assertion in libwebkit2gtk,
  // as play began or went on after a pause); with the sink it has not.
  const sound = await nullSoundServer(profile);
  // Xvfb takes a free display number itself and says which.
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '2000x1600x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let said = '';
  xvfb.child.stdio[3].on('data', (d) => { said += d; });
  await until('Xvfb', () => /\d+\n/.test(said), 15000).catch(async (e) => {
    await xvfb.stop();
    await sound.server.stop();
    throw e;
  });
  const display = Number(said.trim());
  const port = await freePort();
  const env = { ...process.env, DISPLAY: `:${display}`, PULSE_SERVER: sound.address, HOME: profile,
                XDG_RUNTIME_DIR: profile,
                XDG_CACHE_HOME: join(profile, 'cache'), XDG_DATA_HOME: join(profile, 'data') };
  // What the driver, MiniBrowser and its web process say (a crash of the
  // page among it) goes to webkit_browser.log beside the screenshots, a
  // part for each browser opened.
  mkdirSync(OUTPUT, { recursive: true });
  const logPath = join(OUTPUT, 'webkit_browser.log');
  appendFileSync(logPath, `== ${new Date().toISOString()} a browser opened by ${process.argv[1] || 'node'}\n`);
  const log = openSync(logPath, 'a');
  let driverProcess = null;
  try {
    try {
      driverProcess = start(process.env.BLOKZAP_WEBKIT_DRIVER || 'WebKitWebDriver', [`--port=${port}`],
                            { env, stdio: ['ignore', log, log] });
    } finally {
      closeSync(log);  // the driver has its own copy
    }
    await until('WebKitWebDriver', async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, 15000);
    const d = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: process.env.BLOKZAP_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
        args: ['--automation'],
      },
    }).build();
    await d.manage().setTimeouts({ script: 60000 });
    const page = webkitPage(d);
    return {
      page,
      size,
      driver: d,
      errors: () => page.evaluate(() => JSON.parse(sessionStorage.getItem('blokzap-test-errors') || '[]'))
        .catch(() => ['the page could not be asked for its errors']),
      async close() {
        await d.quit().catch(() => {});
        await driverProcess.stop();
        await xvfb.stop();
        await sound.server.stop();
      },
    };
  } catch (e) {
    if (driverProcess) await driverProcess.stop();
    await xvfb.stop();
    await sound.server.stop();
    throw e;
  }
}

// A served site and a browser of the engine with a profile of its own;
// close() ends both. device: the context options of a phone or tablet
// (playwright's devices[...], or a viewport with touch), in place of the
// desktop viewport. errors() gives what the page reported as errors. api: a
// stand-in for the server's API beside the site (serve_web.mjs).
export async function openBrowser({ engine = 'chromium', viewport = { width: 960, height: 720 }, device = null,
  site = SITE, api = null } = {}) {
  const server = await serve(site, 0, { api, rewrite: engine === 'webkit' ? withRecorder(site) : null });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), `blokzap-${engine}-`));
  const open = { chromium: openChromium, firefox: openFirefox, webkit: openWebKit }[engine];
  let b;
  try {
    b = await open({ viewport, device, profile });
    if (engine === 'webkit') {
      await b.page.goto('about:blank');
      await b.page.setViewportSize(b.size);
    }
  } catch (e) {
    await new Promise((ok) => server.close(ok));
    rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  b.page.bzEngine = engine;
  return {
    engine, url, server, page: b.page, context: b.context, errors: b.errors,
    async close() {
      await b.close();
      server.closeAllConnections();
      await new Promise((ok) => server.close(ok));
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The picture on the canvas, 320 x 200 RGBA: each pixel read at the middle
// of the area it covers on the canvas, where its colour is unmixed. Tests read
// the screen several times a second for most of their time, so the page sends
// it small: a palette (the game has 256 colours at most) and each run of
// pixels of one colour as its length and its colour's index, or every
// pixel's RGBA when the canvas holds more colours than that. (WebDriver BiDi
// in Firefox takes some 50 ms more for an answer over 64 KB.)
export async function readScreen(page) {
  // Nothing while the page is being replaced (a reload the page started):
  // the old page is gone, or the new one's program is not there yet.
  const answer = await page.evaluate(() => {
    if (typeof Module === 'undefined') return null;
    const c = Module.blokzapCanvas;
    const p = Module.blokzapPicture;
    if (!c || c.hidden || !p) return null;
    const all = new Int32Array(c.getContext('2d').getImageData(p.x, p.y, p.w, p.h).data.buffer);
    const columns = new Int32Array(320);
    for (let x = 0; x < 320; x++) columns[x] = Math.floor(((x + 0.5) * p.w) / 320);
    const out = new Int32Array(320 * 200);
    for (let y = 0; y < 200; y++) {
      const row = Math.floor(((y + 0.5) * p.h) / 200) * p.w;
      for (let x = 0; x < 320; x++) out[y * 320 + x] = all[row + columns[x]];
    }
    const base64 = (bytes) => {
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    };
    const palette = [];
    const indexOf = new Map();
    const runs = new Uint8Array(2 * out.length);  // length (1 to 255), index
    let used = 0;
    for (let i = 0; i < out.length;) {
      let index = indexOf.get(out[i]);
      if (index === undefined) {
        if (palette.length === 256) return { rgba: base64(new Uint8Array(out.buffer)) };
        index = palette.length;
        indexOf.set(out[i], index);
        palette.push(out[i]);
      }
      let length = 1;
      while (length < 255 && i + length < out.length && out[i + length] === out[i]) length++;
      runs[used++] = length;
      runs[used++] = index;
      i += length;
    }
    return { palette, runs: base64(runs.subarray(0, used)) };
  }).catch((e) => {
    if (/context was destroyed|navigat|unload|discarded/i.test(String(e))) return null;
    throw e;
  });
  if (!answer) return null;
  if (answer.rgba) return new Uint8Array(Buffer.from(answer.rgba, 'base64'));
  const runs = Buffer.from(answer.runs, 'base64');
  const pixels = new Int32Array(320 * 200);
  let at = 0;
  for (let i = 0; i + 1 < runs.length; i += 2) {
    pixels.fill(answer.palette[runs[i + 1]], at, at + runs[i]);
    at += runs[i];
  }
  if (at !== pixels.length) throw new Error(`the page sent ${at} pixels, not ${pixels.length}`);
  return new Uint8Array(pixels.buffer);
}

// The pixels of a rectangle that differ between two screens.
export function differences(a, b, rect = [0, 0, 320, 200]) {
  const [rx, ry, rw, rh] = rect;
  let count = 0;
  let first = null;
  for (let y = ry; y < ry + rh; y++) {
    for (let x = rx; x < rx + rw; x++) {
      const i = (y * 320 + x) * 4;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
        if (!first) first = { x, y, actual: [...a.subarray(i, i + 4)], expected: [...b.subarray(i, i + 4)] };
        count++;
      }
    }
  }
  return { count, first };
}

// A screenshot of the page in build-web/test-output, named with the engine
// (a page knows its engine once openBrowser gave it).
export async function keepScreenshot(page, name) {
  mkdirSync(OUTPUT, { recursive: true });
  const path = join(OUTPUT, `${page.bzEngine || 'chromium'}_${name}.png`);
  await page.screenshot({ path });
  return path;
}

// What a test waits for on the canvas: a moment of the reference screens
// (its fixed part shown exactly), or { name, check } where check(screen)
// gives null once the screen shows it and else what it still misses.
function expectation(answer) {
  if (answer.check) return answer;
  return {
    name: answer.name,
    check(screen) {
      const d = differences(screen, answer.pixels, answer.rect);
      return d.count === 0 ? null : `${d.count} pixels differ` + (d.first ? `, first ${JSON.stringify(d.first)}` : '');
    },
  };
}

// Whether the canvas shows a moment's fixed part exactly.
export const shows = (screen, moment) => expectation(moment).check(screen) === null;

async function neverShowed(page, name, miss) {
  const shot = await keepScreenshot(page, name.replace(/[^\w-]+/g, '_'));
  throw new Error(`the page never showed ${name}: ${miss}; the page is in ${shot}`);
}

// Waits until the canvas shows what answer describes and gives that screen;
// fails with what still differed (and a screenshot of the page) when it
// never does. The deadline is generous: a busy machine is slow, not wrong.
// From the high-score screen: a table of low scores (which the first landed
// piece beats) put into the page's saved files, and the page reloaded to
// show it.
export async function loadLowScores(page, ref) {
  await waitForScreen(page, ref.moments.high_scores);
  await page.evaluate((bytes) => {
    Module.FS.writeFile('/saved/BLOKZAP.SCO', new Uint8Array(bytes));
    return new Promise((ok, fail) => Module.FS.syncfs(false, (e) => (e ? fail(String(e)) : ok())));
  }, [...ref.lowScores]);
  await page.reload();
  await waitForScreen(page, ref.moments.low_scores);
}

// Gives the page a file as a drop from outside the browser would. The page
// loads again to play it; the one it leaves is marked for waitForReplay.
export async function dropFile(page, name, bytes) {
  await page.evaluate(({ name, bytes }) => {
    window.bzLeft = true;
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, { name, bytes: [...bytes] });
}

// Waits until a page that a drop did not leave (a new one, not a replay
// that was showing before) plays a replay. Asked again and again: while the
// page loads, an engine may refuse to evaluate at all.
export async function waitForReplay(page, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const playing = await page.evaluate(() => !window.bzLeft && document.title === 'BLOKZAP replay'
                                              && typeof Module !== 'undefined').catch(() => false);
    if (playing) return;
    if (Date.now() > end) throw new Error('the page never played the recording');
    await sleep(100);
  }
}

export async function waitForScreen(page, answer, timeoutMs = 30000) {
  const { name, check } = expectation(answer);
  const end = Date.now() + timeoutMs;
  let miss = 'no picture on the canvas';
  for (;;) {
    const screen = await readScreen(page);
    if (screen) {
      miss = check(screen);
      if (miss === null) return screen;
    }
    if (Date.now() > end) await neverShowed(page, name, miss);
    await page.waitForTimeout(100);
  }
}

// Presses key until the canvas shows the answer, for a key the game may
// rightly drop: a landing flushes the keys typed for the last piece, and the
// pause and the GAME OVER picture flush the keys typed while they appear.
// The key goes again every `every` ms without an answer, but only while
// again(screen) holds: where a second press would act if the first one was
// taken late, again tells from the screen that the key is still wanted
// (e.g. that the picture the key leaves is still there).
export async function pressUntil(page, key, answer, { again = () => true, every = 500, timeoutMs = 30000 } = {}) {
  const { name, check } = expectation(answer);
  const end = Date.now() + timeoutMs;
  let miss = 'no picture on the canvas';
  for (let presses = 1; ; presses++) {
    await page.keyboard.press(key);
    const pressed = Date.now();
    for (;;) {
      const screen = await readScreen(page);
      if (screen) {
        miss = check(screen);
        if (miss === null) return screen;
      }
      if (Date.now() > end) await neverShowed(page, `${name} (${key} pressed ${presses} times)`, miss);
      if (screen && Date.now() - pressed >= every && again(screen)) break;
      await page.waitForTimeout(100);
    }
  }
}

// Waits until the canvas shows one picture for a while, then gives it.
export async function waitForSteadyScreen(page, steadyMs = 600, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last = await readScreen(page);
  let since = Date.now();
  for (;;) {
    await page.waitForTimeout(100);
    const screen = await readScreen(page);
    if (!screen || !last || differences(screen, last).count !== 0) {
      last = screen;
      since = Date.now();
    } else if (Date.now() - since >= steadyMs) {
      return screen;
    }
    if (Date.now() > end) throw new Error('the picture never came to rest');
  }
}

// Which cells of the well hold a block: a cell is empty when all its
// pixels are black.
export function filledCells(screen, well, rows = well.rows) {
  const cells = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < well.columns; c++) {
      let filled = false;
      for (let y = 0; y < well.cell && !filled; y++) {
        for (let x = 0; x < well.cell && !filled; x++) {
          const i = ((well.y + r * well.cell + y) * 320 + well.x + c * well.cell + x) * 4;
          filled = screen[i] !== 0 || screen[i + 1] !== 0 || screen[i + 2] !== 0;
        }
      }
      if (filled) cells.push([c, r]);
    }
  }
  return cells;
}

// The cells of the upper part of the well, where only the falling piece is
// (zone 1's layout lies below them).
export const pieceCells = (screen, well) => filledCells(screen, well, well.rows / 2 + 4);

// Whether the GAME OVER sweep has not begun: its first pass draws the top
// row of the well.
export function beforeTheSweep(screen, ref) {
  const { well } = ref;
  const top = [well.x, well.y, well.columns * well.cell, well.cell];
  return differences(screen, ref.moments.game_over.pixels, top).count > 0;
}

// From the high-score screen into a game of set 1 from zone 1, checking the
// title menu and the FIRST ZONE prompt on the way; gives the screen once the
// first piece is in the well. An Enter again is harmless (the title menu
// ignores it); the menu and the prompt take every key, and a second digit
// or Enter would be typed into the prompt or turn the piece, so those go once.
export async function startGame(page, ref) {
  const m = ref.moments;
  await pressUntil(page, 'Enter', m.title_menu);
  await page.keyboard.press('Digit1');
  await waitForScreen(page, m.first_zone);
  await page.keyboard.press('Enter');
  return waitForScreen(page, {
    name: 'a piece in the well',
    check(screen) {
      const cells = pieceCells(screen, ref.well);
      return cells.length >= 1 && cells.length <= 4 ? null : `cells ${JSON.stringify(cells)}`;
    },
  });
}

// Clicks the middle of the element that selector finds, with the mouse.
export async function clickOn(page, selector) {
  const box = await page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, selector);
  await page.mouse.click(box.x, box.y);
}
