// Speed figures of the page in headless Chromium (for the README; not a
// test): load-to-prompt time from disk, the CPU share of the paced machine
// at the prompt, and the unpaced speed in emulated MHz. Medians of a few
// runs; the figures depend on the machine and what else runs on it.
// Usage: node speed.js   (KAVOR_WEB_DIR as for run-tests.js)
'use strict';
const path = require('path');
const fs = require('fs');
const { launch } = require('./browser.js');

const webDir = path.resolve(process.env.KAVOR_WEB_DIR || path.join(__dirname, '../../build-web'));
const url = 'file://' + path.join(webDir, 'kavor.html');
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds of the browser and all its child processes (utime + stime
// from /proc, in the kernel's clock ticks of 1/100 s).
function browserCpu(pid) {
  const stats = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const text = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: Number(name), ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) });
    } catch (e) { /* gone meanwhile */ }
  }
  const family = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const s of stats) if (family.has(s.ppid) && !family.has(s.pid)) { family.add(s.pid); grown = true; }
  }
  return stats.filter((s) => family.has(s.pid)).reduce((sum, s) => sum + s.ticks, 0) / 100;
}

(async () => {
  const browser = await launch();
  const pid = browser.process().pid;
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => /\n>/.test(document.getElementById('kavor-tekst').textContent),
                               { polling: 'raf', timeout: 10000 });
    loads.push(await page.evaluate(() => performance.now()));
    await context.close();
  }
  console.log(`load to prompt from disk: median ${median(loads).toFixed(0)} ms (${loads.map((t) => t.toFixed(0)).join(', ')})`);

  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => /\n>/.test(document.getElementById('kavor-tekst').textContent));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const shares = [], totals = [], rates = [];
  for (let i = 0; i < 3; ++i) {
    const m0 = await cdp.send('Performance.getMetrics');
    const f0 = await page.evaluate(() => kavorTest.frames());
    const c0 = browserCpu(pid);
    const t0 = Date.now();
    await sleep(10000);
    const m1 = await cdp.send('Performance.getMetrics');
    const f1 = await page.evaluate(() => kavorTest.frames());
    const c1 = browserCpu(pid);
    const wall = (Date.now() - t0) / 1000;
    const task = (m) => m.metrics.find((x) => x.name === 'TaskDuration').value;
    shares.push((task(m1) - task(m0)) / wall * 100);
    totals.push((c1 - c0) / wall * 100);
    rates.push((f1 - f0) / wall);
  }
  console.log(`paced at the prompt: the page's main thread ${median(shares).toFixed(1)} % of a core, ` +
              `all of Chromium's processes ${median(totals).toFixed(1)} %, ` +
              `${median(rates).toFixed(1)} frames a second`);
  const mhz = [];
  for (let i = 0; i < 5; ++i) {
    const ms = await page.evaluate(() => kavorTest.timeFrames(2000));
    mhz.push(2000 * 20000 / ms / 1000);
  }
  // The page's own loop with "Bez usporavanja": frames back to back for a
  // slice of each animation frame, the screen drawn once in each.
  await page.select('#brzina', '0');
  const loop = [];
  for (let i = 0; i < 3; ++i) {
    const f0 = await page.evaluate(() => kavorTest.frames());
    const t0 = Date.now();
    await sleep(3000);
    loop.push((await page.evaluate(() => kavorTest.frames()) - f0) * 20000 / ((Date.now() - t0) / 1000) / 1e6);
  }
  console.log(`unpaced in the page's loop: median ${median(loop).toFixed(0)} emulated MHz`);
  console.log(`unpaced, frames back to back: median ${median(mhz).toFixed(0)} emulated MHz (${mhz.map((v) => v.toFixed(0)).join(', ')})`);
  await browser.close();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
