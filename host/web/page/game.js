// The page around the game: lays the canvas out (the whole window, letterboxed to the game's
// 4:3 design area), keeps the data folder in the browser's lasting storage (loaded before the
// start, written back after each commit of the settings), shows a start picture until the first
// touch (which lets the page play sound), hands shared pictures over as downloads, and makes the
// game work offline through its service worker.
//
// Address options: seed, voice-seed and level (as on the desktop's command line), and
// replay=FILE, which plays a recorded replay at once without a window and leaves its report
// in window.mindloftRun.report.
'use strict';

(function () {
  const DESIGN_WIDTH = 1024, DESIGN_HEIGHT = 768;
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('canvas');
  const start = document.getElementById('start');
  const problem = document.getElementById('problem');
  // What tests and the curious can read: the state of the run and of the saves.
  const run = window.mindloftRun = { started: false, ended: null, saves: 0, saving: false, report: null };

  function say(text) {
    problem.textContent = text;
    problem.classList.remove('hidden');
  }

  function layout() {
    const scale = Math.min(innerWidth / DESIGN_WIDTH, innerHeight / DESIGN_HEIGHT);
    const width = Math.floor(DESIGN_WIDTH * scale), height = Math.floor(DESIGN_HEIGHT * scale);
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.left = Math.floor((innerWidth - width) / 2) + 'px';
    canvas.style.top = Math.floor((innerHeight - height) / 2) + 'px';
  }
  addEventListener('resize', layout);
  layout();

  // WebGL that the processor draws (no graphics device) costs several times what the game's
  // own software drawing does; a real graphics device is used.
  function webglIsSoftware() {
    try {
      const gl = document.createElement('canvas').getContext('webgl');
      if (!gl) return true;
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return /swiftshader|llvmpipe|softpipe|software/i.test(renderer);
    } catch (e) {
      return true;
    }
  }

  let again = false;
  function saveData() {
    if (run.saving) { again = true; return; }
    run.saving = true;
    FS.syncfs(false, function (err) {
      run.saving = false;
      if (err) console.warn('mindloft: saving the data folder failed:', err);
      else run.saves++;
      if (again) { again = false; saveData(); }
    });
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  function ended(code) {
    run.ended = code;
    if (params.has('replay')) {
      try { run.report = FS.readFile('/tmp/report.json', { encoding: 'utf8' }); } catch (e) { run.report = null; }
      return;
    }
    // The player left the game: a touch starts it again.
    canvas.classList.add('hidden');
    start.classList.remove('hidden', 'loading');
    start.addEventListener('pointerdown', function () { location.reload(); }, { once: true });
  }

  function gameArguments() {
    const args = [];
    for (const name of ['seed', 'voice-seed', 'level']) {
      if (params.has(name)) args.push('--' + name, params.get(name));
    }
    return args;
  }

  function startGame() {
    run.started = true;
    start.classList.add('hidden');
    canvas.focus();
    callMain(gameArguments());
  }

  function playReplay() {
    start.classList.add('hidden');
    fetch(params.get('replay')).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      FS.writeFile('/tmp/replay', new Uint8Array(bytes));
      run.started = true;
      // A replay starts from a fresh store, as on the desktop, and leaves the saved one alone.
      callMain(['--headless', '--replay', '/tmp/replay', '--report', '/tmp/report.json',
        '--data-dir', '/tmp/replay-data']
        .concat(gameArguments()));
    }).catch(function (e) {
      say('The replay could not be loaded: ' + e.message);
      run.ended = 2;
    });
  }

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    mindloft: { saveData: saveData, download: download, ended: ended },
    preRun: [function () {
      FS.mkdir('/data');
      FS.mount(IDBFS, {}, '/data');
      addRunDependency('mindloft-data');
      FS.syncfs(true, function (err) {
        if (err) console.warn('mindloft: the saved data could not be loaded:', err);
        removeRunDependency('mindloft-data');
      });
      if (webglIsSoftware()) ENV.SDL_RENDER_DRIVER = 'software';
    }],
    onRuntimeInitialized: function () {
      if (params.has('replay')) { playReplay(); return; }
      start.classList.remove('loading');
      // The first touch (or click or key) starts the game; browsers let a page play sound
      // only after one.
      const go = function (event) {
        event.preventDefault();
        for (const type of ['pointerdown', 'keydown']) removeEventListener(type, go, true);
        startGame();
      };
      for (const type of ['pointerdown', 'keydown']) addEventListener(type, go, true);
    },
    onAbort: function (what) { say('The game stopped: ' + what); },
  };

  addEventListener('error', function (event) { say('The game could not start: ' + event.message); });

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.warn('mindloft: no offline copy:', e);
    });
  }
})();
