// Measures the pages in Debian's headless chromium (a benchmark, not a test):
//   - how long the game's page takes to load from the local server, to its
//     first picture, over fresh profiles;
//   - the CPU that chromium (every process of it) spends in 10 s on an empty
//     page, on the title menu and in play, read from /proc.
// Run from tests/web after the pages are built:
//   node measure.mjs [seconds] [--phone [landscape]]
// The page is 960 x 720 and played with keys; with --phone it is a phone's
// (playwright's Pixel 7, upright or on its side) with its touch controls,
// played with taps.
import { readFileSync, readdirSync } from 'node:fs';
import { openBrowser, waitForScreen, loadReference } from './browser.mjs';
import { LANDSCAPE, PORTRAIT, tap, tapPicture } from './touch.mjs';

const args = process.argv.slice(2);
const phone = args.includes('--phone') ? (args.includes('landscape') ? LANDSCAPE : PORTRAIT) : null;
const seconds = Number(args.find((a) => /^\d+(\.\d+)?$/.test(a)) || 10);
const ref = loadReference();
const ticksPerSecond = 100; // USER_HZ of /proc/<pid>/stat

// CPU ticks so far of every descendant of this process (chromium and its
// renderer, GPU, audio and utility processes).
function descendantTicks() {
  const parent = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // the process ended meanwhile
    }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) {
        total += t;
        break;
      }
    }
  }
  return total;
}

async function cpuOver(page, label) {
  const t0 = descendantTicks();
  const w0 = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const used = (descendantTicks() - t0) / ticksPerSecond;
  const wall = (performance.now() - w0) / 1000;
  const share = (100 * used) / wall;
  console.log(`${label.padEnd(34)} ${used.toFixed(2)} s CPU in ${wall.toFixed(1)} s = ${share.toFixed(1)} % of a core`);
  return share;
}

async function loadTimes(runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const b = await openBrowser({ device: phone });
    try {
      await b.page.goto(b.url);
      await b.page.waitForFunction(() => performance.getEntriesByName('blokzap-first-picture').length > 0);
      times.push(await b.page.evaluate(() => {
        const nav = performance.getEntriesByType('navigation')[0];
        const open = performance.getEntriesByName('blokzap-open')[0].startTime;
        const first = performance.getEntriesByName('blokzap-first-picture')[0].startTime;
        return { load: nav.loadEventEnd, open, first };
      }));
    } finally {
      await b.close();
    }
  }
  return times;
}

const runs = loadTimes(5);
const times = await runs;
const median = (k) => times.map((t) => t[k]).sort((a, b) => a - b)[Math.floor(times.length / 2)];
console.log(`page load over ${times.length} fresh profiles (median, ms from navigation start): ` +
            `load event ${median('load').toFixed(0)}, program started ${median('open').toFixed(0)}, ` +
            `first picture ${median('first').toFixed(0)}`);
console.log('  each:', times.map((t) => t.first.toFixed(0)).join(', '));

// The program's answers to the player: keys, or taps on a phone.
const press = (page, key, button) => (phone ? (button ? tap(page, button) : tapPicture(page)) : page.keyboard.press(key));

const b = await openBrowser({ device: phone });
try {
  const { page } = b;
  const size = page.viewportSize();
  console.log(`the page: ${size.width} x ${size.height}` + (phone ? `, ${phone.deviceScaleFactor} device ` +
              'pixels a CSS pixel, touch controls shown' : ''));
  await page.goto('about:blank');
  await page.waitForTimeout(2000);
  await cpuOver(page, 'an empty page');
  await page.goto(b.url);
  await waitForScreen(page, ref.moments.high_scores, 30000);
  await press(page, 'Enter', null); // the first key also starts the sound
  await waitForScreen(page, ref.moments.title_menu);
  await page.waitForTimeout(500);
  console.log('sound:', await page.evaluate(() => {
    const a = Module.blokzapAudio;
    return a ? `${a.state}, ${a.sampleRate} Hz, base latency ${(a.baseLatency * 1000).toFixed(1)} ms, ` +
               `output latency ${(a.outputLatency * 1000).toFixed(1)} ms` : 'none';
  }));
  // The sound stops after a second of silence.
  await page.waitForTimeout(1500);
  console.log('sound after 2 s on the menu:', await page.evaluate(() => Module.blokzapAudio.state));
  await cpuOver(page, 'the title menu, waiting for a key');
  await press(page, 'Digit1', '1');
  await waitForScreen(page, ref.moments.first_zone);
  await press(page, 'Enter', 'Enter');
  await page.waitForTimeout(1000);
  await cpuOver(page, 'play, the first piece falling');
} finally {
  await b.close();
}
