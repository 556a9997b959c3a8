// The page's tests in headless Chromium: the page opened from disk and from
// a local web server, typing, pasting, snapshots both ways with
// kavor-headless, key scripts against kavor-headless --keys, bad input and
// the user's own ROM images.
//
// Usage: node run-tests.js [NAME-FILTER]
// KAVOR_WEB_DIR (default build-web) holds kavor.html and site/;
// KAVOR_HEADLESS (default build/bin/kavor-headless) is the native runner.
'use strict';
const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launch } = require('./browser.js');

const root = path.resolve(__dirname, '../..');
const webDir = path.resolve(process.env.KAVOR_WEB_DIR || path.join(root, 'build-web'));
const headless = path.resolve(process.env.KAVOR_HEADLESS || path.join(root, 'build/bin/kavor-headless'));
const singleUrl = 'file://' + path.join(webDir, 'kavor.html');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavor-web-'));
const SnapshotSize = 65567;

// --- helpers ---------------------------------------------------------------

// A static server for site/, as any web host would serve it.
function serveSite() {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                  '.wasm': 'application/wasm' };
  const site = path.join(webDir, 'site');
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function runHeadless(args) {
  return execFileSync(headless, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The screen's text in the page, as #kavor-tekst holds it.
const pageText = (page) => page.$eval('#kavor-tekst', (e) => e.textContent);

async function waitForText(page, text, timeout = 15000) {
  try {
    await page.waitForFunction((t) => document.getElementById('kavor-tekst').textContent.includes(t),
                               { timeout, polling: 20 }, text);
  } catch (e) {
    throw new Error(`the screen never showed ${JSON.stringify(text)}; it shows:\n${await pageText(page)}`);
  }
}

async function openPage(browser, url = singleUrl) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url);
  await waitForText(page, '>');
  return page;
}

// The key a Croatian keyboard gives for each character: its code name, and
// whether Shift is held for it.
const CroatianKeys = {
  'š': ['BracketLeft', false], 'Š': ['BracketLeft', true], 'đ': ['BracketRight', false], 'Đ': ['BracketRight', true],
  'č': ['Semicolon', false], 'Č': ['Semicolon', true], 'ć': ['Quote', false], 'Ć': ['Quote', true],
  'ž': ['Backslash', false], 'Ž': ['Backslash', true],
};
const ShiftedSigns = '!"#$%&/()=?*>;:_';
function keyOf(ch) {
  if (CroatianKeys[ch]) return { code: CroatianKeys[ch][0], shift: CroatianKeys[ch][1] };
  if (/[A-Z]/.test(ch)) return { code: 'Key' + ch, shift: true };
  if (/[a-z]/.test(ch)) return { code: 'Key' + ch.toUpperCase(), shift: false };
  if (/[0-9]/.test(ch)) return { code: 'Digit' + ch, shift: false };
  if (ch === ' ') return { code: 'Space', shift: false };
  return { code: '', shift: ShiftedSigns.includes(ch) };
}

// Types text through the browser's own key events, as fast as they can
// come: each character's Shift (when it needs one), key-down with its text
// and key-up, with no wait between keys. "\n" is Enter.
async function typeKeys(page, text) {
  const cdp = await page.createCDPSession();
  const send = (params) => cdp.send('Input.dispatchKeyEvent', params);
  for (const ch of text) {
    if (ch === '\n') {
      await send({ type: 'keyDown', key: 'Enter', code: 'Enter', text: '\r', windowsVirtualKeyCode: 13 });
      await send({ type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
      continue;
    }
    const k = keyOf(ch);
    const modifiers = k.shift ? 8 : 0;
    if (k.shift) await send({ type: 'rawKeyDown', key: 'Shift', code: 'ShiftLeft', modifiers: 8, windowsVirtualKeyCode: 16 });
    await send({ type: 'keyDown', key: ch, code: k.code, text: ch, unmodifiedText: ch, modifiers });
    await send({ type: 'keyUp', key: ch, code: k.code, modifiers });
    if (k.shift) await send({ type: 'keyUp', key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16 });
  }
  await cdp.detach();
}

// A paste of text as the browser delivers one (its menu, Ctrl+Shift+V).
async function pasteText(page, text) {
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

// A file dropped on the page.
async function dropFile(page, name, bytes) {
  await page.evaluate((n, b) => {
    const data = new DataTransfer();
    data.items.add(new File([Uint8Array.from(b)], n));
    document.getElementById('sredina').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
  }, name, Array.from(bytes));
}

const message = (page) => page.$eval('#poruka', (e) => (e.hidden ? '' : e.textContent));

async function waitForMessage(page, timeout = 10000) {
  await page.waitForFunction(() => !document.getElementById('poruka').hidden, { timeout });
  return message(page);
}

// The events kavor-headless --type makes for text: every key at frame 1.
function typedScript(text) {
  const lines = [];
  for (const ch of text) {
    if (ch === '\n') {
      lines.push('1 down 13', '1 char 13', '1 up');
    } else {
      const vk = /[a-zA-Z]/.test(ch) ? ch.toUpperCase().charCodeAt(0) : /[0-9 ]/.test(ch) ? ch.charCodeAt(0) : 0;
      lines.push(`1 down ${vk}`, `1 char ${ch.charCodeAt(0)}`, '1 up');
    }
  }
  return lines.join('\n') + '\n';
}

// --- tests -----------------------------------------------------------------

const tests = [];
const test = (name, f) => tests.push({ name, f });

test('the page reaches the monitor prompt from disk and from a web server', async (browser) => {
  const server = await serveSite();
  try {
    const urls = [singleUrl, `http://127.0.0.1:${server.address().port}/`];
    for (const url of urls) {
      const page = await openPage(browser, url);
      const text = await pageText(page);
      assert.match(text, /^KAVOR {2}monitor/, url);
      assert.match(text, /\n>/, url);
      assert.deepEqual(page.errors, [], url);
      // The status line shows the running machine's capitals mode.
      assert.match(await page.$eval('#stanje', (e) => e.textContent), /\[[Aa]\]/, url);
      await page.close();
    }
  } finally {
    server.close();
  }
});

test('a typed line with capitals, digits, signs and Croatian letters arrives whole', async (browser) => {
  const page = await openPage(browser);
  await page.focus('#kavor-ekran');
  const line = 'Ab9 ČĆŽŠĐ čćžšđ 0+1-2*3/4=5<6>7?"#$%&()';
  await typeKeys(page, line);
  await waitForText(page, '>' + line);
  await page.close();
});

test('each tap of Backspace, a key read by its code, removes one character', async (browser) => {
  const page = await openPage(browser);
  await page.focus('#kavor-ekran');
  await typeKeys(page, 'xyz');
  await waitForText(page, '>xyz');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.waitForFunction(() => /\n>x *\n/.test(document.getElementById('kavor-tekst').textContent + '\n'),
                             { timeout: 10000 });
  await page.close();
});

test('a pasted BASIC program runs and prints', async (browser) => {
  const page = await openPage(browser);
  await pasteText(page, 'BASIC\r\n10 FOR I=1 TO 3\r\n20 PRINT I*I;\r\n30 NEXT\r\nRUN\r\n');
  await waitForText(page, ' 1  4  9');
  assert.match(await page.$eval('#stanje', (e) => e.textContent), /Zalijepljeno|Lijepljenje|\[/);
  await page.close();
});

test('F3 copies the screen as text to the clipboard and F2 types the clipboard', async (browser) => {
  const server = await serveSite();
  try {
    const origin = `http://127.0.0.1:${server.address().port}`;
    await browser.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const page = await openPage(browser, origin + '/');
    await page.focus('#kavor-ekran');
    await typeKeys(page, 'Čaša');
    await waitForText(page, '>Čaša');
    await page.keyboard.press('F3');
    await page.waitForFunction(() => /Ekran kopiran/.test(document.getElementById('stanje').textContent),
                               { timeout: 10000 });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await pageText(page));
    await page.evaluate(() => navigator.clipboard.writeText('\nBASIC\nPRINT 3*4\n'));
    await page.focus('#kavor-ekran');
    await page.keyboard.press('F2');
    await waitForText(page, ' 12\n');
    await page.close();
  } finally {
    server.close();
  }
});

test('a link with #type= types its program at start', async (browser) => {
  const page = await browser.newPage();
  await page.goto(singleUrl + '#type=BASIC%0A10%20PRINT%206*7%0ARUN%0A');
  await waitForText(page, ' 42');
  await page.close();
});

test('"Poveznica" makes a link that types the program in memory and runs it', async (browser) => {
  const page = await openPage(browser);
  assert.equal(await page.evaluate(() => kavorTest.programLink()), '');
  await pasteText(page, 'BASIC\n10 A$="ŠĐ 50%"\n20 PRINT A$;2*21\n');
  await page.waitForFunction(() => /Zalijepljeno/.test(document.getElementById('stanje').textContent));
  const link = await page.evaluate(() => kavorTest.programLink());
  assert.match(link, /#type=BASIC%0A10%20/);
  const other = await browser.newPage();
  await other.goto(link);
  await waitForText(other, 'ŠĐ 50% 42');
  await other.close();
  await page.close();
});

test('a dropped text file is typed; a file that is not text is refused and the machine runs on', async (browser) => {
  const page = await openPage(browser);
  await dropFile(page, 'program.txt', Buffer.from('PRINT', 'utf8'));
  await waitForText(page, '>PRINT');
  await page.waitForFunction(() => /Zalijepljeno/.test(document.getElementById('stanje').textContent));
  const before = await pageText(page);
  await dropFile(page, 'slika.png', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]));
  assert.match(await waitForMessage(page), /nije tekstualna/);
  assert.equal(await pageText(page), before);
  assert.ok(await page.evaluate(() => kavorTest.running()));
  await page.close();
});

test('a snapshot saved in the page loads in kavor-headless with the same screen', async (browser) => {
  const page = await openPage(browser);
  await pasteText(page, 'BASIC\n10 PRINT "ŠĐČĆŽ";5*5\nRUN\n');
  await waitForText(page, 'ŠĐČĆŽ 25');
  // Paused, the download (F6) and the test hook's bytes are of one frame.
  await page.focus('#kavor-ekran');
  await page.keyboard.press('F7');
  const cdp = await browser.browser().target().createCDPSession();
  const downloads = fs.mkdtempSync(path.join(work, 'dl-'));
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
                                                  browserContextId: browser.id });
  await page.keyboard.press('F6');
  const file = path.join(downloads, 'Kavor.dmp');
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  const saved = fs.readFileSync(file);
  assert.equal(saved.length, SnapshotSize);
  assert.deepEqual([...saved], await page.evaluate(() => kavorTest.snapshot()));
  const shown = await pageText(page);
  const native = runHeadless(['--load', file, '--frames', '1', '--screen-text']);
  assert.equal(native.replace(/\n+$/, ''), shown.replace(/\n+$/, ''));
  await page.close();
});

test('a snapshot written by kavor-headless loads in the page; a short, damaged or long one is refused', async (browser) => {
  const file = path.join(work, 'native.dmp');
  const native = runHeadless(['--type', 'BASIC\n10 PRINT "IZ ALATA"\nRUN\n', '--save', file, '--screen-text']);
  const page = await openPage(browser);
  const input = await page.$('#dmp-datoteka');
  await input.uploadFile(file);
  await waitForText(page, 'IZ ALATA\n');
  const trimmed = (t) => t.replace(/\n+$/, '');
  await page.waitForFunction((t) => document.getElementById('kavor-tekst').textContent.replace(/\n+$/, '') === t,
                             { timeout: 10000 }, trimmed(native));
  // Dropped on the page, the same snapshot loads the same.
  await page.focus('#kavor-ekran');
  await typeKeys(page, 'PRINT 1\n');
  await waitForText(page, 'PRINT 1\n');
  await dropFile(page, 'native.dmp', fs.readFileSync(file));
  await page.waitForFunction((t) => document.getElementById('kavor-tekst').textContent.replace(/\n+$/, '') === t,
                             { timeout: 10000 }, trimmed(native));
  // A cut-off snapshot gets the machine's message, and the machine goes on
  // from what it showed.
  const short = path.join(work, 'short.dmp');
  fs.writeFileSync(short, fs.readFileSync(file).subarray(0, 40000));
  await input.uploadFile(short);
  assert.match(await waitForMessage(page), /Read beyond end of file/);
  assert.equal(trimmed(await pageText(page)), trimmed(native));
  // A record whose frame would last minutes is damaged.
  const damaged = path.join(work, 'damaged.dmp');
  const bytes = Buffer.from(fs.readFileSync(file));
  bytes.writeInt32LE(50000000, 8);  // CyclesPerFrame
  fs.writeFileSync(damaged, bytes);
  await page.click('#poruka-zatvori');
  await input.uploadFile(damaged);
  assert.match(await waitForMessage(page), /damaged/);
  assert.equal(trimmed(await pageText(page)), trimmed(native));
  // One too long is no snapshot.
  const long = path.join(work, 'long.dmp');
  fs.writeFileSync(long, Buffer.concat([fs.readFileSync(file), Buffer.from([0])]));
  await page.click('#poruka-zatvori');
  await input.uploadFile(long);
  assert.match(await waitForMessage(page), /nije snimka/);
  assert.equal(trimmed(await pageText(page)), trimmed(native));
  await page.close();
});

test('a key script gives the same snapshot bytes in the page as in kavor-headless --keys', async (browser) => {
  const cases = [
    { name: 'BASIC program', text: 'BASIC\n10 PRINT 2+2\nRUN\n', frames: 300 },
    { name: 'monitor line', text: 'Ab12 xyz\n', frames: 120 },
  ];
  const page = await openPage(browser);
  for (const c of cases) {
    const script = typedScript(c.text) + '# frames after the typing\n';
    const keys = path.join(work, 'keys.txt');
    fs.writeFileSync(keys, script);
    const out = path.join(work, 'keys.dmp');
    runHeadless(['--keys', keys, '--frames', String(c.frames), '--save', out]);
    const expected = [...fs.readFileSync(out)];
    const got = await page.evaluate((s, n) => kavorTest.runScript(s, n), script, c.frames);
    assert.equal(got.length, expected.length, c.name);
    const first = got.findIndex((b, i) => b !== expected[i]);
    assert.equal(first, -1, `${c.name}: the snapshots differ first at byte ${first}`);
  }
  await page.close();
});

test("the user's ROM images: seven files run and stay for the next visit, the switch moves to ours and back, a missing or wrong-sized one is refused", async (browser) => {
  const roms = path.join(webDir, 'roms');
  const names = ['CHRGEN.rom', 'BAS01.rom', 'BAS02.rom', 'BAS03.rom', 'BAS04.rom', 'EXMD.rom', 'Velmon.rom'];
  const page = await openPage(browser);
  const input = await page.$('#rom-datoteke');
  // Six of the seven: the machine's own message, and it runs on.
  await page.evaluate(() => kavorTest.paste('PRINT'));
  await waitForText(page, '>PRINT');
  await input.uploadFile(...names.slice(1).map((n) => path.join(roms, n)));
  assert.match(await waitForMessage(page), /File not found/);
  assert.match(await pageText(page), />PRINT/);
  await page.click('#poruka-zatvori');
  // A longer image is refused before anything is loaded.
  const big = path.join(work, 'EXMD.rom');
  fs.writeFileSync(big, Buffer.alloc(4096, 0xEA));
  await input.uploadFile(big);
  assert.match(await waitForMessage(page), /pogrešne veličine/);
  assert.match(await pageText(page), />PRINT/);
  await page.click('#poruka-zatvori');
  // All seven (ours with the monitor's banner changed, names in small
  // letters): the machine starts afresh on them, and they are the choice
  // the next visit finds. The switch moves between them and ours.
  const own = fs.mkdtempSync(path.join(work, 'roms-'));
  for (const n of names) fs.copyFileSync(path.join(roms, n), path.join(own, n.toLowerCase()));
  const exmd = fs.readFileSync(path.join(own, 'exmd.rom'));
  const at = exmd.indexOf('monitor 1.0');
  assert.ok(at >= 0);
  exmd.write('monitor 9.9', at, 'latin1');
  fs.writeFileSync(path.join(own, 'exmd.rom'), exmd);
  await input.uploadFile(...names.map((n) => path.join(own, n.toLowerCase())));
  await waitForText(page, 'monitor 9.9');
  assert.equal(await page.$eval('#rom-izbor', (e) => e.value), 'vlastiti');
  await page.reload();
  await waitForText(page, 'monitor 9.9');
  await page.select('#rom-izbor', 'nasi');
  await waitForText(page, 'monitor 1.0');
  await page.select('#rom-izbor', 'vlastiti');
  await waitForText(page, 'monitor 9.9');
  // A set that does not load leaves the one kept before.
  await (await page.$('#rom-datoteke')).uploadFile(path.join(own, 'bas01.rom'));
  assert.match(await waitForMessage(page), /File not found/);
  await page.reload();
  await waitForText(page, 'monitor 9.9');
  await page.close();
});

test('sound starts with the first click and plays a BEEP; muted, nothing is queued', async (browser) => {
  const page = await openPage(browser);
  await page.click('#kavor-ekran');
  await pasteText(page, 'BASIC\nBEEP 440,300\n');
  await page.waitForFunction(() => kavorTest.soundBytes() > 2000, { timeout: 10000 });
  await page.click('#btn-mute');
  const muted = await page.evaluate(() => kavorTest.soundBytes());
  await pasteText(page, 'BEEP 440,300\n');
  await waitForText(page, 'BEEP 440,300\nSpreman\nBEEP 440,300\nSpreman');
  assert.equal(await page.evaluate(() => kavorTest.soundBytes()), muted);
  await page.close();
});

test("browser keys reach the machine by the window's rules", async (browser) => {
  // What the window's key map gives the machine for the same keys of a
  // Croatian layout (virtual-key code and modifiers, then the character).
  const cases = [
    { name: 'small letter', key: { key: 'a', code: 'KeyA', text: 'a' }, events: ['down 65', 'char 97', 'up'] },
    { name: 'capital', key: { key: 'A', code: 'KeyA', text: 'A', modifiers: 8 }, events: ['down 65 shift', 'char 65', 'up'] },
    { name: 'č', key: { key: 'č', code: 'Semicolon', text: 'č' }, events: ['down 186', 'char 232', 'up'] },
    { name: 'Ž', key: { key: 'Ž', code: 'Backslash', text: 'Ž', modifiers: 8 }, events: ['down 220 shift', 'char 142', 'up'] },
    { name: 'đ', key: { key: 'đ', code: 'BracketRight', text: 'đ' }, events: ['down 221', 'char 240', 'up'] },
    { name: 'shifted digit', key: { key: '!', code: 'Digit1', text: '!', modifiers: 8 }, events: ['down 49 shift', 'char 33', 'up'] },
    { name: 'Ctrl+C', key: { key: 'c', code: 'KeyC', modifiers: 2 }, events: ['down 67 ctrl', 'char 3', 'up'] },
    { name: 'Alt+X', key: { key: 'x', code: 'KeyX', modifiers: 1 }, events: ['down 88 alt', 'char 120', 'up'] },
    { name: 'Enter', key: { key: 'Enter', code: 'Enter', text: '\r' }, events: ['down 13', 'char 13', 'up'] },
    { name: 'Backspace', key: { key: 'Backspace', code: 'Backspace' }, events: ['down 8', 'char 8', 'up'] },
    { name: 'arrow', key: { key: 'ArrowLeft', code: 'ArrowLeft' }, events: ['down 37', 'up'] },
    { name: 'F9', key: { key: 'F9', code: 'F9' }, events: ['down 120', 'up'] },
    { name: 'keypad digit', key: { key: '7', code: 'Numpad7', text: '7' }, events: ['down 103', 'char 55', 'up'] },
    { name: 'AltGr+Q as Ctrl+Alt', key: { key: '\\', code: 'KeyQ', text: '\\', modifiers: 3 },
      events: ['down 220 ctrl alt', 'char 92', 'up'] },
    { name: 'Delete types nothing', key: { key: 'Delete', code: 'Delete' }, events: ['down 46', 'up'] },
  ];
  const page = await openPage(browser);
  await page.focus('#kavor-ekran');
  const cdp = await page.createCDPSession();
  for (const c of cases) {
    await page.evaluate(() => kavorTest.recordKeys());
    await cdp.send('Input.dispatchKeyEvent', { type: c.key.text ? 'keyDown' : 'rawKeyDown', ...c.key });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: c.key.key, code: c.key.code,
                                               modifiers: c.key.modifiers || 0 });
    // The queue hands them on over the next frames.
    await new Promise((r) => setTimeout(r, 150));
    assert.deepEqual(await page.evaluate(() => kavorTest.recordedKeys()), c.events, c.name);
  }
  await page.close();
});

test('while the screen has the focus the browser keeps only its own keys (tools, full screen, paste)', async (browser) => {
  const page = await openPage(browser);
  const cases = [
    { key: 'F5', kavor: true }, { key: 'F6', kavor: true }, { key: 'F9', kavor: true }, { key: 'Backspace', kavor: true },
    { key: 'Tab', kavor: true }, { key: ' ', kavor: true }, { key: 'ArrowUp', kavor: true }, { key: '/', kavor: true },
    { key: 'l', ctrlKey: true, kavor: true }, { key: 'f', altKey: true, kavor: true }, { key: 'r', ctrlKey: true, kavor: true },
    { key: 'F12', kavor: false }, { key: 'F11', kavor: false }, { key: 'V', ctrlKey: true, shiftKey: true, kavor: false },
  ];
  // Stopped, so that F5 and F6 open no file.
  await page.click('#btn-run');
  for (const c of cases) {
    const prevented = await page.evaluate((k) => {
      const e = new KeyboardEvent('keydown', { ...k, bubbles: true, cancelable: true });
      document.getElementById('kavor-ekran').dispatchEvent(e);
      document.getElementById('kavor-ekran').dispatchEvent(new KeyboardEvent('keyup', { ...k, bubbles: true }));
      return e.defaultPrevented;
    }, { key: c.key, ctrlKey: !!c.ctrlKey, altKey: !!c.altKey, shiftKey: !!c.shiftKey });
    assert.equal(prevented, c.kavor, JSON.stringify(c));
  }
  await page.close();
});

test('run control: stop and run, pause, one frame ahead, warp, graphics lock, reset', async (browser) => {
  const page = await openPage(browser);
  await page.focus('#kavor-ekran');
  const frames = () => page.evaluate(() => kavorTest.frames());
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const status = () => page.$eval('#stanje', (e) => e.textContent);
  // Paused: no frame runs; Shift+F7 runs exactly one.
  await page.keyboard.press('F7');
  assert.match(await status(), /\[PAUZA\]/);
  const held = await frames();
  await sleep(300);
  assert.equal(await frames(), held);
  await page.keyboard.down('Shift');
  await page.keyboard.press('F7');
  await page.keyboard.up('Shift');
  await page.waitForFunction((n) => kavorTest.frames() === n + 1, { timeout: 10000 }, held);
  await sleep(200);
  assert.equal(await frames(), held + 1);
  await page.keyboard.press('F7');
  // Paced: about 52 frames a second; warp: far more.
  let f0 = await frames();
  await sleep(1000);
  const paced = (await frames()) - f0;
  // Never faster than the Kavor (a loaded machine may run slower).
  assert.ok(paced > 5 && paced < 60, `${paced} paced frames in a second`);
  await page.keyboard.press('F8');
  assert.match(await status(), /\[BRZO\]/);
  f0 = await frames();
  await sleep(1000);
  const warped = (await frames()) - f0;
  assert.ok(warped > 5 * paced, `${warped} frames in a second of warp`);
  await page.keyboard.press('F8');
  // F9 holds the graphics lock, shown in the status line.
  await page.keyboard.press('F9');
  await page.waitForFunction(() => /\[G\]/.test(document.getElementById('stanje').textContent), { timeout: 10000 });
  await page.keyboard.press('F9');
  // Stop: frames end and the status line empties; Run starts again.
  await page.click('#btn-run');
  assert.equal(await page.$eval('#btn-run', (e) => e.textContent), 'Pokreni');
  const stoppedAt = await frames();
  await sleep(300);
  assert.equal(await frames(), stoppedAt);
  await page.click('#btn-run');
  await page.waitForFunction((n) => kavorTest.frames() > n + 5, { timeout: 10000 }, stoppedAt);
  // Reset: the machine holds a second, then starts its firmware again.
  await typeKeys(page, 'xyz');
  await waitForText(page, '>xyz');
  await page.click('#btn-reset');
  f0 = await frames();
  await sleep(500);
  assert.equal(await frames(), f0);
  await page.waitForFunction(() => !/>xyz/.test(document.getElementById('kavor-tekst').textContent), { timeout: 10000 });
  await waitForText(page, '>');
  await page.close();
});

// Reset in the middle of a paste: the rest went on into the monitor's
// prompt after the reset, under a count that said all was pasted.
test('a reset ends a paste under way', async (browser) => {
  const page = await openPage(browser);
  await page.focus('#kavor-ekran');
  await waitForText(page, '>');
  await page.evaluate(() => kavorTest.paste('x'.repeat(30000)));
  await page.click('#btn-reset');
  await page.waitForFunction(() => /Lijepljenje prekinuto/.test(document.getElementById('stanje').textContent),
    { timeout: 10000 });
  await page.close();
});

test('rewind goes back about a second, to the screen before the last line', async (browser) => {
  const page = await openPage(browser);
  await page.focus('#kavor-ekran');
  // Two seconds at the prompt hold states of the ring; then a line.
  await page.waitForFunction(() => kavorTest.frames() > 110, { timeout: 15000 });
  await typeKeys(page, 'abc');
  await waitForText(page, '>abc');
  await page.keyboard.down('F10');
  await page.keyboard.up('F10');
  await page.waitForFunction(() => !/>abc/.test(document.getElementById('kavor-tekst').textContent), { timeout: 10000 });
  // The machine runs on from there.
  await typeKeys(page, 'd');
  await waitForText(page, '>d');
  await page.close();
});

test('a browser without WebAssembly or without Web Audio gets a message', async (browser) => {
  const cases = [
    { name: 'no WebAssembly', remove: ['WebAssembly'], says: /ne podržava WebAssembly/, runs: false },
    { name: 'no Web Audio', remove: ['AudioContext', 'webkitAudioContext'], says: /nema Web Audio/, runs: true },
  ];
  for (const c of cases) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument((names) => { for (const n of names) delete window[n]; }, c.remove);
    await page.goto(singleUrl);
    assert.match(await waitForMessage(page), c.says, c.name);
    if (c.runs) await waitForText(page, '>');
    assert.equal(await page.evaluate(() => !!window.kavorTest && kavorTest.running()), c.runs, c.name);
    await page.close();
  }
});

test('the screen takes the largest whole scale that fits the window', async (browser) => {
  const cases = [
    { viewport: [500, 420], scale: 1 },
    { viewport: [1000, 700], scale: 2 },
    { viewport: [1300, 900], scale: 3 },
    { viewport: [1900, 1300], scale: 4 },
    { viewport: [2400, 1600], scale: 4 },
  ];
  const page = await openPage(browser);
  for (const c of cases) {
    await page.setViewport({ width: c.viewport[0], height: c.viewport[1] });
    await page.waitForFunction((k) => document.getElementById('kavor-ekran').getBoundingClientRect().width === 384 * k,
                               { timeout: 3000 }, c.scale).catch(() => {});
    const size = await page.$eval('#kavor-ekran', (e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]);
    assert.deepEqual(size, [384 * c.scale, 256 * c.scale], JSON.stringify(c));
  }
  await page.close();
});

test('the speed and scale settings are remembered', async (browser) => {
  const page = await openPage(browser);
  await page.select('#brzina', '0');
  await page.select('#mjerilo', '2');
  await page.reload();
  await waitForText(page, '>');
  assert.equal(await page.$eval('#brzina', (e) => e.value), '0');
  assert.equal(await page.$eval('#mjerilo', (e) => e.value), '2');
  const size = await page.$eval('#kavor-ekran', (e) => [e.getBoundingClientRect().width * devicePixelRatio,
                                                        e.getBoundingClientRect().height * devicePixelRatio]);
  assert.deepEqual(size, [768, 512]);
  await page.close();
});

// --- runner ----------------------------------------------------------------

(async () => {
  const filter = process.argv[2] || '';
  let passed = 0, failed = 0;
  const browser = await launch();
  try {
    for (const t of tests) {
      if (!t.name.includes(filter)) continue;
      // Each test has a profile's storage of its own.
      const context = await browser.createBrowserContext();
      const started = Date.now();
      try {
        await t.f(context);
        ++passed;
        console.log(`ok: ${t.name} (${Date.now() - started} ms)`);
      } catch (e) {
        ++failed;
        console.log(`FAILED: ${t.name}\n${e.stack || e}`);
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`web tests: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
