// The viewer in a site's page, in headless Chromium over HTTP (gzipped, as a web host sends it): how
// soon after a page loads the viewer is ready for keys, and how long from a key to the screen painted
// with what the viewer drew for it. Targets: ready within 100 ms of the page's load event (median of
// LOADS loads of the demo's opening), and a key's screen painted within 16 ms, a frame (median of 200
// keys: half of them typed into the answer field and rubbed out, half moving to the next page and
// back). Also prints the gzipped bytes of the files every site shares, against their budget of 64 KB.
// Exits 1 when a figure misses its target, 2 when it cannot measure.
//   node bench/site_viewer.mjs SJT SUBJECT.SJT [LOADS]
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serve } from '../tests/web/browsers.mjs';

const [sjt, subject, loadsArg] = process.argv.slice(2);
if (!sjt || !subject) {
  console.error('usage: node bench/site_viewer.mjs SJT SUBJECT.SJT [LOADS]');
  process.exit(2);
}
const loads = Number(loadsArg || 20);
const work = mkdtempSync(join(tmpdir(), 'site-viewer-'));
const folder = join(work, 'site');
execFileSync(sjt, ['html', subject, '-o', folder]);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const worst = (values, share) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];
let missed = false;

// The files every site's pages share, gzipped each on its own as a web server sends them.
const shared = ['viewer.js', 'screen.js', 'search.js', 'screen.css', 'favicon.svg'];
let sharedBytes = 0;
for (const name of shared) {
  const gzipped = gzipSync(readFileSync(join(folder, name)), { level: 9 }).length;
  sharedBytes += gzipped;
  console.log(`${name.padEnd(12)} ${String(gzipped).padStart(7)} bytes gzipped`);
}
const budget = 64 * 1024;
console.log(`shared files ${String(sharedBytes).padStart(7)} bytes gzipped, budget ${budget}: ${sharedBytes <= budget ? 'ok' : 'OVER'}\n`);
missed = missed || sharedBytes > budget;

const browser = await launch('chromium');
const server = await serve(folder);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  // When the viewer is first ready in each document, on the page's own clock.
  await page.evaluateOnNewDocument(() => {
    new MutationObserver((changes, observer) => {
      if (document.documentElement?.getAttribute('data-state') !== 'ready') return;
      window.__ready = performance.now();
      observer.disconnect();
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-state'] });
  });

  const afterLoad = [];
  const afterStart = [];
  for (let i = 0; i < loads; ++i) {
    await page.goto(server.url + 'index.html', { waitUntil: 'load' });
    await page.waitForFunction(() => window.__ready !== undefined);
    const [ready, loaded] = await page.evaluate(() => [window.__ready, performance.getEntriesByType('navigation')[0].loadEventStart]);
    afterStart.push(ready);
    afterLoad.push(ready - loaded);
  }
  const readyMedian = median(afterLoad);
  console.log(`ready: ${median(afterStart).toFixed(1)} ms after the page was asked for, ${readyMedian.toFixed(1)} ms after its ` +
              `load event (median of ${loads}; worst ${Math.max(...afterLoad).toFixed(1)}), target 100: ${readyMedian <= 100 ? 'ok' : 'TOO SLOW'}`);
  missed = missed || readyMedian > 100;

  // From each key's event to the frame that paints the viewer's screen for it: the grid's first
  // change after the key, then the next animation frame (which the browser paints after).
  await page.evaluate(() => {
    window.__times = [];
    let pressed = 0;
    let waiting = false;
    document.addEventListener('keydown', (event) => { pressed = event.timeStamp; waiting = true; }, true);
    new MutationObserver(() => {
      if (!waiting) return;
      waiting = false;
      requestAnimationFrame((frame) => window.__times.push(frame - pressed));
    }).observe(document.querySelector('#screen pre'), { childList: true, subtree: true, characterData: true });
  });
  const painted = async (count) => {
    for (let tries = 0; tries < 500; ++tries) {
      if ((await page.evaluate(() => window.__times.length)) >= count) return;
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
    throw new Error('a key was never painted');
  };
  let count = 0;
  for (let i = 0; i < 50; ++i)
    for (const key of ['x', 'Backspace', 'Enter', 'F1']) {
      await page.keyboard.press(key);
      await painted(++count);
    }
  const times = await page.evaluate(() => window.__times);
  const field = times.filter((_, i) => i % 4 < 2);
  const pages = times.filter((_, i) => i % 4 >= 2);
  const keyMedian = median(times);
  console.log(`key to painted screen: median ${keyMedian.toFixed(1)} ms of ${times.length} keys (in the answer field ` +
              `${median(field).toFixed(1)}, to another page ${median(pages).toFixed(1)}; 95th percentile ` +
              `${worst(times, 0.95).toFixed(1)}), target 16: ${keyMedian <= 16 ? 'ok' : 'TOO SLOW'}`);
  missed = missed || keyMedian > 16;
} finally {
  server.close();
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(missed ? 1 : 0);
