// Drives exported sites in Chromium or Firefox, headless, and compares the screen after every key
// with the viewer's own screen after the same keys (written by the C++ test that calls this script).
//   node site_check.mjs chromium|firefox WALKS.json
// WALKS: [{ label, start: "file:///.../index.html", screenshot: bool, http: bool,
//           steps: [{ keys: [...] or click: "selector", text, attrs, cursor, url? }] }]
// A walk with `http` runs a second time over HTTP, its site served from the start's folder.
// A step's `url`, when given, is how the address must end instead (F10 leaves for the contents).
// Exits 0 when every step of every walk matches, 1 with the differences otherwise (each walk named by
// its label, which holds the seed of a random walk), 2 when it cannot run at all.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname } from 'node:path';
import { click, launch, press, serve, settled, watch } from './browsers.mjs';

const [which, plan] = process.argv.slice(2);
const walks = JSON.parse(readFileSync(plan, 'utf8'));
const servers = [];
for (const walk of walks.filter((w) => w.http)) {
  const server = await serve(dirname(fileURLToPath(walk.start)));
  servers.push(server);
  walks.push({ ...walk, label: walk.label + ' (over HTTP)', start: server.url + 'index.html', http: false, screenshot: false });
}
const browser = await launch(which);

// The screen as the document shows it: 25 rows of 80 cells (a row's trailing blanks in the screen's
// own colours are not written), each cell's attribute from its classes, the cursor.
function snapshot() {
  const pre = document.querySelector('#screen pre');
  if (!pre) return null;
  const rows = [[]];
  let cursor = null;
  const attributeOf = (element) => {
    for (let e = element; e && e !== pre; e = e.parentElement) {
      const m = /(?:^| )f(\d+) b(\d+)( k)?/.exec(e.className);
      if (m) return (m[3] ? 128 : 0) + Number(m[2]) * 16 + Number(m[1]);
    }
    return 7;
  };
  const walk = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      for (const ch of node.data) {
        if (ch === '\n') { rows.push([]); continue; }
        const parent = node.parentElement;
        if (parent.classList.contains('cursor')) cursor = [rows.length, rows[rows.length - 1].length + 1];
        rows[rows.length - 1].push([ch, attributeOf(parent).toString(16).padStart(2, '0')]);
      }
    } else {
      for (const child of node.childNodes) walk(child);
    }
  };
  walk(pre);
  for (const row of rows) while (row.length < 80) row.push([' ', '07']);
  return { text: rows.map((r) => r.map((c) => c[0]).join('')).join('\n'),
           attrs: rows.map((r) => r.map((c) => c[1]).join('')), cursor };
}

function differences(expected, actual) {
  if (!actual) return ['  no screen on this page'];
  const out = [];
  const expectedRows = expected.text.split('\n');
  const actualRows = actual.text.split('\n');
  for (let r = 0; r < Math.max(expectedRows.length, actualRows.length); ++r) {
    if (expectedRows[r] !== actualRows[r])
      out.push(`  row ${r + 1} text\n    viewer:  |${expectedRows[r]}|\n    browser: |${actualRows[r]}|`);
    if (expected.attrs[r] !== actual.attrs[r])
      out.push(`  row ${r + 1} colours\n    viewer:  ${expected.attrs[r]}\n    browser: ${actual.attrs[r]}`);
  }
  if (JSON.stringify(expected.cursor) !== JSON.stringify(actual.cursor))
    out.push(`  cursor: viewer ${JSON.stringify(expected.cursor)}, browser ${JSON.stringify(actual.cursor)}`);
  return out;
}

let failures = 0;
try {
  const page = await browser.newPage();
  await watch(page);
  await page.setViewport({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') pageErrors.push(message.text()); });
  // Nothing may leave the machine: the site is files only, from disk or from the walks' own servers.
  // (A data: address is the browser's own: Firefox draws a list's bullets with a font it carries so.)
  page.on('request', (request) => {
    const url = request.url();
    if (!/^(file|data):/.test(url) && !servers.some((server) => url.startsWith(server.url)))
      pageErrors.push('network request: ' + url);
  });
  for (const walk of walks) {
    let walkFailures = 0;
    await page.goto(walk.start);
    await settled(page);
    const keysSoFar = [];
    for (const step of walk.steps) {
      try {
        if (step.click) {
          keysSoFar.push(`(click ${step.click})`);
          await click(page, step.click);
        }
        for (const key of step.keys) {
          keysSoFar.push(key);
          await press(page, key);
        }
      } catch (error) {
        ++walkFailures;
        console.error(`${walk.label}: after keys [${keysSoFar.slice(-12).join(' ')}] (${keysSoFar.length} keys): ${error.message}`);
        break;
      }
      const found = step.url ? (page.url().split('#')[0].endsWith(step.url) ? [] : [`  at ${page.url()}, not ${step.url}`])
                             : differences(step, await page.evaluate(snapshot));
      if (found.length) {
        ++walkFailures;
        console.error(`${walk.label}: after keys [${keysSoFar.slice(-12).join(' ')}] (${keysSoFar.length} keys) ` +
                      `on ${page.url().split('/').pop()}:\n${found.join('\n')}`);
        if (walkFailures >= 3) break;
      }
    }
    if (walk.screenshot) walkFailures += await checkScreenshot(page, walk.start);
    failures += walkFailures;
  }
  if (pageErrors.length) {
    ++failures;
    console.error('page errors:\n  ' + pageErrors.join('\n  '));
  }
} finally {
  await browser.close();
  for (const server of servers) server.close();
}
process.exit(failures ? 1 : 0);

// A picture of the opening: the header row in reverse video (light grey behind black), the row under
// it black; the grid shaped like the PC's screen (80x25 cells of 8 or 9 by 16 pixels), one line a
// row, and the same shape at another window size.
async function checkScreenshot(page, start) {
  let problems = 0;
  const report = (message) => { ++problems; console.error('screenshot: ' + message); };
  await page.goto(start);
  await settled(page);
  // A page of its own decodes the pictures: the site's policy admits no image it did not make.
  const decoder = await browser.newPage();
  for (const viewport of [{ width: 1280, height: 800 }, { width: 700, height: 500 }]) {
    await page.setViewport(viewport);
    const grid = await page.$('#screen pre');
    const box = await grid.boundingBox();
    // Where each row that holds anything begins: as many rows down as it is when no row wraps.
    const rowTops = await page.evaluate((pre) => {
      const tops = [];
      const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
      let row = 0;
      let lineStart = true;
      for (let node = walker.nextNode(); node; node = walker.nextNode())
        for (let i = 0; i < node.data.length; ++i) {
          if (lineStart && node.data[i] !== '\n') {
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            tops.push([row, range.getBoundingClientRect().top - pre.getBoundingClientRect().top]);
          }
          lineStart = node.data[i] === '\n';
          if (lineStart) ++row;
        }
      return { tops, rows: row + 1 };
    }, grid);
    const ratio = box.width / box.height;
    if (ratio < 1.58 || ratio > 1.82) report(`grid is ${box.width}x${box.height} at ${viewport.width}x${viewport.height}, not between 640:400 and 720:400`);
    const rowHeight = box.height / 25;
    const astray = rowTops.tops.filter(([row, top]) => Math.abs(top - row * rowHeight) > 2);
    if (rowTops.rows !== 25 || astray.length)
      report(`grid of ${rowTops.rows} rows, rows ${astray.map((r) => r[0] + 1).join(' ')} not one line each`);
    if (box.width > viewport.width || box.x < 0) report(`grid of width ${box.width} does not fit a window ${viewport.width} wide`);
    if (viewport.width === 1280 && box.width < 1000) report(`grid only ${box.width} wide in a window 1280 wide`);
    if (viewport.width === 700 && box.width > 700) report(`grid did not shrink with the window`);

    const png = await page.screenshot({ clip: box, encoding: 'base64' });
    const pixels = await decoder.evaluate(async ({ data, cellWidth, cellHeight }) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const scale = image.width / (cellWidth * 80);  // device pixels per CSS pixel
      const sample = (column, row) => {
        const p = context.getImageData(Math.floor((column - 0.5) * cellWidth * scale), Math.floor((row - 0.5) * cellHeight * scale), 1, 1).data;
        return [p[0], p[1], p[2]];
      };
      // The darkest pixel of the header's "AUTO" (columns 2 to 5): the text itself.
      const strip = context.getImageData(Math.floor(cellWidth * scale), 0, Math.floor(4 * cellWidth * scale), Math.floor(cellHeight * scale)).data;
      let darkest = 255;
      for (let i = 0; i < strip.length; i += 4) darkest = Math.min(darkest, strip[i]);
      return { header: sample(1, 1), end: sample(80, 1), below: sample(1, 2), darkest };
    }, { data: png, cellWidth: box.width / 80, cellHeight: box.height / 25 });
    const near = (rgb, value) => rgb.every((c) => Math.abs(c - value) <= 8);
    if (!near(pixels.header, 0xaa) || !near(pixels.end, 0xaa)) report(`header background ${pixels.header} / ${pixels.end}, not light grey`);
    if (pixels.darkest > 40) report(`header text not black (darkest ${pixels.darkest})`);
    if (!near(pixels.below, 0)) report(`row 2 ${pixels.below}, not black`);
  }
  await decoder.close();

  // Function keys are the viewer's: the browser's own action (reload, find, full screen, menu) never
  // runs. F9 opens the keys help and closes it; F10 leaves for the contents.
  await page.evaluate(() => {
    window.keysLeftToBrowser = [];
    window.addEventListener('keydown', (event) => { if (!event.defaultPrevented) window.keysLeftToBrowser.push(event.key); });
  });
  for (const key of ['F5', 'F6', 'F7', 'F8']) await press(page, key);
  await press(page, 'F9');
  if (!(await page.evaluate(() => document.querySelector('dialog').open))) report('F9 does not open the keys help');
  await press(page, 'F9');
  if (await page.evaluate(() => document.querySelector('dialog').open)) report('F9 does not close the keys help');
  const left = await page.evaluate(() => window.keysLeftToBrowser);
  if (left.length) report(`keys left to the browser: ${left.join(' ')}`);

  // The cursor blinks, by the script and no animation of the page's own, and is still when the reader
  // asks for less motion.
  const blinks = () => new Promise((resolve) => {
    const pre = document.querySelector('#screen pre');
    let changes = 0;
    const observer = new MutationObserver(() => ++changes);
    observer.observe(pre, { attributes: true, attributeFilter: ['class'] });
    setTimeout(() => { observer.disconnect(); resolve({ changes, animations: document.getAnimations().length }); }, 1200);
  });
  const moving = await page.evaluate(blinks);
  if (moving.changes < 2 || moving.changes > 3) report(`the cursor changed ${moving.changes} times in 1.2 s, not twice a second`);
  if (moving.animations) report(`${moving.animations} animations run on the page`);
  const calm = await launch(which, { reducedMotion: true });
  try {
    const quiet = await calm.newPage();
    await quiet.goto(start);
    await settled(quiet);
    const still = await quiet.evaluate(blinks);
    if (still.changes) report(`the cursor still blinks under reduced motion (${still.changes} changes)`);
    if (!(await quiet.evaluate(() => document.querySelector('#screen .cursor') && !document.querySelector('pre.off'))))
      report('the cursor is not shown steady under reduced motion');
  } finally {
    await calm.close();
  }
  return problems;
}
