// The page's on-screen controls for touch screens, a part of the web host's
// browser side (web_host.js places the picture beside them). Each key
// button presses and lets go of a key of the PC keyboard (touch_keys.h) for
// as long as a finger holds it; the Keyboard button brings up the phone's
// own keyboard, whose characters are typed as keys; on the zone editor's
// page a tap on the picture is a click, a right click while Erase is on.
//
// They are shown where the main pointer is touch: a key of a real keyboard
// hides them and a touch shows them again. Shown, they never cover the
// picture, which takes what room they leave, in the layout of the three
// that leaves it the most: upright (a phone, a tablet), the picture at the
// top at full width and the controls in rows below; on its side (a phone),
// the picture as tall as the page and the controls in columns at its sides;
// as a strip (a tablet on its side, whose 4:3 leaves no room at the sides),
// the picture at the top and the controls in one row of large buttons
// below. Which buttons show follows what the program waits for: a key or a
// click, a key for a question, or the play loop; a pause keeps the play
// buttons' places, with Pause where it was to go on.

mergeInto(LibraryManager.library, {
  $BZC: {
    // The room the controls need at least (CSS pixels): below the picture
    // upright, at each side of it on its side, below it as a strip
    // (blokzap.css: the rows and columns of 48 pixels at least, their gaps
    // and the groups' padding). A strip needs the width of its longest row
    // in each half of the page: STRIP_BUTTONS buttons of 48 pixels and more.
    BELOW: 250,
    SIDE: 124,
    STRIP: 120,
    STRIP_BUTTONS: 6,

    // The buttons: name (also what touch_keys.h knows them by, and their
    // accessible name), grid area and what they do: a key, or an action of
    // the page.
    BUTTONS: [
      ['Left', 'left', 'key'], ['Right', 'right', 'key'], ['Down', 'down', 'key'],
      ['Turn', 'turn', 'key'], ['Enter', 'enter', 'key'], ['Esc', 'esc', 'key'],
      ['Pause', 'pause', 'key'], ['Sound', 'sound', 'key'], ['1', 'one', 'key'],
      ['2', 'two', 'key'], ['3', 'three', 'key'], ['Y', 'yes', 'key'], ['N', 'no', 'key'],
      ['Space', 'space', 'key'], ['4', 'four', 'key'], ['8', 'eight', 'key'],
      ['Keyboard', 'keys', 'keyboard'], ['Erase', 'erase', 'erase'],
      // The page's corner buttons (web_host.js), moved here.
      ['Full screen', 'full', 'corner'], ['Open recording', 'open', 'corner'],
      ['Download recording', 'save', 'corner'], ['Send to world table', 'send', 'corner'],
      ['World table', 'world', 'corner'],
    ],

    // What each button shows (drawn shapes rather than characters a font
    // may lack).
    LABELS: {
      Esc: 'ESC', Enter: 'ENTER', Erase: 'ERASE', Space: 'SPACE',
      Pause: '<svg viewBox="0 0 24 24"><path d="M6 4h4v16H6zM14 4h4v16h-4z"/></svg>',
      Sound: '<svg viewBox="0 0 24 24"><path d="M3 9h4l5-5v16l-5-5H3z"/><path d="M15.5 8.5a5 5 0 0 1 0 7M18 ' +
             '6a8.5 8.5 0 0 1 0 12" fill="none" stroke="currentColor" stroke-width="2"/></svg>',
      Left: '<svg viewBox="0 0 24 24"><path d="M16 4L6 12l10 8z"/></svg>',
      Right: '<svg viewBox="0 0 24 24"><path d="M8 4l10 8-10 8z"/></svg>',
      Down: '<svg viewBox="0 0 24 24"><path d="M4 8l8 10 8-10z"/></svg>',
      Turn: '<svg viewBox="0 0 24 24"><path d="M19 12a7 7 0 1 1-2.1-5" fill="none" ' +
            'stroke="currentColor" stroke-width="2.6"/><path d="M20 2v7h-7z"/></svg>',
      Keyboard: '<svg viewBox="0 0 24 24"><rect x="2" y="6" width="20" height="12" rx="2" ' +
                'fill="none" stroke="currentColor" stroke-width="1.8"/><path d="M5 9h2v2H5zM9 ' +
                '9h2v2H9zM13 9h2v2h-2zM17 9h2v2h-2zM7 14h10v1.6H7z"/></svg>',
    },

    // The panels: for each group ('a' at the left or lower left, 'b' at the
    // right or lower right) its rows of grid areas, the first a row of small
    // buttons at the top, the others large ones at the bottom (as a strip,
    // the areas of every row in one row). Esc, which ends a game, keeps away
    // from the buttons of play; the recordings' buttons are there on the
    // screens that wait for a key (a pause too), and so are the world
    // table's (shown only when the server has one); Send to world table is
    // on the title menu too, where a tap on the high-score table leads. A
    // pause has the places of play, Pause and Enter (where Turn was) going
    // on. A replay has the keys of a replay, whatever the run waits for:
    // Space pauses it, 1, 2, 4 and 8 set its speed, Esc ends it. A strip's
    // row, where the areas of the rows in their order are not it, is given.
    PANELS: {
      key: {a: ['open save', 'world world', 'send send'], b: ['esc full', 'enter enter', 'enter enter']},
      typing: {a: ['send', 'one', 'two', 'three'], b: ['esc full', 'enter enter', 'enter enter', 'keys keys']},
      play: {a: ['pause sound', 'left right', 'down down'], b: ['esc full', 'turn turn', 'turn turn']},
      paused: {a: ['pause .', 'open save', '. .'], b: ['esc full', 'enter enter', 'enter enter'],
               strip: {a: 'pause . open save .'}},
      editor: {a: ['open save', 'left right', 'left right'], b: ['esc full', 'erase erase', 'yes no']},
      replay: {a: ['open .', 'one two', 'four eight'], b: ['esc full', 'space space', 'space space']},
    },
    MOODS: ['key', 'typing', 'play'],

    // How long after a tap on Pause the play loop's wait for a key is its
    // pause (ms).
    PAUSE_TAKEN_MS: 2000,

    shown: false,
    editor: false,
    mood: 'key',
    pausedAt: -Infinity,  // when Pause was last tapped in play
    groups: {},
    buttons: {},
    fingers: null,       // pointer id -> the button it holds (a Map)
    field: null,         // the text field the phone's keyboard types into
    typing: false,       // the field has the focus
    erase: false,
    canvasTouch: null,   // the touch that clicks on the picture

    build: function() {
      var root = BZ.root;
      BZC.fingers = new Map();
      BZC.editor = root.dataset.controls == 'editor';
      ['a', 'b'].forEach(function(g) {
        var group = document.createElement('div');
        group.className = 'bz-pad bz-pad-' + g;
        group.hidden = true;
        root.appendChild(group);
        BZC.groups[g] = group;
        BZ.listen(group, 'pointerdown', function(e) { e.preventDefault(); });
      });
      BZC.BUTTONS.forEach(function(entry) {
        var name = entry[0], b;
        if (entry[2] == 'corner') {
          b = BZ.corner.querySelector('[aria-label="' + name + '"]');
        } else {
          b = document.createElement('button');
          b.type = 'button';
          b.tabIndex = -1;
          b.setAttribute('aria-label', name);
          b.innerHTML = BZC.LABELS[name] || name;
        }
        b.bzName = name;
        b.bzArea = entry[1];
        b.bzKind = entry[2];
        b.bzFingers = 0;
        if (b.bzKind == 'erase' || b.bzKind == 'keyboard') b.setAttribute('aria-pressed', 'false');
        BZC.buttons[name] = b;
        if (b.bzKind == 'corner') return;  // they act on a click
        b.hidden = true;
        BZC.groups.a.appendChild(b);  // until a panel places it
        BZ.listen(b, 'pointerdown', BZC.onDown);
        BZ.listen(b, 'pointerleave', BZC.onLeave);
        if (b.bzKind == 'keyboard') BZ.listen(b, 'click', BZC.toggleTyping);
      });
      var field = document.createElement('input');
      field.className = 'bz-field';
      field.type = 'text';
      field.setAttribute('aria-label', 'Typed text');
      field.setAttribute('autocomplete', 'off');
      field.setAttribute('autocapitalize', 'characters');
      field.setAttribute('autocorrect', 'off');
      field.setAttribute('spellcheck', 'false');
      field.setAttribute('enterkeyhint', 'done');
      BZC.field = field;
      BZC.groups.b.appendChild(field);
      BZ.listen(field, 'focus', function() { BZC.setTyping(true); });
      BZ.listen(field, 'blur', function() { BZC.setTyping(false); });
      BZ.listen(field, 'input', BZC.onInput);
      BZ.listen(field, 'compositionend', BZC.onInput);
      BZ.listen(field, 'keydown', BZC.onFieldKey);

      BZ.listen(window, 'pointerup', BZC.onUp, true);
      BZ.listen(window, 'pointercancel', BZC.onUp, true);
      BZ.listen(document, 'pointerdown', function(e) {
        if (e.pointerType == 'touch' && !BZC.shown) BZC.show(true);
      }, true);
      BZ.listen(BZ.canvas, 'pointerdown', BZC.onCanvas);
      BZ.listen(BZ.canvas, 'pointermove', BZC.onCanvas);
      BZ.listen(BZ.canvas, 'pointerup', BZC.onCanvas);
      BZ.listen(BZ.canvas, 'pointercancel', BZC.onCanvas);
      BZ.listen(window, 'pagehide', BZC.letGoAll);

      BZC.setMood(BZC.editor ? 'editor' : 'key');
      var touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
      BZC.show(touch);
    },

    // Whether an element belongs to the controls (its presses are no clicks
    // for the program).
    owns: function(target) {
      return BZC.shown && (BZC.groups.a.contains(target) || BZC.groups.b.contains(target));
    },

    show: function(on) {
      if (BZ.ended) on = false;
      if (on == BZC.shown) return;
      BZC.shown = on;
      if (!on) {
        BZC.letGoAll();
        BZC.field.blur();
      }
      BZC.groups.a.hidden = BZC.groups.b.hidden = !on;
      // The corner buttons go back to the corner of the page (arrange puts
      // them among the controls).
      if (!on) {
        ['Open recording', 'Download recording', 'Send to world table', 'World table',
         'Full screen'].forEach(function(name) {
          BZ.corner.appendChild(BZC.buttons[name]);
        });
      }
      BZC.arrange();
      BZ.layout();
    },

    // A key of a real keyboard: the controls go.
    keyPressed: function(e) {
      if (e.target !== BZC.field) BZC.show(false);
    },

    // What the program waits for (InputHost::Awaiting): the panel that
    // serves it.
    awaiting: function(what) {
      if (BZC.editor || BZ.replay) return;
      var mood = BZC.MOODS[what] || 'key';
      if (mood == 'key' && BZC.mood == 'play' && performance.now() - BZC.pausedAt < BZC.PAUSE_TAKEN_MS) {
        mood = 'paused';
      }
      BZC.pausedAt = -Infinity;
      BZC.setMood(mood);
    },

    setMood: function(mood) {
      if (mood == BZC.mood && BZ.root.dataset.mood == mood) return;
      BZC.mood = mood;
      BZ.root.dataset.mood = mood;
      if (mood != 'typing' && mood != 'editor') BZC.field.blur();
      BZC.arrange();
    },

    // Puts the panel of the mood into the two groups; a button that leaves
    // is let go of.
    arrange: function() {
      var panel = BZC.PANELS[BZC.mood];
      var strip = BZ.root.dataset.shape == 'strip';
      ['a', 'b'].forEach(function(g) {
        var rows = panel[g], s = BZC.groups[g].style;
        if (strip) {
          // Every area once, in the order of the rows, unless the panel
          // says otherwise (the places of another mood kept).
          var areas = [];
          rows.join(' ').split(' ').forEach(function(a) {
            if (a != '.' && areas.indexOf(a) < 0) areas.push(a);
          });
          s.gridTemplateAreas = '"' + ((panel.strip && panel.strip[g]) || areas.join(' ')) + '"';
          s.gridTemplateRows = '1fr';
          return;
        }
        // The small buttons' row, a row that takes the room left, the large
        // buttons' rows.
        var spacer = rows[0].replace(/\S+/g, '.');
        s.gridTemplateAreas = [rows[0], spacer].concat(rows.slice(1)).map(function(r) {
          return '"' + r + '"';
        }).join(' ');
        s.gridTemplateRows = 'auto 1fr' + ' var(--bz-main-row)'.repeat(rows.length - 1);
      });
      Object.keys(BZC.buttons).forEach(function(name) {
        var b = BZC.buttons[name];
        var group = ['a', 'b'].find(function(g) {
          return panel[g].some(function(r) { return r.split(' ').indexOf(b.bzArea) >= 0; });
        });
        var shown = BZC.shown && group !== undefined && !b.bzOff;
        if (shown && b.parentNode !== BZC.groups[group]) BZC.groups[group].appendChild(b);
        if (!BZC.shown && b.bzKind == 'corner') {
          b.hidden = !!b.bzOff;
          b.style.gridArea = '';
          return;
        }
        b.hidden = !shown;
        b.style.gridArea = b.bzArea;
        if (!shown) BZC.fingers.forEach(function(held, id) { if (held === b) BZC.letGo(id); });
      });
    },

    // Where the picture goes in a page of width x height CSS pixels, as a
    // box of device pixels (dpr of them a CSS pixel); the controls take
    // their places around it.
    place: function(width, height, dpr) {
      var W = Math.round(width * dpr), H = Math.round(height * dpr);
      var shape = '';
      var box = {x: 0, y: 0, w: W, h: H}, a, b;
      if (BZC.shown) {
        // The picture's width (CSS pixels) in each layout; the first of the
        // largest wins.
        var tall = Math.min(width, (height - BZC.BELOW) * 4 / 3);
        var wide = Math.min(height * 4 / 3, width - 2 * BZC.SIDE);
        var strip = width / 2 >= BZC.STRIP_BUTTONS * 56 + 12 ? Math.min(width, (height - BZC.STRIP) * 4 / 3) : 0;
        shape = tall >= wide && tall >= strip ? 'portrait' : wide >= strip ? 'landscape' : 'strip';
        var w = Math.max(4, Math.floor(Math.max(tall, wide, strip) * dpr));
        if (shape != 'landscape') {
          // At the top, the controls below.
          box = {x: Math.floor((W - w) / 2), y: 0, w: w, h: Math.floor(w * 3 / 4)};
          var top = box.h / dpr;
          a = [0, top, width / 2, height - top];
          b = [width / 2, top, width - width / 2, height - top];
        } else {
          // In the middle, the controls at its sides.
          box = {x: 0, y: 0, w: w, h: Math.floor(w * 3 / 4)};
          box.x = Math.floor((W - box.w) / 2);
          box.y = Math.floor((H - box.h) / 2);
          var left = box.x / dpr, right = (box.x + box.w) / dpr;
          a = [0, 0, left, height];
          b = [right, 0, width - right, height];
        }
        [[BZC.groups.a, a], [BZC.groups.b, b]].forEach(function(g) {
          var s = g[0].style, r = g[1];
          s.left = r[0] + 'px';
          s.top = r[1] + 'px';
          s.width = r[2] + 'px';
          s.height = r[3] + 'px';
        });
      }
      if (BZ.root.dataset.shape != shape) {
        BZ.root.dataset.shape = shape;
        if (BZC.shown) BZC.arrange();
      }
      return box;
    },

    // ---- Fingers on the buttons ----------------------------------------------------

    press: function(b, id) {
      if (BZC.fingers.get(id) === b) return;
      BZC.letGo(id);
      BZC.fingers.set(id, b);
      if (b.bzFingers++ > 0) return;
      b.classList.add('bz-held');
      if (b.bzName == 'Pause' && BZC.mood == 'play') BZC.pausedAt = performance.now();
      if (b.bzKind == 'key') BZ.push(8, performance.now(), 1, 0, b.bzName, '');
      if (b.bzKind == 'erase') {
        BZC.erase = !BZC.erase;
        b.setAttribute('aria-pressed', String(BZC.erase));
      }
    },

    letGo: function(id) {
      var b = BZC.fingers.get(id);
      if (!b) return;
      BZC.fingers.delete(id);
      if (--b.bzFingers > 0) return;
      b.classList.remove('bz-held');
      if (b.bzKind == 'key') BZ.push(8, performance.now(), 0, 0, b.bzName, '');
    },

    letGoAll: function() {
      Array.from(BZC.fingers.keys()).forEach(BZC.letGo);
    },

    // A button acts as the finger touches it (no wait for a click); the
    // finger is not held to it, so that sliding off lets go. Sliding onto a
    // button does not press it: the buttons change under the fingers when
    // the program goes on.
    onDown: function(e) {
      if (e.pointerType == 'mouse' && e.button != 0) return;
      e.preventDefault();
      BZ.startSound();
      var b = e.currentTarget;
      if (b.hasPointerCapture && b.hasPointerCapture(e.pointerId)) b.releasePointerCapture(e.pointerId);
      BZC.press(b, e.pointerId);
    },

    onLeave: function(e) {
      if (BZC.fingers.get(e.pointerId) === e.currentTarget) BZC.letGo(e.pointerId);
    },

    onUp: function(e) {
      BZC.letGo(e.pointerId);
      // Browsers start sound only at the end of a tap.
      if (BZC.fingers.size == 0) BZ.startSound();
    },

    // ---- The phone's keyboard -------------------------------------------------------

    // The field holds one space, so that Backspace always has something to
    // delete; what the phone's keyboard changes in it is typed.
    SPACE: ' ',

    toggleTyping: function() {
      if (BZC.typing) {
        BZC.field.blur();
      } else {
        BZC.field.value = BZC.SPACE;
        BZC.field.focus();
        BZC.field.setSelectionRange(1, 1);
      }
    },

    setTyping: function(on) {
      BZC.typing = on;
      BZC.buttons.Keyboard.setAttribute('aria-pressed', String(on));
      BZC.field.value = BZC.SPACE;
    },

    type: function(text) {
      // The program takes a few characters at a time (the 15-key buffer).
      for (var i = 0; i < text.length; i += 8) {
        BZ.push(9, performance.now(), 0, 0, text.slice(i, i + 8), '');
      }
    },

    onInput: function(e) {
      if (e.isComposing) return;
      var was = BZC.SPACE, now = BZC.field.value, same = 0;
      while (same < was.length && same < now.length && was[same] == now[same]) same++;
      var text = '\b'.repeat(was.length - same) + now.slice(same);
      // Characters no key of the PC keyboard types are dropped here.
      text = text.replace(/[^\b\x20-\x7e]/g, '');
      BZC.field.value = BZC.SPACE;
      BZC.field.setSelectionRange(1, 1);
      if (text) BZC.type(text);
    },

    onFieldKey: function(e) {
      if (e.key == 'Enter') {
        e.preventDefault();
        BZC.type('\r');
      } else if (e.key == 'Escape') {
        e.preventDefault();
        BZC.type('\x1b');
      }
    },

    // ---- Taps on the picture ------------------------------------------------------

    // A touch on the picture is the mouse's left button (the right one while
    // Erase is on) at that point, held as long as the finger stays.
    onCanvas: function(e) {
      if (e.pointerType == 'mouse' || BZ.textMode) return;
      e.preventDefault();
      var at = BZ.pointerAt(e), button = BZC.erase ? '2' : '0';
      if (e.type == 'pointerdown') {
        if (BZC.canvasTouch !== null) return;
        BZC.canvasTouch = {id: e.pointerId, button: button};
        BZ.startSound();
        BZ.push(3, e.timeStamp, at[0], at[1], '', '');
        BZ.push(4, e.timeStamp, at[0], at[1], button, '');
        return;
      }
      var t = BZC.canvasTouch;
      if (!t || t.id != e.pointerId) return;
      if (e.type == 'pointermove') {
        BZ.push(3, e.timeStamp, at[0], at[1], '', '');
      } else {
        BZC.canvasTouch = null;
        BZ.push(5, e.timeStamp, at[0], at[1], t.button, '');
      }
    },

    // The page lost the keyboard and the fingers (a notification, another
    // tab): nothing stays held.
    lost: function() {
      BZC.letGoAll();
      if (BZC.canvasTouch) {
        BZ.push(5, performance.now(), 0, 0, BZC.canvasTouch.button, '');
        BZC.canvasTouch = null;
      }
    },

    // The program ended: the text screen takes the whole page.
    end: function() {
      BZC.show(false);
    },
  },
});
