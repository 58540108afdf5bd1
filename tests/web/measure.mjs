// Measures the pages (a benchmark, not a test):
//   - with --load, how long the game's page takes to load from the local
//     server to its first picture, over fresh profiles;
//   - the CPU that the browser (every process of it) spends on the title
//     menu, and, alternately round after round, in play and on the floor
//     page: a 320 x 200 canvas scaled to the size of the game's picture
//     whose 27 x 27 square changes 25 times a second, the least a page that
//     shows the game can cost. Read from /proc.
// Run from tests/web after the pages are built:
//   node measure.mjs [seconds] [--rounds N] [--engine chromium|firefox|webkit]... [--phone [landscape]] [--dense] [--load]
// The page is 960 x 720 and played with keys; with --phone it is a phone's
// (a Pixel 7, upright or on its side) with its touch controls, played with
// clicks on them; with --dense it is 960 x 720 at a pixel ratio of 2 (a
// laptop's high-resolution display). Without --engine: chromium, then firefox.
import { readFileSync, readdirSync } from 'node:fs';
import { loadReference, openBrowser, pressUntil, waitForScreen } from './browser.mjs';
import { LANDSCAPE, PORTRAIT, clickControl, pictureBox } from './touch.mjs';

const args = process.argv.slice(2);
const option = (name) => args.flatMap((a, i) => (a === name ? [args[i + 1]] : []));
const phone = args.includes('--phone') ? (args.includes('landscape') ? LANDSCAPE : PORTRAIT) : null;
const seconds = Number(args.find((a, i) => /^\d+(\.\d+)?$/.test(a) && args[i - 1] !== '--rounds') || 10);
const rounds = Number(option('--rounds')[0] || 3);
const engines = option('--engine').length ? option('--engine') : ['chromium', 'firefox'];
const ref = loadReference();
const m = ref.moments;
const ticksPerSecond = 100; // USER_HZ of /proc/<pid>/stat

// CPU ticks so far of every descendant of this process (the browser and
// its content, GPU, audio and utility processes, and the sound server the
// harness starts for Firefox).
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
  console.log(`  ${label.padEnd(34)} ${used.toFixed(2)} s CPU in ${wall.toFixed(1)} s = ${share.toFixed(1)} % of a core`);
  return share;
}

const dense = args.includes('--dense');
const device = () => (phone ? { ...phone, defaultBrowserType: undefined }
  : dense ? { viewport: { width: 960, height: 720 }, deviceScaleFactor: 2 } : null);

async function loadTimes(engine, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const b = await openBrowser({ engine, device: device() });
    try {
      await b.page.goto(b.url);
      await b.page.waitForFunction(() => performance.getEntriesByName('blokzap-first-picture').length > 0, null,
                                   { timeout: 60000 });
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
  const median = (k) => times.map((t) => t[k]).sort((a, b) => a - b)[Math.floor(times.length / 2)];
  console.log(`  page load over ${times.length} fresh profiles (median, ms from navigation start): ` +
              `load event ${median('load').toFixed(0)}, program started ${median('open').toFixed(0)}, ` +
              `first picture ${median('first').toFixed(0)}`);
}

const menuKey = (page) => (phone ? pictureBox(page).then((p) => page.mouse.click(p.x + p.width / 2, p.y + p.height / 2))
  : page.keyboard.press('Enter'));

// From a fresh load of the page into play; gives the picture's box.
async function intoPlay(b) {
  const { page } = b;
  await page.goto(b.url);
  await waitForScreen(page, m.high_scores, 60000);
  const end = Date.now() + 30000;
  while (!(await waitForScreen(page, m.title_menu, 1500).then(() => true, () => false))) {
    if (Date.now() > end) throw new Error('no title menu');
    await menuKey(page);
  }
  if (phone) await clickControl(page, '1'); else await page.keyboard.press('Digit1');
  await waitForScreen(page, m.first_zone);
  if (phone) await clickControl(page, 'Enter'); else await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('blokzap').dataset.wakeLock !== undefined ||
                             Module.blokzapPicture, null, { timeout: 10000 });
  await page.waitForTimeout(1000);
  return pictureBox(page);
}

// The floor page, its canvas where the game's picture was.
async function floorPage(page, box) {
  await page.goto('about:blank');
  await page.evaluate((r) => {
    document.body.style.cssText = 'margin:0;background:#000;overflow:hidden';
    const c = document.createElement('canvas');
    c.width = 320;
    c.height = 200;
    c.style.cssText = `position:fixed;left:${r.x}px;top:${r.y}px;width:${r.width}px;height:${r.height}px;` +
                      'image-rendering:pixelated';
    document.body.appendChild(c);
    const ctx = c.getContext('2d', { alpha: false });
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, 320, 200);
    let n = 0;
    setInterval(() => {
      n++;
      ctx.fillStyle = `hsl(${(n * 37) % 360} 80% 50%)`;
      ctx.fillRect(146, 86, 27, 27);
    }, 40);
  }, box);
  await page.waitForTimeout(1000);
}

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;

for (const engine of engines) {
  console.log(`== ${engine}` + (phone ? ', a phone' : dense ? ', 960 x 720 at a pixel ratio of 2' : ', 960 x 720'));
  if (args.includes('--load')) await loadTimes(engine, 5);
  const b = await openBrowser({ engine, device: device() });
  try {
    const { page } = b;
    await page.goto(b.url);
    await waitForScreen(page, m.high_scores, 60000);
    await pressUntil(page, 'Enter', m.title_menu);
    await page.waitForTimeout(2500); // the sound stops after a second of silence
    await cpuOver(page, 'the title menu, waiting for a key');
    const game = [];
    const floor = [];
    for (let r = 0; r < rounds; r++) {
      const box = await intoPlay(b);
      game.push(await cpuOver(page, `round ${r + 1}: play`));
      await floorPage(page, box);
      floor.push(await cpuOver(page, `round ${r + 1}: the floor page`));
    }
    console.log(`  ${engine}: play ${mean(game).toFixed(1)} %, floor ${mean(floor).toFixed(1)} %, ` +
                `play / floor ${(mean(game) / mean(floor)).toFixed(2)}`);
  } finally {
    await b.close();
  }
}
