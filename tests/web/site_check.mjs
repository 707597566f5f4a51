// Drives an exported site in the system's Chromium, headless, and compares the screen after every key
// with the viewer's own screen after the same keys (written by the C++ test that calls this script).
//   node site_check.mjs WALK.json
// WALK: { start: "file:///.../index.html", steps: [{ keys or click, text, attrs, cursor }], screenshot: bool }
// Exits 0 when every step matches, 1 with the differences otherwise, 2 when it cannot run at all.
import { readFileSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

function fail(message, status = 1) {
  console.error(message);
  process.exit(status);
}

function findChromium() {
  if (process.env.CHROMIUM && existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch { /* not this one */ }
  }
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  fail('site_check: no chromium found (install it with: apt-get install chromium)', 2);
}

const walk = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
const browser = await chromium.launch({ executablePath: findChromium(), args });

// The screen as the document shows it: the text, each cell's attribute from its classes, the cursor.
function snapshot() {
  const pre = document.querySelector('pre.screen');
  const rows = [[]];
  let cursor = null;
  const attributeOf = (element) => {
    for (let e = element; e && e !== pre; e = e.parentElement) {
      let foreground = null, background = 0, blink = false;
      for (const c of e.classList) {
        const m = /^([fb])(\d+)$/.exec(c);
        if (m && m[1] === 'f') foreground = Number(m[2]);
        if (m && m[1] === 'b') background = Number(m[2]);
        if (c === 'k') blink = true;
      }
      if (foreground !== null) return (blink ? 128 : 0) + background * 16 + foreground;
    }
    return 7;
  };
  const walk = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      for (const ch of node.data) {
        if (ch === '\n') { rows.push([]); continue; }
        const parent = node.parentElement;
        if (parent.classList.contains('cursor')) cursor = [rows.length, rows[rows.length - 1].length + 1];
        rows[rows.length - 1].push(attributeOf(parent).toString(16).padStart(2, '0'));
      }
    } else {
      for (const child of node.childNodes) walk(child);
    }
  };
  walk(pre);
  return { text: pre.textContent, attrs: rows.map((r) => r.join('')), cursor };
}

async function settled(page) {
  for (let tries = 0; tries < 200; ++tries) {
    try {
      const state = await page.evaluate(() => document.readyState === 'complete' &&
        document.documentElement.getAttribute('data-state'));
      if (state === 'ready') return;
    } catch { /* the document is being replaced */ }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error('the page never became ready');
}

function differences(expected, actual) {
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
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  // Nothing may leave the machine: the site is files only.
  await page.route(/^(?!file:)/, (route) => { pageErrors.push('network request: ' + route.request().url()); route.abort(); });
  await page.goto(walk.start);
  await settled(page);
  const keysSoFar = [];
  for (const step of walk.steps) {
    if (step.click) {
      keysSoFar.push(`(click ${step.click})`);
      await page.click(step.click);
      await settled(page);
    }
    for (const key of step.keys) {
      keysSoFar.push(key);
      await page.keyboard.press(key);
      await settled(page);
    }
    const actual = await page.evaluate(snapshot);
    const found = differences(step, actual);
    if (found.length) {
      ++failures;
      console.error(`after keys [${keysSoFar.slice(-12).join(' ')}] (${keysSoFar.length} keys) on ${page.url().split('/').pop()}:\n${found.join('\n')}`);
      if (failures >= 3) break;
    }
  }
  if (walk.screenshot) failures += await checkScreenshot(page);
  if (pageErrors.length) {
    ++failures;
    console.error('page errors:\n  ' + pageErrors.join('\n  '));
  }
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);

// A picture of the opening: the header row in reverse video (light grey behind black), the row under
// it black; the grid shaped like the PC's screen (80x25 cells of 8 or 9 by 16 pixels), one line a
// row, and the same shape at another window size.
async function checkScreenshot(page) {
  let problems = 0;
  const report = (message) => { ++problems; console.error('screenshot: ' + message); };
  await page.goto(walk.start);
  await settled(page);
  for (const viewport of [{ width: 1280, height: 800 }, { width: 700, height: 500 }]) {
    await page.setViewportSize(viewport);
    const box = await page.locator('pre.screen').boundingBox();
    const lineHeight = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector('pre.screen')).lineHeight));
    const ratio = box.width / box.height;
    if (ratio < 1.58 || ratio > 1.82) report(`grid is ${box.width}x${box.height} at ${viewport.width}x${viewport.height}, not between 640:400 and 720:400`);
    if (Math.abs(box.height - 25 * lineHeight) > 1) report(`grid is ${box.height / lineHeight} lines high, not 25`);
    if (box.width > viewport.width || box.x < 0) report(`grid of width ${box.width} does not fit a window ${viewport.width} wide`);
    if (viewport.width === 1280 && box.width < 1000) report(`grid only ${box.width} wide in a window 1280 wide`);
    if (viewport.width === 700 && box.width > 700) report(`grid did not shrink with the window`);

    const png = await page.screenshot({ clip: box });
    const pixels = await page.evaluate(async ({ data, cellWidth, cellHeight }) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const sample = (column, row) => {
        const p = context.getImageData(Math.floor((column - 0.5) * cellWidth), Math.floor((row - 0.5) * cellHeight), 1, 1).data;
        return [p[0], p[1], p[2]];
      };
      // The darkest pixel of the header's "AUTO" (columns 2 to 5): the text itself.
      const strip = context.getImageData(Math.floor(cellWidth), 0, Math.floor(4 * cellWidth), Math.floor(cellHeight)).data;
      let darkest = 255;
      for (let i = 0; i < strip.length; i += 4) darkest = Math.min(darkest, strip[i]);
      return { width: image.width, height: image.height, header: sample(1, 1), end: sample(80, 1), below: sample(1, 2), darkest };
    }, { data: png.toString('base64'), cellWidth: box.width / 80, cellHeight: box.height / 25 });
    const near = (rgb, value) => rgb.every((c) => Math.abs(c - value) <= 8);
    if (!near(pixels.header, 0xaa) || !near(pixels.end, 0xaa)) report(`header background ${pixels.header} / ${pixels.end}, not light grey`);
    if (pixels.darkest > 40) report(`header text not black (darkest ${pixels.darkest})`);
    if (!near(pixels.below, 0)) report(`row 2 ${pixels.below}, not black`);
  }
  // Function keys are the viewer's: the browser's own action (reload, full screen, menu) never runs.
  await page.evaluate(() => {
    window.keysLeftToBrowser = [];
    window.addEventListener('keydown', (event) => { if (!event.defaultPrevented) window.keysLeftToBrowser.push(event.key); });
  });
  for (const key of ['F5', 'F6', 'F7', 'F8', 'F9', 'F10']) await page.keyboard.press(key);
  const left = await page.evaluate(() => window.keysLeftToBrowser);
  if (left.length) report(`keys left to the browser: ${left.join(' ')}`);

  // Blinking (the cursor's here) is an animation that stops when the reader asks for less motion.
  const animation = () => getComputedStyle(document.querySelector('pre.screen .cursor')).animationName;
  if ((await page.evaluate(animation)) === 'none') report('the cursor does not blink');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  if ((await page.evaluate(animation)) !== 'none') report('the cursor still blinks under reduced motion');
  return problems;
}
