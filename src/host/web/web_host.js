// The browser's side of the web host (web_host.cpp): the page, the canvas,
// keys and mouse, Web Audio, the saved files in IndexedDB, the text screen,
// the screen's wake lock and the world table of the server the page came
// from; the touch controls are web_controls.js. The
// program runs on the page's main thread; its waits yield to the browser
// through ASYNCIFY and are woken from here.

mergeInto(LibraryManager.library, {
  $BZ__deps: ['$IDBFS', '$FS', '$callUserCallback', 'bzweb_render_sound', 'bzweb_is_pc_key',
              'bzweb_exit', '$BZC'],
  $BZ__postset: 'addOnPreRun(BZ.mountSaved); addOnPreRun(BZ.takeReplay); ' +
                'Module["onAbort"] = function(what) { BZ.crash(what); };',
  $BZ: {
    SAVED: '/saved',
    root: null,        // the element the page gives the game (#blokzap)
    canvas: null,      // where the picture is drawn (layout)
    ctx: null,
    scale: {x: 1, y: 1},  // CSS pixels a canvas pixel
    picture: {x: 0, y: 0, w: 1, h: 1},  // the picture's place on it (canvas pixels)
    view: null,        // the program's canvas pixels, as an ImageData
    text: null,        // the text screen
    textLines: [''],
    textMode: false,
    fullButton: null,
    corner: null,      // the page's own buttons, in its corner (on a touch screen among the controls)
    openButton: null,
    saveButton: null,
    sendButton: null,  // Send to world table: after a game that set a new row, when there is one
    worldButton: null, // the world table's page, when there is one
    status: null,      // a line over the picture: a replay, a file that cannot be played
    started: null,     // when the page opened (recordings are named by it)
    recording: null,   // the last recording the program gave: {bytes, program}
    recordingWanted: null,  // what the recording asked of the program is for (else a download)
    world: null,       // the server's world table (GET api/info), when it answered
    newRows: 0,        // new rows of the local table this run set
    sending: false,
    sent: false,       // the world table has the run as it stood (or refused it)
    endSend: null,     // the end screen's Send to world table
    pendingLine: '',   // a line for the page once it is built
    replayName: '',    // the file of the recording played, in a replay
    replay: false,
    events: [],
    waiter: null,      // the program's sleep, while it sleeps
    frameDue: true,    // no picture was given since the last animation frame
    framePending: false,  // an animation frame is asked for
    channel: null,
    later_: [],
    audio: null,
    syncing: false,
    syncQueue: [],
    listeners: [],
    ended: false,
    presented: false,
    wakeLock: null,    // the screen's wake lock, while a game runs
    wantAwake: false,

    // The saved folder is IndexedDB's: its files are read into the page's
    // file system before the program starts.
    mountSaved: function() {
      FS.mkdir(BZ.SAVED);
      try {
        FS.mount(IDBFS, {}, BZ.SAVED);
      } catch (e) {
        console.warn('BLOKZAP: no browser storage, the saved files last as long as the page', e);
        return;
      }
      addRunDependency('bz-saved');
      FS.syncfs(true, function(err) {
        if (err) console.warn('BLOKZAP: the saved files could not be read', err);
        removeRunDependency('bz-saved');
      });
    },

    // A recording dropped on the page or opened waits in the session's
    // storage through the reload that plays it; it is taken once.
    REPLAY_KEY: 'blokzap-replay',
    takeReplay: function() {
      if (BZ.fetchReplay()) return;
      var given = null;
      try {
        given = JSON.parse(sessionStorage.getItem(BZ.REPLAY_KEY) || 'null');
        sessionStorage.removeItem(BZ.REPLAY_KEY);
      } catch (e) {
        console.warn('BLOKZAP: no recording could be taken', e);
      }
      if (!given) return;
      var text = atob(given.data), bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      FS.writeFile('/replay.bzrec', bytes);
      BZ.replayName = given.name || 'recording';
    },

    // "?replay=/api/runs/HASH/recording": a recording of the page's own site
    // is fetched and played; any other address is refused with a line on the
    // page, which then plays as usual. Whether the address asked for one.
    fetchReplay: function() {
      var path = new URLSearchParams(location.search).get('replay');
      if (path === null) return false;
      var url = null;
      try {
        url = new URL(path, location.href);
      } catch (e) {
      }
      // A path of this site, not an address of another ("//host/...").
      if (!/^\/(?![\/\\])/.test(path) || !url || url.origin !== location.origin) {
        BZ.pendingLine = 'Not played: ' + path + ' is no recording of this site';
        return true;
      }
      // Named as the server names its download (HASH.bzrec), else by the path.
      var named = /\/api\/runs\/([0-9A-Za-z]+)\/recording$/.exec(url.pathname);
      var name = named ? named[1] + '.bzrec' : url.pathname.split('/').pop() || 'recording';
      addRunDependency('bz-replay');
      fetch(url.href, {cache: 'no-store'}).then(function(r) {
        if (!r.ok) throw new Error('the server answered ' + r.status);
        return r.arrayBuffer();
      }).then(function(buffer) {
        FS.writeFile('/replay.bzrec', new Uint8Array(buffer));
        BZ.replayName = name;
      }).catch(function(e) {
        BZ.pendingLine = 'Not played: ' + path + ': ' + (e && e.message || e);
      }).finally(function() {
        removeRunDependency('bz-replay');
      });
      return true;
    },

    // Plays a recording file: the page starts again with it.
    playFile: function(file) {
      if (!file) return;
      var reader = new FileReader();
      reader.onload = function() {
        var bytes = new Uint8Array(reader.result), text = '';
        for (var i = 0; i < bytes.length; i += 0x8000) {
          text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        try {
          sessionStorage.setItem(BZ.REPLAY_KEY, JSON.stringify({name: file.name, data: btoa(text)}));
        } catch (e) {
          BZ.say(file.name + ': too large to be played on this page');
          return;
        }
        location.reload();
      };
      reader.onerror = function() { BZ.say(file.name + ': it cannot be read'); };
      reader.readAsArrayBuffer(file);
    },

    // The recording of the run: asked of the program while it runs, the
    // one it left when it has ended; then takes it (else it is downloaded).
    askRecording: function(then) {
      BZ.recordingWanted = typeof then == 'function' ? then : null;
      if (!BZ.ended) {
        BZ.push(10, performance.now(), 0, 0, '', '', true);
      } else if (BZ.recording) {
        BZ.tookRecording(BZ.recording);
      }
    },
    tookRecording: function(recording) {
      var then = BZ.recordingWanted || BZ.download;
      BZ.recordingWanted = null;
      then(recording);
    },

    // ---- The world table -----------------------------------------------------------

    // Asked once: whether the server the page came from keeps a world table.
    askWorld: function() {
      if (!window.fetch) return;
      fetch('api/info', {cache: 'no-store', headers: {Accept: 'application/json'}}).then(function(r) {
        return r.ok ? r.json() : null;
      }).then(function(info) {
        if (!info || info.service !== 'blokzap-world-table') return;
        BZ.world = info;
        Module['blokzapWorld'] = info;
        BZ.worldButton.bzOff = false;
        BZ.offerSend();
      }).catch(function() {  // a site without one
      }).then(function() {
        BZ.root.dataset.world = BZ.world ? 'yes' : 'no';
      });
    },

    // After a game that put a new row into the local table, the run may be
    // sent: only when the player chooses to.
    offerSend: function() {
      var on = !!BZ.world && BZ.newRows > 0 && !BZ.replay && !BZ.sent && !BZ.sending;
      BZ.sendButton.bzOff = !on;
      BZC.arrange();
      if (BZ.endSend) BZ.endSend.hidden = !on;
    },

    sendRun: function() {
      if (BZ.sending || BZ.sent || !BZ.world) return;
      BZ.sending = true;
      BZ.offerSend();
      BZ.say('Sending the run to the world table\u2026');
      var until = Date.now() + 120000;
      // The answer; a 202 (not verified yet) is asked again at the run's
      // job, by its hash, after the wait the server names.
      var told = function(r) {
        return r.json().catch(function() { return {}; }).then(function(answer) {
          var hash = typeof answer.hash == 'string' && /^[0-9a-f]{64}$/.test(answer.hash) ? answer.hash : '';
          if (r.status == 202 && hash && Date.now() < until) {
            BZ.say('The world table is verifying the run\u2026');
            var wait = Math.min(Math.max(parseInt(r.headers.get('Retry-After'), 10) || 1, 1), 10);
            return new Promise(function(later) { setTimeout(later, wait * 1000); }).then(function() {
              return fetch('api/jobs/' + hash, {cache: 'no-store', headers: {Accept: 'application/json'}});
            }).then(told);
          }
          BZ.sending = false;
          BZ.tellSent(r.status, answer, r.headers.get('Retry-After'));
        });
      };
      BZ.askRecording(function(recording) {
        fetch('api/runs', {method: 'POST', body: recording.bytes,
                           headers: {'Content-Type': 'application/octet-stream', Accept: 'application/json'}})
            .then(told).catch(function(e) {
              BZ.sending = false;
              BZ.tellSent(0, {error: 'the network: ' + (e && e.message || e)}, null);
            });
      });
    },

    // What the world table answered, in the line over the picture: the
    // places won, or why not (a run not sent may be sent again).
    tellSent: function(status, answer, retry) {
      var line;
      if ((status == 201 || status == 200) && Array.isArray(answer.rows)) {
        BZ.sent = true;
        line = 'World table: ' + (answer.rows.map(function(row) {
          return 'place ' + row.place + ' for ' + row.name + ' (' + row.points + ' points)';
        }).join(', ') || 'stored');
      } else if (status >= 400 && status < 500 && status != 429 && answer.error) {
        BZ.sent = true;  // refused: sending it again changes nothing
        line = 'The world table refused the run: ' + answer.error;
      } else {
        line = 'Not sent: ' + (status == 202 ? 'the world table has not verified it yet; send it again later'
                               : status == 429 || status == 503 ? 'the world table is busy' +
                                   (retry ? ', try again in ' + retry + ' s' : '')
                               : status ? 'the world table answered ' + status +
                                   (typeof answer.error == 'string' ? ': ' + answer.error : '')
                               : answer.error);
      }
      Module['blokzapSent'] = {status: status, answer: answer, line: line};
      BZ.say(line);
      BZ.offerSend();
      BZ.root.dispatchEvent(new CustomEvent('blokzap-sent', {detail: Module['blokzapSent']}));
    },

    // "20261215-103000-blokzap.bzrec", as the desktop names its runs (the
    // time the page started).
    recordingName: function(program) {
      var d = BZ.started, two = function(n) { return (n < 10 ? '0' : '') + n; };
      return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
          two(d.getMinutes()) + two(d.getSeconds()) + '-' + program + '.bzrec';
    },

    download: function(recording) {
      var url = URL.createObjectURL(new Blob([recording.bytes], {type: 'application/octet-stream'}));
      var a = document.createElement('a');
      a.href = url;
      a.download = BZ.recordingName(recording.program);
      a.hidden = true;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
      Module['blokzapRecording'] = recording;
    },

    // A line over the picture; empty hides it.
    say: function(text) {
      BZ.status.textContent = text;
      BZ.status.hidden = !text;
    },

    // One sync with IndexedDB at a time; each writes every change in one
    // transaction, so a file is stored whole or not at all.
    sync: function(done) {
      BZ.syncQueue.push(done);
      if (!BZ.syncing) BZ.nextSync();
    },
    nextSync: function() {
      var waiting = BZ.syncQueue;
      if (!waiting.length) {
        BZ.syncing = false;
        return;
      }
      BZ.syncQueue = [];
      BZ.syncing = true;
      FS.syncfs(false, function(err) {
        if (err) console.warn('BLOKZAP: the saved files could not be stored', err);
        waiting.forEach(function(f) { f(!err); });
        BZ.nextSync();
      });
    },

    cornerButton: function(className, name, title, path) {
      var b = document.createElement('button');
      b.className = 'bz-corner-button ' + className;
      b.type = 'button';
      b.tabIndex = -1;
      b.title = title;
      b.setAttribute('aria-label', name);
      b.innerHTML = '<svg viewBox="0 0 16 16" width="16" height="16" fill="none" ' +
          'stroke="currentColor" stroke-width="2">' + path + '</svg>';
      BZ.corner.appendChild(b);
      return b;
    },

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      BZ.listeners.push([target, type, handler, options]);
    },

    build: function() {
      var root = document.getElementById('blokzap') || document.body;
      BZ.root = root;
      root.classList.add('bz-root');
      BZ.canvas = document.createElement('canvas');
      BZ.canvas.className = 'bz-screen';
      BZ.canvas.width = 320;
      BZ.canvas.height = 200;
      BZ.ctx = BZ.canvas.getContext('2d', {alpha: false});
      BZ.text = document.createElement('div');
      BZ.text.className = 'bz-text';
      BZ.text.hidden = true;
      BZ.status = document.createElement('div');
      BZ.status.className = 'bz-status';
      BZ.status.setAttribute('role', 'status');
      BZ.status.hidden = true;
      BZ.corner = document.createElement('div');
      BZ.corner.className = 'bz-corner';
      // The buttons' pictures are drawn rather than taken from a font that may lack them.
      BZ.openButton = BZ.cornerButton('bz-open', 'Open recording', 'Open a recording to watch',
          '<path d="M1 3h5l2 2h7v9H1z"/><path d="M8 12V7M5.5 9.5L8 7l2.5 2.5"/>');
      BZ.saveButton = BZ.cornerButton('bz-save', 'Download recording', 'Download the recording of this run',
          '<path d="M8 1v9M4.5 6.5L8 10l3.5-3.5M2 12v3h12v-3"/>');
      BZ.sendButton = BZ.cornerButton('bz-send', 'Send to world table',
          'Send this run to the world table, which checks it and gives its place',
          '<path d="M8 15V6M4.5 9.5L8 6l3.5 3.5"/><path d="M4 12H3a2.5 2.5 0 0 1 0-5 4 4 0 0 1 7.7-1.5' +
          'A3 3 0 0 1 13 12h-1"/>');
      BZ.worldButton = BZ.cornerButton('bz-world', 'World table', 'The world table (in a new tab)',
          '<circle cx="8" cy="8" r="6.5"/><path d="M1.5 8h13M8 1.5c-3 3.5-3 9.5 0 13M8 1.5c3 3.5 3 9.5 0 13"/>');
      BZ.sendButton.bzOff = BZ.worldButton.bzOff = true;
      BZ.sendButton.hidden = BZ.worldButton.hidden = true;
      BZ.fullButton = BZ.cornerButton('bz-full', 'Full screen', 'Full screen (Alt+Enter)',
          '<path d="M1 6V1h5M10 1h5v5M15 10v5h-5M6 15H1v-5"/>');
      BZ.fileInput = document.createElement('input');
      BZ.fileInput.type = 'file';
      BZ.fileInput.accept = '.bzrec';
      BZ.fileInput.hidden = true;
      BZ.fileInput.setAttribute('aria-label', 'Recording to watch');
      root.appendChild(BZ.canvas);
      root.appendChild(BZ.text);
      root.appendChild(BZ.status);
      root.appendChild(BZ.corner);
      root.appendChild(BZ.fileInput);
      Module['blokzapCanvas'] = BZ.canvas;
    },

    // Where the picture goes. Below a pixel ratio of 2 the canvas covers
    // the page (or, with the touch controls, the picture's part of it), one
    // canvas pixel for each pixel of the display; the program places the
    // picture on it at 4:3, as large as it fits, centred on black, and
    // scales it there, every picture pixel as wide and as tall as its
    // neighbours (picture_scaler). On a denser display a picture pixel is
    // too small for one display pixel more or less to show: the canvas is
    // the 320 x 200 picture itself, which the browser enlarges to its 4:3
    // place (pixelated). The browser then copies a canvas of 64,000 pixels
    // to the screen instead of one of the display's size (875,000 on a
    // Pixel 7): in Firefox most of what the page costs.
    layout: function() {
      var dpr = window.devicePixelRatio || 1;
      var box = BZC.place(BZ.root.clientWidth, BZ.root.clientHeight, dpr);
      var whole = dpr >= 2, place = box, w = Math.max(1, box.w), h = Math.max(1, box.h);
      if (whole) {
        place = BZ.fourThree(box);
        w = 320;
        h = 200;
      }
      var s = BZ.canvas.style;
      s.left = (place.x / dpr) + 'px';
      s.top = (place.y / dpr) + 'px';
      s.width = (place.w / dpr) + 'px';
      s.height = (place.h / dpr) + 'px';
      // CSS pixels a canvas pixel, each way.
      BZ.scale = {x: place.w / dpr / w, y: place.h / dpr / h};
      // The line over the picture; upright with the controls, where it
      // would hide a good part of it, in the room below their first row; on
      // its side or above a strip of controls, as wide as the picture, clear
      // of the controls.
      var shape = BZ.root.dataset.shape, narrow = shape == 'landscape' || shape == 'strip';
      BZ.status.style.top = shape == 'portrait' ? ((box.y + box.h) / dpr + 76) + 'px' : '';
      BZ.status.style.left = narrow ? (box.x / dpr) + 'px' : '';
      BZ.status.style.right = narrow ? (BZ.root.clientWidth - (box.x + box.w) / dpr) + 'px' : '';
      BZ.placeText();
      // bz-whole: the canvas is the 320 x 200 picture itself.
      var list = BZ.canvas.classList;
      if (w != BZ.canvas.width || h != BZ.canvas.height || whole != list.contains('bz-whole')) {
        BZ.canvas.width = w;
        BZ.canvas.height = h;
        list.toggle('bz-whole', whole);
        BZ.push(7, performance.now(), w, h, whole ? 'whole' : '', '', true);
      }
    },

    // The largest 4:3 box inside a box, centred (whole pixels).
    fourThree: function(box) {
      var w = box.w, h = box.h;
      if (w * 3 > h * 4) w = Math.floor(h * 4 / 3); else h = Math.floor(w * 3 / 4);
      return {x: box.x + Math.floor((box.w - w) / 2), y: box.y + Math.floor((box.h - h) / 2), w: w, h: h};
    },

    // The text screen takes the picture's place.
    placeText: function() {
      var p = BZ.picture, s = BZ.text.style, k = BZ.scale;
      var cw = p.w * k.x, ch = p.h * k.y;
      s.left = (BZ.canvas.offsetLeft + p.x * k.x) + 'px';
      s.top = (BZ.canvas.offsetTop + p.y * k.y) + 'px';
      s.width = cw + 'px';
      s.height = ch + 'px';
      // 25 lines of 80 characters (a monospaced character is about 0.6 em wide).
      s.fontSize = Math.min(ch / 25 / 1.15, cw / 80 / 0.61) + 'px';
    },

    // Where the pointer is over the picture, 0..1 each way.
    pointerAt: function(e) {
      var r = BZ.canvas.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return [0.5, 0.5];
      var x = (e.clientX - r.left) * BZ.canvas.width / r.width;
      var y = (e.clientY - r.top) * BZ.canvas.height / r.height;
      var p = BZ.picture;
      return [(x - p.x) / p.w, (y - p.y) / p.h];
    },

    // Input for the program; an event that concerns every wait (a new
    // canvas size) wakes any.
    push: function(kind, time, a, b, code, key, wakeAny) {
      if (BZ.ended) return;
      BZ.events.push({kind: kind, time: time, a: a, b: b, code: code || '', key: key || ''});
      if (BZ.waiter && (BZ.waiter.input || wakeAny)) BZ.waiter.wake();
    },

    isPcKey: function(e) {
      var sp = stackSave();
      var yes = _bzweb_is_pc_key(allocateUTF8OnStack(e.code || ''), allocateUTF8OnStack(e.key || ''));
      stackRestore(sp);
      return yes != 0;
    },

    toggleFullscreen: function() {
      var doc = document;
      if (doc.fullscreenElement) {
        // Refused while the browser is still entering it: the next press leaves.
        var left = doc.exitFullscreen && doc.exitFullscreen();
        if (left && left.catch) {
          left.catch(function(e) {
            console.warn('BLOKZAP: full screen not left', e);
          });
        }
      } else if (BZ.root.requestFullscreen) {
        BZ.root.requestFullscreen().catch(function(e) {
          console.warn('BLOKZAP: no full screen', e);
        });
      }
    },

    onKey: function(e, down) {
      if (e.target === BZC.field) return;  // the phone's keyboard: typed (web_controls.js)
      if (down) BZC.keyPressed(e);
      BZ.startSound();
      if (BZ.textMode) {
        if (down && BZ.ended && (e.code == 'Enter' || e.code == 'NumpadEnter' || e.code == 'Space')) {
          e.preventDefault();
          BZ.restart();
        }
        return;
      }
      // Alt+Enter switches the full screen; the game never sees it.
      if ((e.code == 'Enter' || e.code == 'NumpadEnter') && e.altKey) {
        e.preventDefault();
        if (down && !e.repeat) BZ.toggleFullscreen();
        return;
      }
      if (!BZ.isPcKey(e)) return;
      // The game's keys stay with the game: no scrolling, no leaving the page.
      e.preventDefault();
      if (e.repeat) return;  // the keyboard repeats by its own rules
      var locks = (e.getModifierState && e.getModifierState('CapsLock') ? 1 : 0) |
                  (e.getModifierState && e.getModifierState('NumLock') ? 2 : 0);
      BZ.push(down ? 1 : 2, e.timeStamp, locks, 0, e.code, e.key);
    },

    onMouse: function(e, kind) {
      if (BZ.textMode || BZ.corner.contains(e.target) || BZC.owns(e.target)) return;
      var at = BZ.pointerAt(e);
      if (kind != 3) {
        BZ.startSound();
        e.preventDefault();
      }
      BZ.push(kind, e.timeStamp, at[0], at[1], String(e.button), '');
    },

    lost: function() {
      BZC.lost();
      BZ.push(6, performance.now(), 0, 0, '', '');
    },

    open: function() {
      performance.mark('blokzap-open');
      BZ.started = new Date();
      BZ.build();
      var channel = new MessageChannel();
      channel.port1.onmessage = function() {
        var f = BZ.later_.shift();
        if (f) f();
      };
      BZ.channel = channel;
      BZ.listen(window, 'resize', BZ.layout);
      BZ.listen(document, 'fullscreenchange', BZ.layout);
      BZ.listen(window, 'keydown', function(e) { BZ.onKey(e, true); });
      BZ.listen(window, 'keyup', function(e) { BZ.onKey(e, false); });
      BZ.listen(document, 'mousemove', function(e) { BZ.onMouse(e, 3); });
      BZ.listen(BZ.root, 'mousedown', function(e) { BZ.onMouse(e, 4); });
      BZ.listen(document, 'mouseup', function(e) { BZ.onMouse(e, 5); });
      BZ.listen(BZ.root, 'contextmenu', function(e) { e.preventDefault(); });
      BZ.listen(window, 'blur', BZ.lost);
      BZ.listen(document, 'visibilitychange', function() {
        if (document.hidden) {
          BZ.lost();
        } else {
          BZ.keepAwake(BZ.wantAwake);  // the browser let go of it with the page
        }
      });
      BZ.listen(BZ.fullButton, 'click', function(e) {
        BZ.fullButton.blur();
        BZ.toggleFullscreen();
      });
      BZ.listen(BZ.saveButton, 'click', function(e) {
        BZ.saveButton.blur();
        BZ.askRecording();
      });
      BZ.listen(BZ.sendButton, 'click', function(e) {
        BZ.sendButton.blur();
        BZ.sendRun();
      });
      BZ.listen(BZ.worldButton, 'click', function(e) {
        BZ.worldButton.blur();
        window.open('world.html', '_blank', 'noopener');
      });
      BZ.listen(BZ.openButton, 'click', function(e) {
        BZ.openButton.blur();
        BZ.fileInput.click();
      });
      BZ.listen(BZ.fileInput, 'change', function() {
        BZ.playFile(BZ.fileInput.files[0]);
      });
      // A recording dropped anywhere on the page is played.
      BZ.listen(window, 'dragover', function(e) {
        if (e.dataTransfer && Array.from(e.dataTransfer.types).indexOf('Files') >= 0) e.preventDefault();
      });
      BZ.listen(window, 'drop', function(e) {
        if (!e.dataTransfer || !e.dataTransfer.files.length) return;
        e.preventDefault();
        BZ.playFile(e.dataTransfer.files[0]);
      });
      BZC.build();
      BZ.layout();
      if (BZ.pendingLine) BZ.say(BZ.pendingLine);
      BZ.askWorld();
      window.focus();
    },

    // Runs f from a message of the page's own, soon after the present task.
    later: function(f) {
      BZ.later_.push(f);
      BZ.channel.port2.postMessage(0);
    },

    // Asks for the next animation frame, once.
    askFrame: function() {
      if (BZ.framePending) return;
      BZ.framePending = true;
      requestAnimationFrame(BZ.onFrame);
    },

    onFrame: function() {
      BZ.framePending = false;
      BZ.frameDue = true;
      if (BZ.waiter && BZ.waiter.frame) BZ.waiter.wake();
    },

    // The screen stays on while a game runs, where the browser can do that.
    keepAwake: function(on) {
      BZ.wantAwake = on;
      var api = navigator.wakeLock;
      if (!api) {
        BZ.root.dataset.wakeLock = 'absent';
        return;
      }
      if (!on) {
        // A lock still asked for (false) is let go of when it comes.
        if (BZ.wakeLock) {
          BZ.wakeLock.release();
          BZ.wakeLock = null;
        }
        return;
      }
      if (BZ.wakeLock || BZ.wakeLock === false || document.hidden) return;
      BZ.wakeLock = false;  // asked for
      api.request('screen').then(function(lock) {
        BZ.wakeLock = lock;
        BZ.root.dataset.wakeLock = 'held';
        lock.addEventListener('release', function() {
          if (BZ.wakeLock === lock) BZ.wakeLock = null;
          BZ.root.dataset.wakeLock = 'released';
        });
        if (!BZ.wantAwake) lock.release();
      }, function(e) {
        BZ.wakeLock = null;
        BZ.root.dataset.wakeLock = 'refused';
        console.warn('BLOKZAP: the screen may turn off', e);
      });
    },

    // The speaker: browsers start sound only after a key or a click (on a
    // touch screen, the end of a tap).
    startSound: function() {
      if (BZ.ended) return;
      if (BZ.audio) {
        if (!BZ.audio.started) BZ.audio.ctx.resume();
        return;
      }
      var AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      try {
        var ctx = new AudioContext({latencyHint: 'interactive'});
        var node = ctx.createScriptProcessor(512, 0, 1);
        node.onaudioprocess = function(e) {
          var out = e.outputBuffer.getChannelData(0);
          if (BZ.ended) {
            out.fill(0);
            return;
          }
          var p = _bzweb_render_sound(ctx.sampleRate, out.length);
          if (p) {
            out.set(HEAPF32.subarray(p >> 2, (p >> 2) + out.length));
          } else {
            out.fill(0);
          }
        };
        node.connect(ctx.destination);
        BZ.audio = {ctx: ctx, node: node, started: ctx.state == 'running'};
        ctx.onstatechange = function() {
          if (ctx.state == 'running') BZ.audio.started = true;
        };
        if (ctx.state != 'running') ctx.resume();
        Module['blokzapAudio'] = ctx;
      } catch (e) {
        console.warn('BLOKZAP: no sound', e);
      }
    },

    showText: function() {
      var lines = BZ.textLines.slice(-25);
      BZ.text.textContent = lines.join('\n');
    },

    // Starts again: a replay the address asked for is not played again.
    restart: function() {
      if (new URLSearchParams(location.search).has('replay')) {
        location.replace(location.pathname);
      } else {
        location.reload();
      }
    },

    // The program stopped by a fault of its own: the report is shown as a
    // fatal report is.
    crash: function(what) {
      if (BZ.ended || !BZ.text) return;
      BZ.textMode = true;
      BZ.textLines = ['BLOKZAP stopped: ' + what, ''];
      _bzweb_exit(3);
    },
  },

  bzweb_open__deps: ['$BZ'],
  bzweb_open: function() {
    BZ.open();
  },

  bzweb_next_event__deps: ['$BZ'],
  bzweb_next_event: function(time, a, b, code, key, size) {
    var e = BZ.events.shift();
    if (!e) return 0;
    HEAPF64[time >> 3] = e.time;
    HEAPF64[a >> 3] = e.a;
    HEAPF64[b >> 3] = e.b;
    stringToUTF8(e.code, code, size);
    stringToUTF8(e.key, key, size);
    return e.kind;
  },

  bzweb_frame_due__deps: ['$BZ'],
  bzweb_frame_due: function() {
    return BZ.frameDue ? 1 : 0;
  },

  bzweb_picture__deps: ['$BZ'],
  bzweb_picture: function(x, y, w, h) {
    BZ.picture = {x: x, y: y, w: w, h: h};
    Module['blokzapPicture'] = BZ.picture;
    BZ.placeText();
  },

  bzweb_put__deps: ['$BZ'],
  bzweb_put: function(pixels, width, height, x, y, w, h) {
    var v = BZ.view;
    if (!v || v.pixels != pixels || v.width != width || v.height != height ||
        v.buffer !== HEAPU8.buffer) {
      v = BZ.view = {
        pixels: pixels, width: width, height: height, buffer: HEAPU8.buffer,
        image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                             width, height),
      };
    }
    BZ.ctx.putImageData(v.image, 0, 0, x, y, w, h);
  },

  bzweb_presented__deps: ['$BZ'],
  bzweb_presented: function() {
    if (!BZ.presented) {
      BZ.presented = true;
      performance.mark('blokzap-first-picture');
    }
    BZ.frameDue = false;
    BZ.askFrame();
  },

  // The program's sleep. It ends when its time is up, or earlier on input
  // or the next animation frame when asked. Browsers hold a timer set from
  // inside a timer to 4 ms at least; a shorter sleep therefore sets its
  // timer from a message of its own.
  bzweb_wait__deps: ['$BZ'],
  bzweb_wait: function(ms, wakeOnInput, wakeOnFrame) {
    Asyncify.handleSleep(function(wakeUp) {
      var timer = 0;
      var waiter = {
        input: wakeOnInput != 0,
        frame: wakeOnFrame != 0,
        wake: function() {
          if (BZ.waiter !== waiter) return;
          BZ.waiter = null;
          clearTimeout(timer);
          callUserCallback(wakeUp);
        },
      };
      BZ.waiter = waiter;
      if ((waiter.input && BZ.events.length) || (waiter.frame && BZ.frameDue)) {
        BZ.later(waiter.wake);
        return;
      }
      // Whole milliseconds, rounded up: a timer set for part of one fires
      // early, and a wait that wakes early only sleeps again.
      var whole = Math.ceil(ms);
      if (whole >= 4) {
        timer = setTimeout(waiter.wake, whole);
      } else {
        BZ.later(function() {
          if (BZ.waiter === waiter) timer = setTimeout(waiter.wake, whole);
        });
      }
    });
  },

  bzweb_recording__deps: ['$BZ'],
  bzweb_recording: function(bytes, size, program, download) {
    BZ.recording = {bytes: HEAPU8.slice(bytes, bytes + size), program: UTF8ToString(program)};
    if (download) BZ.tookRecording(BZ.recording);
  },

  bzweb_replay_name__deps: ['$BZ'],
  bzweb_replay_name: function(name, size) {
    stringToUTF8(BZ.replayName, name, size);
  },

  // A replay: the title and a line over the picture say so; the run's
  // recording is not the page's to offer.
  bzweb_show_replay__deps: ['$BZ'],
  bzweb_show_replay: function() {
    BZ.replay = true;
    document.title += ' replay';
    BZ.root.dataset.replay = '';
    BZ.saveButton.bzOff = true;
    BZ.saveButton.hidden = true;
    BZ.offerSend();
    BZ.say('REPLAY of ' + BZ.replayName + ' \u2014 Esc ends, Space pauses, 1 2 4 8 set the speed');
    BZC.setMood('replay');
  },

  // A game put a new row into the local table: name (as typed, code page
  // 437 made UTF-8), its points and place.
  bzweb_new_row__deps: ['$BZ'],
  bzweb_new_row: function(name, points, place) {
    BZ.newRows++;
    BZ.sent = false;  // the run now holds one more
    Module['blokzapNewRow'] = {name: UTF8ToString(name), points: points >>> 0, place: place};
    BZ.offerSend();
  },

  bzweb_sound_pause__deps: ['$BZ'],
  bzweb_sound_pause: function() {
    if (BZ.audio) BZ.audio.ctx.suspend();
  },

  bzweb_awaiting__deps: ['$BZ'],
  bzweb_awaiting: function(what) {
    BZC.awaiting(what);
    BZ.keepAwake(what == 2);  // the play loop runs
  },

  bzweb_sound_resume__deps: ['$BZ'],
  bzweb_sound_resume: function() {
    if (BZ.audio) {
      BZ.audio.ctx.resume();
    }
  },

  bzweb_text_mode__deps: ['$BZ'],
  bzweb_text_mode: function(on) {
    BZ.textMode = on != 0;
    if (BZ.textMode) BZ.textLines = [''];  // the mode is set anew: an empty screen
    BZ.showText();
    BZ.text.hidden = !BZ.textMode;
    BZ.canvas.hidden = BZ.textMode;
  },

  // Text for the standard output: written on the text screen, 80 columns,
  // the last 25 lines shown, as the BIOS would.
  bzweb_text__deps: ['$BZ'],
  bzweb_text: function(ptr) {
    var s = UTF8ToString(ptr);
    if (s.length) console.log(s.replace(/\n$/, ''));
    var lines = BZ.textLines;
    for (var i = 0; i < s.length; i++) {
      var c = s[i];
      if (c == '\n') {
        lines.push('');
      } else if (c == '\r') {
        lines[lines.length - 1] = '';
      } else if (c >= ' ') {
        if (lines[lines.length - 1].length >= 80) lines.push('');
        lines[lines.length - 1] += c;
      }
    }
    if (lines.length > 25) BZ.textLines = lines.slice(-25);
    BZ.showText();
  },

  bzweb_store_files__deps: ['$BZ'],
  bzweb_store_files: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      BZ.sync(function(ok) {
        BZ.later(function() { callUserCallback(function() { wakeUp(ok ? 1 : 0); }); });
      });
    });
  },

  // The program has ended: the text screen stays, with a way to start again.
  bzweb_exit__deps: ['$BZ'],
  bzweb_exit: function(code) {
    BZ.ended = true;
    BZ.keepAwake(false);
    BZC.end();
    BZ.listeners.forEach(function(l) {
      // What stays: the keys that start again, the page's size, and a
      // recording dropped on it.
      if (['keydown', 'resize', 'fullscreenchange', 'dragover', 'drop'].indexOf(l[1]) < 0) {
        l[0].removeEventListener(l[1], l[2], l[3]);
      }
    });
    BZ.events = [];
    if (BZ.audio) {
      BZ.audio.node.disconnect();
      BZ.audio.ctx.close();
    }
    BZ.textMode = true;
    BZ.canvas.hidden = true;
    BZ.text.hidden = false;
    BZ.showText();
    BZ.say('');
    BZ.corner.hidden = true;
    var again = document.createElement('button');
    again.type = 'button';
    again.className = 'bz-again';
    again.textContent = BZ.replay ? 'Back to playing' : 'Start again';
    again.onclick = BZ.restart;
    BZ.text.appendChild(document.createTextNode('\n'));
    BZ.text.appendChild(again);
    if (BZ.recording && !BZ.replay) {
      var save = document.createElement('button');
      save.type = 'button';
      save.className = 'bz-again';
      save.textContent = 'Download recording';
      save.onclick = function() { BZ.askRecording(); };
      BZ.text.appendChild(document.createTextNode('  '));
      BZ.text.appendChild(save);
      BZ.endSend = document.createElement('button');
      BZ.endSend.type = 'button';
      BZ.endSend.className = 'bz-again';
      BZ.endSend.textContent = 'Send to world table';
      BZ.endSend.onclick = BZ.sendRun;
      BZ.text.appendChild(document.createTextNode('  '));
      BZ.text.appendChild(BZ.endSend);
      BZ.offerSend();
    }
    Module['blokzapExitCode'] = code;
    BZ.root.dispatchEvent(new CustomEvent('blokzap-exit', {detail: code}));
  },
});
