// The world table's page: the rows of GET api/table, best first, drawn
// with the game's own font (BLOKZAP.FNT) in the colours of its palette
// (BLOKZAP.PAL) as its HIGH SCORES screen draws them, per block set and
// all. Each row can be watched on the game's page or downloaded. Every text
// from the server is put in as text (a canvas's drawing and its fallback
// text), never as HTML.
'use strict';

(function() {
  const CELL = 10;        // the font's cell, in its pixels
  const ROW_CHARS = 36;   // "  1." and the game's 32 columns
  const LIMIT = 50;
  const SET_NAMES = ['STD', 'EXT', 'PRO'];
  // Code page 437's upper half, 0x80 to 0xFF: how the game's font knows
  // the letters of a name typed in it.
  const CP437_HIGH = '\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0';
  // The HIGH SCORES screen's pens.
  const PEN = {title: 32, head: 216, dots: 155, name: 56, points: 80, zone: 26, set: 104, place: 150,
               button: 150, chosen: 32};

  let font = null;   // {width, height, glyphs: Uint8Array}
  let colours = null; // 256 CSS colours
  let set = 'all';
  let shown = 0;
  let total = 0;

  const byteOf = (ch) => {
    const c = ch.codePointAt(0);
    if (c >= 32 && c < 127) return c;
    const high = CP437_HIGH.indexOf(ch);
    return high >= 0 ? 128 + high : 63;  // '?'
  };

  // A font pixel css CSS pixels wide: drawn as whole device pixels, as
  // close to that as they come, and shown at just that size.
  const devicePixels = (css) => Math.max(1, Math.round(css * (window.devicePixelRatio || 1)));

  // A canvas showing text, one pen per run of characters: runs is a list of
  // [text, pen, column]; its fallback content is the plain text.
  function drawn(runs, columns, cssScale, label) {
    if (!font) {
      const span = document.createElement('span');
      span.textContent = label;
      return span;
    }
    const canvas = document.createElement('canvas');
    const px = devicePixels(cssScale);
    canvas.width = columns * CELL * px;
    canvas.height = font.height * px;
    canvas.style.width = (columns * CELL * cssScale) + 'px';
    canvas.style.height = (font.height * cssScale) + 'px';
    canvas.textContent = label;
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', label);
    const ctx = canvas.getContext('2d');
    for (const [text, pen, column] of runs) {
      let x = column;
      for (const ch of text) {
        if (x >= columns) break;
        glyph(ctx, byteOf(ch), x * CELL * px, px, pen);
        x++;
      }
    }
    return canvas;
  }

  // A glyph of shade k (stored as colour 56 + k - 1) shows pen + k - 1.
  function glyph(ctx, code, left, px, pen) {
    if (code < 32) return;
    const size = font.width * font.height, at = (code - 32) * size;
    if (at + size > font.glyphs.length) return;
    for (let y = 0; y < font.height; y++) {
      for (let x = 0; x < font.width; x++) {
        const v = font.glyphs[at + y * font.width + x];
        if (v < 56) continue;
        ctx.fillStyle = colours[(pen + v - 56) & 255];
        ctx.fillRect(left + x * px, y * px, px, px);
      }
    }
  }

  // Text in the fixed columns of the game's table, right-aligned to end.
  const right = (text, end) => [text, end - text.length];

  function rowRuns(row) {
    const place = String(row.place).padStart(3) + '.';
    // The name as far as the game's name field goes (13 characters), then
    // the dots up to the points, as on the game's screen.
    const name = Array.from(String(row.name)).slice(0, 13).join('');
    const length = Array.from(name).length;
    const points = right(String(row.points), 26);
    const zone = right(String(row.zone), 30);
    const runs = [[place, PEN.place, 0]];
    runs.push([name, PEN.name, 4]);
    runs.push(['.'.repeat(22 - length), PEN.dots, 4 + length]);
    runs.push([points[0], PEN.points, points[1]]);
    runs.push([zone[0], PEN.zone, zone[1]]);
    runs.push([SET_NAMES[row.set - 1] || '', PEN.set, 32]);
    return runs;
  }

  function tableScale() {
    // As wide as the page allows, up to twice the game's pixels.
    const room = document.querySelector('.wt').clientWidth;
    return Math.min(2, Math.max(0.75, room / (ROW_CHARS * CELL)));
  }

  function button(kind, text, href) {
    const a = document.createElement('a');
    a.className = 'wt-button wt-' + kind;
    a.href = href;
    a.appendChild(drawn([[text, PEN.button, 0]], text.length, 1.2, text));
    return a;
  }

  function rowItem(row) {
    const li = document.createElement('li');
    li.className = 'wt-row';
    const s = tableScale();
    const canvas = drawn(rowRuns(row), ROW_CHARS, s,
                         row.place + '. ' + row.name + ', ' + row.points + ' points, zone ' + row.zone +
                         ', set ' + row.set);
    canvas.classList.add('wt-line');
    li.appendChild(canvas);
    const hash = encodeURIComponent(String(row.hash));
    const recording = 'api/runs/' + hash + '/recording';
    const actions = document.createElement('span');
    actions.className = 'wt-actions';
    // The game's page beside this one, playing the recording by its path
    // (the hash in it is escaped already).
    actions.appendChild(button('watch', 'WATCH', './?replay=' + new URL(recording, location.href).pathname));
    const download = button('download', 'DOWNLOAD', recording);
    download.setAttribute('download', String(row.hash) + '.bzrec');
    actions.appendChild(download);
    li.appendChild(actions);
    const when = row.played_at ? String(row.played_at).replace('T', ' ').replace(/:\d\dZ$/, ' UTC') : '';
    li.title = 'lines ' + row.lines + ', blocks ' + row.blocks + (when ? ', played ' + when : '');
    return li;
  }

  function say(text) {
    document.querySelector('.wt-status').textContent = text;
  }

  async function load(more) {
    const list = document.querySelector('.wt-rows');
    if (!more) {
      list.textContent = '';
      shown = 0;
    }
    say('');
    let answer;
    try {
      const r = await fetch('api/table?set=' + set + '&limit=' + LIMIT + '&offset=' + shown,
                            {cache: 'no-store', headers: {Accept: 'application/json'}});
      if (!r.ok) throw new Error('the server answered ' + r.status);
      answer = await r.json();
    } catch (e) {
      say('The world table cannot be read: ' + (e && e.message || e));
      return;
    }
    const rows = Array.isArray(answer.rows) ? answer.rows : [];
    total = Number(answer.total) || 0;
    for (const row of rows) list.appendChild(rowItem(row));
    shown += rows.length;
    if (!shown) say('No runs here yet. Play, set a new record and send it.');
    document.querySelector('.wt-more').hidden = shown >= total || !rows.length;
    document.body.dataset.loaded = set;
  }

  function drawLabels() {
    const s = tableScale();
    const title = document.querySelector('.wt-title');
    title.textContent = '';
    title.appendChild(drawn([['WORLD TABLE', PEN.title, 0]], 11, Math.min(3, s * 1.5), 'World table'));
    const head = document.querySelector('.wt-head');
    head.textContent = '';
    head.appendChild(drawn([['         NAME        SCORE ZONE SET', PEN.head, 0]], ROW_CHARS, s,
                           'Place, name, score, zone, set'));
    for (const b of document.querySelectorAll('.wt-sets button, .wt-more, .wt-play')) {
      const text = b.dataset.text;
      b.setAttribute('aria-label', b.textContent);
      b.textContent = '';
      const chosen = b.getAttribute('aria-pressed') == 'true';
      b.appendChild(drawn([[text, chosen ? PEN.chosen : PEN.button, 0]], text.length, 1.4,
                          b.getAttribute('aria-label')));
    }
  }

  async function start() {
    try {
      const [fnt, pal] = await Promise.all(['BLOKZAP.FNT', 'BLOKZAP.PAL'].map(async (name) => {
        const r = await fetch(name);
        if (!r.ok) throw new Error(name + ': ' + r.status);
        return new Uint8Array(await r.arrayBuffer());
      }));
      const width = fnt[0] | fnt[1] << 8, height = fnt[2] | fnt[3] << 8;
      font = {width: width, height: height, glyphs: fnt.subarray(4)};
      // BLOKZAP.PAL: green, blue, red, each 0..63.
      colours = [];
      for (let i = 0; i < 256; i++) {
        const c = (k) => Math.round((pal[3 * i + k] || 0) * 255 / 63);
        colours.push('rgb(' + c(2) + ',' + c(0) + ',' + c(1) + ')');
      }
    } catch (e) {
      document.body.classList.add('wt-plain');  // the browser's own letters then
      console.warn('BLOKZAP: the game\'s font cannot be read', e);
    }
    drawLabels();
    for (const b of document.querySelectorAll('.wt-sets button')) {
      b.addEventListener('click', () => {
        set = b.dataset.set;
        for (const other of document.querySelectorAll('.wt-sets button')) {
          other.setAttribute('aria-pressed', String(other === b));
        }
        drawLabels();
        load(false);
      });
    }
    document.querySelector('.wt-more').addEventListener('click', () => load(true));
    await load(false);
  }

  start();
})();
