// The page around the game: what a browser needs that SDL does not do by itself.
// - the first tap starts the sound, asks for full screen and the landscape lock, and
//   asks for the motion sensor where the browser wants permission;
// - device motion goes to the game's tilt;
// - command("print screen") runs one line of the headless runner's vocabulary on the
//   running game and returns what it printed;
// - frameFigures() tells what the frame steps cost;
// - the records' folder is kept in the browser's IndexedDB.
'use strict';
var Module = {
  canvas: document.getElementById('canvas'),
  // The game's files lie beside the page: its code runs from a copy the page holds
  // (index.html), whose address says nothing of where they are. The workers' script
  // is such a copy too.
  locateFile: function (path) { return (window.gkCopies && window.gkCopies[path]) || path; },
  print: function (text) { console.log(text); },
  printErr: function (text) { console.warn(text); },
  setStatus: function (text) {
    var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (m) document.getElementById('fill').style.width = (100 * m[1] / m[2]) + '%';
  },
  onFirstFrame: function () {
    window.firstFrameAt = performance.now();
    document.getElementById('loading').className = 'cover done';
    // The sounds come after the first frame: no sound plays before the first tap
    // anyway, and they are half the download. The game is told when they are there.
    var sounds = document.createElement('script');
    sounds.src = 'sounds.js';
    document.body.appendChild(sounds);
    window.soundsAsked = true;
  },
  monitorRunDependencies: function (left) {
    if (left === 0 && window.soundsAsked && !window.soundsAt) {
      window.soundsAt = performance.now();
      Module.ccall('gk_sounds_arrived', null, [], []);
    }
  },
  onQuit: function () {
    window.quitAt = performance.now();
    document.getElementById('loading').className = 'cover';
  },
  // The records' folder lives in the browser's IndexedDB: it is read back before the
  // game starts, and the game copies it there after every save (onRecordsStored counts).
  preRun: [function () {
    if (typeof IDBFS === 'undefined') return;
    try {
      FS.mkdir('/records');
      FS.mount(IDBFS, {}, '/records');
    } catch (e) {
      console.warn('records: no folder in the browser store', e);
      return;
    }
    Module.gkRecordsMounted = true;
    addRunDependency('records');
    FS.syncfs(true, function (err) {
      if (err) console.warn('records: the browser store could not be read', err);
      removeRunDependency('records');
    });
  }],
  onRecordsStored: function (n) { window.recordsStored = n; },
};
// A benchmark (tools/web/bench.py) hands the game a command line and its files
// (the session to play) before it starts, and reads the frame log back with Module.FS.
if (window.gkBench) {
  Module.arguments = window.gkBench.args || [];
  Module.preRun.push(function () {
    var files = window.gkBench.files || {};
    for (var name in files) Module.FS_createDataFile('/', name, files[name], true, true, true);
  });
}

// The sound's AudioContext is made while the game downloads, when the page has nothing
// else to do, right after its first paint: made by SDL as the game started, it cost
// 80 ms at a phone's speed before the first frame. SDL plays through the one it finds
// in Module.SDL2 (and makes its own when there is none). Browsers start it suspended
// until a tap, which resumes it (below).
requestAnimationFrame(function () {
  setTimeout(function () {
    if (Module.SDL2 && Module.SDL2.audioContext) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      window.gkAudioContext = new Context();
    } catch (e) {
      console.warn('sound: no audio context yet (' + e + '); the game makes its own');
      return;
    }
    Module.SDL2 = Module.SDL2 || {};
    Module.SDL2.audioContext = window.gkAudioContext;
  }, 0);
});

function command(line) {
  if (!window.firstFrameAt) return 'error: the game is not running';
  return Module.ccall('gk_command', 'string', ['string'], [String(line)]);
}

function frameFigures() {
  return window.firstFrameAt ? Module.ccall('gk_frame_figures', 'string', [], []) : '';
}

(function () {
  var canvas = Module.canvas;
  // A long press or right click must not open the browser's menu over the game.
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  document.addEventListener('gesturestart', function (e) { e.preventDefault(); });  // Safari's pinch
  document.addEventListener('touchmove', function (e) { e.preventDefault(); }, { passive: false });
  // Seen in headless Chromium with emulated touch: without a passive touchmove listener
  // on the document, a drag that began on some screens sent the canvas no moves at all.
  // The cause is not known; this listener does nothing and keeps the moves coming.
  document.addEventListener('touchmove', function () {}, { passive: true, capture: true });
  document.addEventListener('dblclick', function (e) { e.preventDefault(); });

  // Fingers on the canvas go to the game at their exact position (the browser gives
  // fractions of a CSS pixel; SDL's own listeners would round them to whole ones),
  // and no further: SDL does not see them twice.
  function forward(kind) {
    return function (e) {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (!window.firstFrameAt) return;
      var r = canvas.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) return;
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i];
        Module.ccall('gk_touch', null, ['number', 'number', 'number', 'number'],
                     [kind, t.identifier, (t.clientX - r.left) / r.width, (t.clientY - r.top) / r.height]);
      }
    };
  }
  canvas.addEventListener('touchstart', forward(0), { passive: false });
  canvas.addEventListener('touchmove', forward(1), { passive: false });
  canvas.addEventListener('touchend', forward(2), { passive: false });
  canvas.addEventListener('touchcancel', forward(2), { passive: false });

  function screenAngle() {
    if (screen.orientation && typeof screen.orientation.angle === 'number') return screen.orientation.angle;
    return typeof window.orientation === 'number' ? window.orientation : 0;
  }
  function onMotion(e) {
    var a = e.accelerationIncludingGravity;
    if (!a || a.x === null || a.y === null || !window.firstFrameAt) return;
    Module.ccall('gk_device_motion', null, ['number', 'number', 'number'], [a.x, a.y, screenAngle()]);
  }
  var listening = false;
  function listenToMotion() {
    if (listening) return;
    listening = true;
    window.addEventListener('devicemotion', onMotion);
  }
  // Browsers that ask for the sensor (iOS) only do so from a tap; the others send at once.
  if (typeof DeviceMotionEvent === 'undefined' || typeof DeviceMotionEvent.requestPermission !== 'function') listenToMotion();

  // The phone's back gesture stays in the game: a history entry of the game's own
  // takes it, and the game hears it as its Escape (a dish pauses, other screens go
  // back). On the title the entry is not set again, so a second back leaves the page.
  // Browsers let a back skip an entry made without a tap, so a tap sets it again.
  function armBack() {
    if (window.firstFrameAt && history.state !== 'game') history.pushState('game', '');
  }
  window.addEventListener('popstate', function () {
    if (!window.firstFrameAt) return;
    if (/^screen menu_first /.test(command('print screen'))) return;
    Module.ccall('gk_back', null, [], []);
    history.pushState('game', '');
  });

  // The game offline after one visit (sw.js); a page opened from a file has none.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('no offline copy: ' + e); });
    });
  }

  var firstTapDone = false;
  function firstTap() {
    armBack();
    // Sound may only start after a tap; SDL also resumes it on its own listeners.
    var sdl = Module.SDL2;
    if (sdl && sdl.audioContext && sdl.audioContext.state !== 'running') sdl.audioContext.resume();
    if (firstTapDone) return;
    firstTapDone = true;
    if (typeof DeviceMotionEvent !== 'undefined' && typeof DeviceMotionEvent.requestPermission === 'function') {
      DeviceMotionEvent.requestPermission().then(function (state) { if (state === 'granted') listenToMotion(); }, function () {});
    }
    var el = document.documentElement;
    var full = el.requestFullscreen ? el.requestFullscreen({ navigationUI: 'hide' })
             : el.webkitRequestFullscreen ? el.webkitRequestFullscreen() : null;
    var lock = function () {
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock('landscape').catch(function () {});
    };
    if (full && full.then) full.then(lock, function () {}); else lock();
  }
  ['touchend', 'mouseup', 'keydown'].forEach(function (type) {
    document.addEventListener(type, firstTap, true);
  });
})();
