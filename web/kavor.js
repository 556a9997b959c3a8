// The Kavor's page: drawing, keys, sound and files around the machine in
// WebAssembly (web/KavorWeb.cpp). The machine runs one frame per kwFrame
// call; the browser's events arrive between two frames, as in the window's
// event step.
'use strict';
(function () {
  const UnpacedSliceMs = 15;       // unpaced frames run back to back, then the page draws
  const ResetPauseMs = 1000;
  const SnapshotSize = 65567;
  const RomSize = 2048;
  const RomFiles = ['CHRGEN.rom', 'BAS01.rom', 'BAS02.rom', 'BAS03.rom', 'BAS04.rom', 'EXMD.rom', 'Velmon.rom'];
  const OurRoms = '/roms';
  const UserRoms = '/user-roms';
  const TrialRoms = '/trial-roms';
  const NoteMs = 4000;

  const $ = (id) => document.getElementById(id);
  const canvas = $('kavor-ekran');
  const textOut = $('kavor-tekst');
  const status = $('stanje');

  let core = null;
  let running = false;
  let paused = false;
  let warp = false;
  let resetting = false;
  let rewinding = false;
  let rewindTimer = 0;
  let statusAt = 0;
  let framesRun = 0;          // frames since Run
  let totalFrames = 0;        // frames since the page opened
  const pendingPaste = [];    // text to type once the first frame has run
  let note = '';
  let noteUntil = 0;
  let pasteShown = false;
  let shownText = null;
  let romChoice = 'nasi';
  const settings = { throttle: 1, scale: 0, muted: false };

  // --- messages ----------------------------------------------------------

  function showMessage(text) {
    $('poruka-tekst').textContent = text;
    $('poruka').hidden = false;
    $('poruka-zatvori').focus();
  }
  $('poruka-zatvori').addEventListener('click', () => {
    $('poruka').hidden = true;
    canvas.focus();
  });
  function showNote(text) {
    note = text;
    noteUntil = performance.now() + NoteMs;
  }

  // --- settings ------------------------------------------------------------

  function loadSettings() {
    try {
      const s = JSON.parse(localStorage.getItem('kavor.postavke') || '{}');
      if (s.throttle === 0 || s.throttle === 1) settings.throttle = s.throttle;
      if (Number.isInteger(s.scale) && s.scale >= 0 && s.scale <= 4) settings.scale = s.scale;
      if (typeof s.muted === 'boolean') settings.muted = s.muted;
      if (localStorage.getItem('kavor.rom') === 'vlastiti') romChoice = 'vlastiti';
    } catch (e) { /* storage off or damaged: the defaults hold */ }
  }
  function saveSettings() {
    try {
      localStorage.setItem('kavor.postavke', JSON.stringify(settings));
      localStorage.setItem('kavor.rom', romChoice);
    } catch (e) { /* storage off: nothing is remembered */ }
  }

  // --- screen ----------------------------------------------------------------

  const ctx = canvas.getContext('2d');
  const picture = ctx.createImageData(384, 256);
  const pixels = new Uint32Array(picture.data.buffer);

  // The largest integer scale (1 to 4) at which the screen fits the window,
  // in device pixels, or the one chosen.
  function fitScale() {
    const dpr = window.devicePixelRatio || 1;
    let k = settings.scale;
    if (!k) {
      const area = $('sredina');
      const w = area.clientWidth * dpr, h = area.clientHeight * dpr;
      k = Math.max(1, Math.min(4, Math.floor(w / 384), Math.floor(h / 256)));
    }
    canvas.style.width = (384 * k / dpr) + 'px';
    canvas.style.height = (256 * k / dpr) + 'px';
  }

  // Draws the machine's 384 x 128 one-bit picture, each pixel two rows high.
  function drawPicture() {
    const p = core._kwScreenBits();
    const bits = core.HEAPU8.subarray(p, p + 128 * 48);
    const white = 0xFFFFFFFF, black = 0xFF000000;
    for (let y = 0; y < 128; ++y) {
      const row = y * 2 * 384;
      for (let c = 0; c < 48; ++c) {
        const b = bits[y * 48 + c];
        for (let k = 0; k < 8; ++k) {
          const v = (b & (0x80 >> k)) ? white : black;
          pixels[row + c * 8 + k] = v;
          pixels[row + 384 + c * 8 + k] = v;
        }
      }
    }
    ctx.putImageData(picture, 0, 0);
  }
  // Shows what changed: the picture, and the text element, which follows
  // the screen as "Kopiraj ekran" copies it.
  function show(force) {
    const changed = force ? 3 : core._kwScreenChanged();
    if (force) core._kwScreenChanged();
    if (changed & 1) drawPicture();
    if (changed & 2) {
      const text = screenText();
      if (text !== shownText) {
        shownText = text;
        textOut.textContent = text;
      }
    }
  }

  function screenText() {
    return core.UTF8ToString(core._kwScreenText());
  }
  // --- status line -------------------------------------------------------------

  function typingStatus() {
    const active = core._kwPasteActive();
    $('btn-cancel-paste').hidden = !active;
    if (active) {
      pasteShown = true;
      return '  ' + core.UTF8ToString(core._kwPasteStatusText());
    }
    // The paste has just ended: its count stays a while.
    if (pasteShown) {
      pasteShown = false;
      showNote(core.UTF8ToString(core._kwPasteStatusText()));
    }
    if (!note) return '';
    if (performance.now() >= noteUntil) {
      note = '';
      return '';
    }
    return '  ' + note;
  }
  function updateStatus() {
    let text = '';
    if (running) {
      text = core.UTF8ToString(core._kwStatusText());
      if (paused) text += ' [PAUZA]';
      if (warp) text += ' [BRZO]';
      text += typingStatus();
    } else if (note && performance.now() < noteUntil) {
      text = '  ' + note;
    }
    if (status.textContent !== text) status.textContent = text;
  }

  function updateButtons() {
    $('btn-run').textContent = running ? 'Zaustavi' : 'Pokreni';
    $('btn-run').title = running ? 'Zaustavi' : 'Pokreni';
    for (const id of ['btn-reset', 'btn-pause', 'btn-advance', 'btn-rewind', 'btn-save', 'btn-paste'])
      $(id).disabled = !running;
    $('btn-pause').setAttribute('aria-pressed', String(paused));
    $('btn-warp').setAttribute('aria-pressed', String(warp));
    $('btn-mute').setAttribute('aria-pressed', String(settings.muted));
    $('btn-mute').textContent = settings.muted ? 'Zvuk: isključen' : 'Zvuk: uključen';
    $('brzina').value = String(settings.throttle);
    $('mjerilo').value = String(settings.scale);
    $('rom-izbor').value = romChoice;
    if (core) updateStatus();
  }

  // --- run control ---------------------------------------------------------------

  function runFrame() {
    sound.beforeFrame();
    const r = core._kwFrame();
    sound.afterFrame();
    if (r === 2) stopped();
    if (r === 1) ++totalFrames;
    if (r === 1 && ++framesRun === 1) for (const text of pendingPaste.splice(0)) paste(text);
    return r;
  }
  function run() {
    if (running) return;
    core._kwRun();
    framesRun = 0;
    running = true;
    paused = false;
    updateButtons();
    kick();
  }
  function stopped() {
    running = false;
    paused = false;
    rewinding = false;
    clearInterval(rewindTimer);
    updateButtons();
    show(true);
  }
  function stop() {
    if (!running) return;
    core._kwStop();
    stopped();
  }
  function reset() {
    if (!running || resetting) return;
    // As the window's Reset: the machine holds for a second, then the
    // processor restarts on the memory as it is.
    resetting = true;
    setTimeout(() => {
      resetting = false;
      if (running) core._kwReset();
      kick();
    }, ResetPauseMs);
  }
  function setPaused(on) {
    if (!running) return;
    paused = on;
    core._kwSetPaused(on ? 1 : 0);
    updateButtons();
    kick();
  }
  function frameAdvance() {
    if (!running) return;
    if (!paused) {
      setPaused(true);
    } else {
      core._kwAdvanceOne();
      kick();
    }
  }
  function setWarp(on) {
    warp = on;
    core._kwSetWarp(on ? 1 : 0);
    sound.update();
    updateButtons();
    kick();
  }
  function rewindStep() {
    if (!running) return;
    if (core._kwRewindStep()) {
      show(true);
    }
  }
  function rewindKey(down) {
    if (down === rewinding || !running) return;
    rewinding = down;
    core._kwSetRewinding(down ? 1 : 0);
    clearInterval(rewindTimer);
    if (down) {
      rewindStep();
      rewindTimer = setInterval(rewindStep, 250);
    } else {
      kick();
    }
  }

  // The frame loop on timers: a paced frame is due 19 ms after the one
  // before it; unpaced frames run back to back for a slice, then the page
  // draws and takes its events before the next slice. Idle (stopped,
  // paused, in Reset's pause), it looks again a few times a second.
  const wake = new MessageChannel();
  let timer = 0;
  wake.port1.onmessage = () => tick();
  function schedule(ms) {
    clearTimeout(timer);
    if (ms <= 0) wake.port2.postMessage(0);
    else timer = setTimeout(tick, ms);
  }
  // A change of state (Run, pause, a frame advance) looks at once.
  function kick() {
    schedule(0);
  }
  function tick() {
    const now = performance.now();
    if (now - statusAt > 100) {
      statusAt = now;
      updateStatus();
    }
    // Stopped, in Reset's pause, paused or rewinding: look again soon.
    if (!running || resetting || core._kwHolding()) {
      schedule(100);
      return;
    }
    if (core._kwFramePaced()) {
      if (core._kwFrameDue()) {
        runFrame();
        show(false);
      }
      schedule(core._kwFramePaced() ? core._kwDueIn() : 0);
      return;
    }
    const start = performance.now();
    while (running && !core._kwFramePaced() && core._kwFrameDue() && performance.now() - start < UnpacedSliceMs)
      runFrame();
    show(false);
    // A timer of at least a millisecond lets the browser paint and deliver
    // its events between two slices.
    schedule(1);
  }

  // --- keys ------------------------------------------------------------------------

  const ssShift = 1, ssCtrl = 2, ssAlt = 4;
  // Keys with a fixed virtual-key code, by the browser's name of the key.
  const NamedKeys = {
    Backspace: 8, Tab: 9, Clear: 12, Enter: 13, Shift: 16, Control: 17, Alt: 18, AltGraph: 18,
    Pause: 19, CapsLock: 20, Escape: 27, ' ': 32, PageUp: 33, PageDown: 34, End: 35, Home: 36,
    ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Select: 41, Print: 42, Execute: 43,
    PrintScreen: 44, Insert: 45, Delete: 46, Help: 47, Meta: 91, OS: 91, ContextMenu: 93,
    NumLock: 144, ScrollLock: 145,
  };
  // The characters the host gives with keys that have a name: Enter a
  // carriage return, as in the window.
  const NamedChars = { Backspace: 8, Tab: 9, Enter: 13, Escape: 27, ' ': 32 };
  const KeypadSigns = { NumpadMultiply: 106, NumpadAdd: 107, NumpadSubtract: 109, NumpadDecimal: 110,
    NumpadComma: 110, NumpadDivide: 111 };

  function isPrintable(key) {
    return key.length >= 1 && [...key].length === 1 && key.codePointAt(0) > 0x20;
  }
  function keyVk(e) {
    if (e.code && e.code.startsWith('Numpad')) {
      if (/^[0-9]$/.test(e.key)) return 96 + Number(e.key);
      if (KeypadSigns[e.code] && isPrintable(e.key)) return KeypadSigns[e.code];
    }
    const f = /^F([0-9]{1,2})$/.exec(e.key);
    if (f && Number(f[1]) >= 1 && Number(f[1]) <= 24) return 111 + Number(f[1]);
    if (e.key in NamedKeys) return NamedKeys[e.key];
    if (isPrintable(e.key)) return core._kwPrintableKeyVk(e.key.toUpperCase().codePointAt(0));
    return 0;
  }
  function altGr(e) {
    return e.key === 'AltGraph' || (e.getModifierState && e.getModifierState('AltGraph'));
  }
  function shiftState(e) {
    let s = 0;
    if (e.shiftKey || e.key === 'Shift') s |= ssShift;
    if (e.ctrlKey || e.key === 'Control') s |= ssCtrl;
    if (e.altKey || e.key === 'Alt') s |= ssAlt;
    // AltGr is Ctrl and Alt together, never one of them alone.
    if (altGr(e)) s |= ssCtrl | ssAlt;
    return s;
  }
  // The character events of a key press, as Windows-1250 codes.
  function keyChars(e) {
    if (e.key in NamedChars) return [NamedChars[e.key]];
    if (!isPrintable(e.key)) return [];
    const c = e.key.codePointAt(0);
    // Ctrl with a letter types its control character, as the host's text does.
    if (e.ctrlKey && !e.altKey && !altGr(e) && /^[a-zA-Z]$/.test(e.key)) return [e.key.toUpperCase().charCodeAt(0) - 64];
    const b = core._kwWin1250(c);
    return b >= 0 ? [b] : [];
  }

  // The page's own keys (as the window's extras); true when handled.
  function extraKey(e, down) {
    switch (e.key) {
      case 'F2':
        if (down && !e.repeat) pasteClipboard();
        return true;
      case 'F3':
        if (down && !e.repeat) copyScreen();
        return true;
      case 'F4':
        if (down && !e.repeat) screenshot();
        return true;
      case 'F7':
        if (down && e.shiftKey) frameAdvance();
        else if (down && !e.repeat) setPaused(!paused);
        return true;
      case 'F8':
        if (down && !e.repeat) setWarp(!warp);
        return true;
      case 'F10':
        if (!e.repeat) rewindKey(down);
        return true;
      default:
        return false;
    }
  }

  // Keys the browser keeps: its developer tools, full screen, and its paste
  // (Ctrl+Shift+V, Shift+Insert), which types into the Kavor.
  function browserKeeps(e) {
    if (e.key === 'F11' || e.key === 'F12' || e.metaKey) return true;
    if (e.ctrlKey && e.shiftKey && !e.altKey && (e.key === 'V' || e.key === 'v')) return true;
    return e.shiftKey && !e.ctrlKey && !e.altKey && e.key === 'Insert';
  }

  canvas.addEventListener('keydown', (e) => {
    if (!core) return;
    sound.start();
    if (browserKeeps(e)) return;
    e.preventDefault();
    if (extraKey(e, true)) return;
    // A repeat the queue cannot take yet is dropped: it would type on after
    // the key is released. The firmware repeats its held keys itself.
    if (e.repeat && running && core._kwKeysWaiting() > 0) return;
    // F5 and F6 reach the machine as in the window, and open their files
    // here, while the key still counts as the user's.
    if (e.key === 'F5' && running && !e.repeat) openSnapshotPicker();
    if (e.key === 'F6' && running && !e.repeat) saveSnapshot();
    core._kwKeyDown(keyVk(e), shiftState(e));
    for (const ch of keyChars(e)) core._kwKeyPress(ch);
  });
  canvas.addEventListener('keyup', (e) => {
    if (!core || browserKeeps(e)) return;
    e.preventDefault();
    if (extraKey(e, false)) return;
    core._kwKeyUp(keyVk(e));
  });
  canvas.addEventListener('blur', () => {
    if (core) core._kwForgetHeldKeys();
    rewindKey(false);
  });
  canvas.addEventListener('mousedown', () => {
    sound.start();
    canvas.focus();
  });

  // --- text in and out ----------------------------------------------------------

  function withString(text, f) {
    const n = core.lengthBytesUTF8(text) + 1;
    const p = core._malloc(n);
    core.stringToUTF8(text, p, n);
    try {
      return f(p);
    } finally {
      core._free(p);
    }
  }
  function paste(text) {
    if (!running) run();
    // Before the first frame the firmware has not yet set up its keyboard:
    // the text waits for it, as the headless runner types after frame 1.
    if (framesRun === 0) {
      pendingPaste.push(text);
      return;
    }
    withString(text, (p) => core._kwPaste(p));
    pasteShown = true;
    updateStatus();
  }
  async function pasteClipboard() {
    if (!running) return;
    let text = '';
    try {
      text = await navigator.clipboard.readText();
    } catch (e) {
      showMessage('Preglednik ne daje sadržaj međuspremnika. Tekst možete zalijepiti i s Ctrl+Shift+V ' +
                  'ili ispustiti tekstualnu datoteku na ekran.');
      return;
    }
    if (!text) {
      showNote('Međuspremnik nema teksta');
      return;
    }
    paste(text);
    canvas.focus();
  }
  async function copyScreen() {
    const text = screenText();
    try {
      await navigator.clipboard.writeText(text);
      showNote('Ekran kopiran');
    } catch (e) {
      showMessage('Preglednik nije dopustio kopiranje. Tekst ekrana:\n\n' + text);
    }
  }
  // The browser's own paste (its menu, Ctrl+Shift+V) into the screen.
  document.addEventListener('paste', (e) => {
    const text = e.clipboardData && e.clipboardData.getData('text/plain');
    if (!text) return;
    e.preventDefault();
    paste(text);
  });
  function screenshot() {
    canvas.toBlob((blob) => download(blob, 'Kavor.png'));
  }

  // --- files -----------------------------------------------------------------------

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  // The snapshot's bytes as the window's F6 writes them.
  function snapshotBytes() {
    const path = '/tmp/Kavor.dmp';
    const error = withString(path, (p) => core.UTF8ToString(core._kwSaveSnapshot(p)));
    if (error) throw new Error(error);
    const bytes = core.FS.readFile(path);
    core.FS.unlink(path);
    return bytes;
  }
  function saveSnapshot() {
    if (!running) return;
    try {
      download(new Blob([snapshotBytes()], { type: 'application/octet-stream' }), 'Kavor.dmp');
    } catch (e) {
      showMessage(e.message + '.');
    }
  }
  // Loads a snapshot's bytes; "" or the message shown. The machine runs on
  // as it was unless the whole snapshot loads.
  function loadSnapshotBytes(bytes, name) {
    if (bytes.length > SnapshotSize) {
      const text = `${name}: to nije snimka Kavora (${bytes.length} bajtova; snimka ima ${SnapshotSize}).`;
      showMessage(text);
      return text;
    }
    if (!running) run();
    const path = '/tmp/ucitaj.dmp';
    core.FS.writeFile(path, bytes);
    const error = withString(path, (p) => core.UTF8ToString(core._kwLoadSnapshot(p)));
    core.FS.unlink(path);
    if (error) {
      const why = bytes.length < SnapshotSize ? `Snimka je kratka (${bytes.length} od ${SnapshotSize} bajtova)`
                                              : 'Snimka je oštećena';
      const text = `${name}: ${error}.\n${why}; računalo radi dalje kao prije.`;
      showMessage(text);
      return text;
    }
    show(true);
    return '';
  }
  function openSnapshotPicker() {
    $('dmp-datoteka').value = '';
    $('dmp-datoteka').click();
  }
  $('dmp-datoteka').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    loadSnapshotBytes(new Uint8Array(await file.arrayBuffer()), file.name);
    canvas.focus();
  });

  // Whether bytes are text: UTF-8 without NUL or other control bytes
  // beside tab, newline, carriage return and form feed.
  function decodeText(bytes) {
    let text;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      return null;
    }
    return /[\u0000-\u0008\u000B\u000E-\u001F\u007F]/.test(text) ? null : text;
  }

  // A dropped file: a snapshot (.dmp) loads, text is typed as a paste.
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('vuci');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('vuci'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('vuci');
    sound.start();
    const file = e.dataTransfer.files[0];
    if (!file) {
      const text = e.dataTransfer.getData('text/plain');
      if (text) paste(text);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/\.dmp$/i.test(file.name)) {
      loadSnapshotBytes(bytes, file.name);
    } else {
      const text = decodeText(bytes);
      if (text === null)
        showMessage(`${file.name}: to nije tekstualna datoteka, pa je Kavor ne može upisati. ` +
                    'Snimka Kavora mora imati nastavak .dmp.');
      else paste(text);
    }
    canvas.focus();
  });

  // --- ROM images --------------------------------------------------------------------

  // The user's images live in IndexedDB, never sent anywhere.
  function openDb() {
    return new Promise((resolve, reject) => {
      if (!window.indexedDB) return reject(new Error('IndexedDB'));
      const req = indexedDB.open('kavor', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('rom');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
  }
  async function storeUserRoms(files) {
    const db = await openDb();
    await new Promise((resolve, reject) => {
      const tx = db.transaction('rom', 'readwrite');
      const store = tx.objectStore('rom');
      store.clear();
      for (const [name, bytes] of Object.entries(files)) store.put(bytes, name);
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    db.close();
  }
  async function readUserRoms() {
    const db = await openDb();
    const files = {};
    await new Promise((resolve, reject) => {
      const tx = db.transaction('rom', 'readonly');
      const req = tx.objectStore('rom').openCursor();
      req.onsuccess = () => {
        const c = req.result;
        if (!c) return resolve();
        files[c.key] = new Uint8Array(c.value);
        c.continue();
      };
      req.onerror = () => reject(req.error);
    });
    db.close();
    return files;
  }
  // Puts the user's images into a folder of the machine's file system, by
  // their names.
  function writeUserRoms(files, dir = UserRoms) {
    try {
      for (const name of core.FS.readdir(dir)) if (name !== '.' && name !== '..') core.FS.unlink(dir + '/' + name);
    } catch (e) {
      core.FS.mkdir(dir);
    }
    for (const [name, bytes] of Object.entries(files)) core.FS.writeFile(dir + '/' + name, bytes);
  }
  // The machine's message for the images in dir, from a trial load on a
  // machine of its own: "" when all seven load.
  function checkRoms(dir) {
    return withString(dir, (p) => core.UTF8ToString(core._kwCheckRoms(p)));
  }
  // Loads the chosen images into the machine and runs it afresh: as after
  // the window's setup, memory is all $FF again. False when they cannot be
  // used; the machine then runs on as it was.
  // The images in dir, tried: true when all seven load; otherwise the
  // loader's message is shown and false returned.
  function romsLoad(dir) {
    const error = checkRoms(dir);
    if (error)
      showMessage(`${error}.\nVlastite slike ROM-a se ne mogu učitati (trebaju sve datoteke: ${RomFiles.join(', ')}); ` +
                  'računalo radi dalje kao prije.');
    return !error;
  }
  function useRoms(choice) {
    const dir = choice === 'vlastiti' ? UserRoms : OurRoms;
    if (!romsLoad(dir)) return false;
    stop();
    const loaded = withString(dir, (p) => core.UTF8ToString(core._kwLoadRoms(p)));
    if (loaded) showMessage(loaded + '.');
    romChoice = choice;
    saveSettings();
    run();
    return true;
  }
  // The files the user picked: the seven images by name (any case), each
  // of at most 2048 bytes; a longer one is refused.
  async function takeRomFiles(fileList) {
    const files = {};
    const wrong = [];
    for (const f of fileList) {
      const name = RomFiles.find((n) => n.toLowerCase() === f.name.toLowerCase());
      if (!name) continue;
      if (f.size > RomSize) {
        wrong.push(`${f.name}: ${f.size} bajtova (slika ROM-a ima ${RomSize})`);
        continue;
      }
      files[name] = new Uint8Array(await f.arrayBuffer());
    }
    if (wrong.length) {
      showMessage('Slika ROM-a pogrešne veličine:\n' + wrong.join('\n') + '\nRačunalo radi dalje kao prije.');
      return;
    }
    if (Object.keys(files).length === 0) {
      showMessage('Među odabranim datotekama nema slika ROM-a (' + RomFiles.join(', ') + ').');
      return;
    }
    // Tried first: a set that does not load leaves the one kept before.
    writeUserRoms(files, TrialRoms);
    if (!romsLoad(TrialRoms)) return;
    try {
      await storeUserRoms(files);
    } catch (e) {
      showNote('Preglednik ne sprema slike za idući posjet');
    }
    writeUserRoms(files);
    useRoms('vlastiti');
  }
  $('rom-datoteke').addEventListener('change', (e) => takeRomFiles(e.target.files));
  $('rom-mapa').addEventListener('change', (e) => takeRomFiles(e.target.files));

  // --- sound ---------------------------------------------------------------------------

  // The frames' sound through Web Audio at 22050 Hz, as the window's SDL
  // queue: the machine's live output (kwSound*) stretches each block to the
  // device's rate from the level of the queue here, primes and ramps it.
  // Browsers let sound start only after a click or a key.
  const sound = {
    ctx: null,
    ring: new Uint8Array(16384),
    read: 0,
    write: 0,
    playing: false,
    started: false,
    total: 0,   // bytes handed to the device
    queued() { return (this.write - this.read + this.ring.length) % this.ring.length; },
    start() {
      if (this.started || !core) return;
      this.started = true;
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      try {
        this.ctx = new Ctx({ sampleRate: 22050 });
        // 512 samples a chunk, as the window's device takes them.
        const node = this.ctx.createScriptProcessor(512, 0, 1);
        node.onaudioprocess = (ev) => this.fill(ev.outputBuffer.getChannelData(0));
        node.connect(this.ctx.destination);
        this.ctx.resume();
      } catch (e) {
        this.ctx = null;
        showNote('Zvuk se ne može pokrenuti: Kavor radi bez zvuka');
      }
      this.update();
    },
    // Sound plays while a device is open, unmuted and not warping.
    update() {
      const on = !!this.ctx && !settings.muted && !warp;
      if (!on) {
        this.read = this.write = 0;
        this.playing = false;
      }
      if (core) core._kwSoundOn(on ? 1 : 0);
    },
    fill(out) {
      for (let i = 0; i < out.length; ++i) {
        if (this.playing && this.read !== this.write) {
          out[i] = (this.ring[this.read] - 128) / 256;
          this.read = (this.read + 1) % this.ring.length;
        } else {
          out[i] = 0;
        }
      }
    },
    beforeFrame() {
      if (this.ctx) core._kwSoundQueued(this.queued());
    },
    afterFrame() {
      const n = core._kwSoundLength();
      if (n > 0) {
        const p = core._kwSoundData();
        const bytes = core.HEAPU8.subarray(p, p + n);
        for (let i = 0; i < n; ++i) {
          const next = (this.write + 1) % this.ring.length;
          if (next === this.read) break;
          this.ring[this.write] = bytes[i];
          this.write = next;
          ++this.total;
        }
      }
      const f = core._kwSoundFlags();
      if (f & 1) this.playing = false;
      if (f & 2) this.playing = true;
      core._kwSoundTaken();
    },
  };

  // --- links ---------------------------------------------------------------------------

  // "#type=TEXT": the percent-encoded TEXT is typed at start, as a paste.
  function typeFromLink() {
    const m = /^#type=(.*)$/s.exec(location.hash);
    if (!m) return;
    let text;
    try {
      text = decodeURIComponent(m[1]);
    } catch (e) {
      showMessage('Poveznica nosi neispravno kodiran tekst (#type=…).');
      return;
    }
    paste(text);
  }
  // The link that types the BASIC program in memory; "" when memory holds
  // no program.
  function programLink() {
    const program = core.UTF8ToString(core._kwProgramText());
    if (!program) return '';
    return location.href.replace(/#.*$/s, '') + '#type=' + encodeURIComponent('BASIC\n' + program + 'RUN\n');
  }
  async function makeLink() {
    const url = programLink();
    if (!url) {
      showMessage('U memoriji nema programa u BASIC-u.');
      return;
    }
    try {
      await navigator.clipboard.writeText(url);
      showNote('Poveznica kopirana');
    } catch (e) {
      showMessage('Poveznica:\n' + url);
    }
  }

  // --- controls ------------------------------------------------------------------------

  function button(id, f) {
    $(id).addEventListener('click', () => {
      sound.start();
      f();
      if (id !== 'btn-load' && id !== 'btn-roms' && id !== 'btn-rom-folder') canvas.focus();
    });
  }
  button('btn-run', () => (running ? stop() : run()));
  button('btn-reset', reset);
  button('btn-pause', () => setPaused(!paused));
  button('btn-advance', frameAdvance);
  button('btn-warp', () => setWarp(!warp));
  button('btn-rewind', rewindStep);
  button('btn-load', openSnapshotPicker);
  button('btn-save', saveSnapshot);
  button('btn-paste', pasteClipboard);
  button('btn-cancel-paste', () => core._kwCancelPaste());
  button('btn-copy', copyScreen);
  button('btn-link', makeLink);
  button('btn-mute', () => {
    settings.muted = !settings.muted;
    saveSettings();
    sound.update();
    updateButtons();
  });
  button('btn-roms', () => $('rom-datoteke').click());
  button('btn-rom-folder', () => $('rom-mapa').click());
  $('brzina').addEventListener('change', (e) => {
    settings.throttle = Number(e.target.value);
    core._kwSetThrottle(settings.throttle);
    saveSettings();
    kick();
    canvas.focus();
  });
  $('mjerilo').addEventListener('change', (e) => {
    settings.scale = Number(e.target.value);
    saveSettings();
    fitScale();
    canvas.focus();
  });
  $('rom-izbor').addEventListener('change', async (e) => {
    const choice = e.target.value;
    if (choice === 'vlastiti') {
      let files = {};
      try {
        files = await readUserRoms();
      } catch (err) { /* none kept */ }
      if (Object.keys(files).length === 0) {
        showMessage('Još niste odabrali vlastite slike ROM-a: odaberite sedam datoteka ili njihovu mapu.');
        updateButtons();
        return;
      }
      writeUserRoms(files);
    }
    if (!useRoms(choice)) updateButtons();
    canvas.focus();
  });
  window.addEventListener('resize', fitScale);

  // --- test hook -------------------------------------------------------------------------

  // For the browser tests: a key script run from a fresh machine with
  // frames back to back, and the snapshot that follows.
  window.kavorTest = {
    screenText: () => screenText(),
    runScript(script, frames) {
      const error = withString(OurRoms, (d) => withString(script, (s) => core.UTF8ToString(core._kwStartScript(d, s))));
      if (error) throw new Error(error);
      running = true;
      paused = false;
      updateButtons();
      for (let i = 0; i < frames && running; ++i) core._kwFrame();
      const bytes = snapshotBytes();
      show(true);
      return Array.from(bytes);
    },
    snapshot: () => Array.from(snapshotBytes()),
    loadSnapshot: (bytes, name) => loadSnapshotBytes(Uint8Array.from(bytes), name || 'snimka.dmp'),
    paste: (text) => paste(text),
    running: () => running,
    soundBytes: () => sound.total,
    frames: () => totalFrames,
    programLink: () => programLink(),
    // The key events that reach the machine, as key script lines without
    // their frame numbers, from the next key on.
    recordKeys: () => core._kwRecordKeys(1),
    recordedKeys: () => core.UTF8ToString(core._kwRecordedKeys()).split('\n').filter((l) => l)
      .map((l) => l.replace(/^[0-9]+ /, '')),
    // Runs frames back to back (the machine as the page drives it, without
    // drawing) and gives the milliseconds they took.
    timeFrames(n) {
      const t0 = performance.now();
      for (let i = 0; i < n && running; ++i) runFrame();
      return performance.now() - t0;
    },
  };

  // --- start-up ------------------------------------------------------------------------------

  async function start() {
    loadSettings();
    updateButtons();
    fitScale();
    if (typeof WebAssembly !== 'object' || typeof KavorCore !== 'function') {
      showMessage('Ovaj preglednik ne podržava WebAssembly, pa Kavor u njemu ne može raditi.');
      return;
    }
    try {
      core = await KavorCore();
    } catch (e) {
      showMessage('Kavor se ne može pokrenuti: ' + e.message);
      return;
    }
    core._kwCreate();
    core._kwSetThrottle(settings.throttle);
    let dir = OurRoms;
    if (romChoice === 'vlastiti') {
      try {
        const files = await readUserRoms();
        writeUserRoms(files);
        if (checkRoms(UserRoms)) romChoice = 'nasi';
        else dir = UserRoms;
      } catch (e) {
        romChoice = 'nasi';
      }
      if (romChoice === 'nasi') showNote('Vlastite slike ROM-a nisu potpune: rade naše');
    }
    const error = withString(dir, (p) => core.UTF8ToString(core._kwLoadRoms(p)));
    if (error) showMessage(error + '.');
    updateButtons();
    run();
    typeFromLink();
    window.addEventListener('hashchange', typeFromLink);
    if (!window.AudioContext && !window.webkitAudioContext)
      showMessage('Ovaj preglednik nema Web Audio, pa Kavor radi bez zvuka.');
    canvas.focus();
    kick();
    document.documentElement.dataset.kavor = 'spreman';
  }
  start();
})();
