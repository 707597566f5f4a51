// What the browser checks share: the system's Chromium or Firefox started headless through
// puppeteer-core, a static server for a site folder on 127.0.0.1, and a wait for a page's script.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { gzipSync } from 'node:zlib';
import { extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

export function fail(message, status = 1) {
  console.error(message);
  process.exit(status);
}

function found(names, fallback) {
  for (const name of names) {
    try {
      const path = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (path) return path;
    } catch { /* not this one */ }
  }
  return existsSync(fallback) ? fallback : null;
}

// 'chromium' or 'firefox'; exits 2 when the browser is not installed. With `reducedMotion` the browser
// tells its pages that the reader asks for less motion; with `colorScheme` ('light' or 'dark') which
// colours the reader prefers (light otherwise, as a headless browser has it).
export async function launch(which, { reducedMotion = false, colorScheme = 'light' } = {}) {
  const dark = colorScheme === 'dark';
  if (which === 'firefox') {
    const path = process.env.FIREFOX || found(['firefox-esr', 'firefox'], '/usr/bin/firefox-esr');
    if (!path) fail('no firefox found (install it with: apt-get install firefox-esr)', 2);
    const extraPrefsFirefox = { 'layout.css.prefers-color-scheme.content-override': dark ? 0 : 1 };
    if (reducedMotion) extraPrefsFirefox['ui.prefersReducedMotion'] = 1;
    return puppeteer.launch({ browser: 'firefox', executablePath: path, headless: true, extraPrefsFirefox });
  }
  if (which !== 'chromium') fail(`unknown browser ${which}: chromium or firefox`, 2);
  const path = process.env.CHROMIUM || found(['chromium', 'chromium-browser'], '/usr/bin/chromium');
  if (!path) fail('no chromium found (install it with: apt-get install chromium)', 2);
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  if (reducedMotion) args.push('--force-prefers-reduced-motion');
  args.push(`--blink-settings=preferredColorScheme=${dark ? 0 : 1}`);
  return puppeteer.launch({ executablePath: path, args, headless: true });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
                '.svg': 'image/svg+xml' };

// Serves `folder` on 127.0.0.1 (gzipped, as a web host would), and nothing but its files: every
// request is recorded, so a check can tell that nothing was asked for that the site does not have.
export async function serve(folder) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path.endsWith('/') ? path + 'index.html' : path);
    requests.push(path);
    if (!file.startsWith(folder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404);
      return response.end();
    }
    const body = gzipSync(readFileSync(file));
    response.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream',
                              'content-encoding': 'gzip', 'cache-control': 'max-age=3600' });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() };
}

// Waits until the page's script has said it answers keys; a page without a screen (the contents)
// once it has loaded. A page that a key sends elsewhere says 'leaving' until the next one loads.
export async function settled(page) {
  for (let tries = 0; tries < 1000; ++tries) {
    try {
      const state = await page.evaluate(() => document.readyState === 'complete' &&
        (document.documentElement.getAttribute('data-state') || (document.getElementById('screen') ? '' : 'ready')));
      if (state === 'ready') return;
    } catch { /* the document is being replaced */ }
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error('the page never became ready: ' + page.url());
}

// Keys and clicks as the page receives them. A browser may finish an input action before the page
// has taken its events; these wait until it has (it counted the event, or it has gone for the next
// page), then until the page is settled. `watch` must be called on the page before its first load.
export async function watch(page) {
  await page.evaluateOnNewDocument(() => {
    window.__document = Math.random();
    window.__events = 0;
    for (const type of ['keydown', 'click']) document.addEventListener(type, () => { ++window.__events; }, true);
  });
}

const seen = (page) => page.evaluate(() => [window.__document, window.__events]).catch(() => null);

async function taken(page, before) {
  for (let tries = 0; tries < 1000; ++tries) {
    const now = await seen(page);
    if (now && (!before || now[0] !== before[0] || now[1] > before[1])) return;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw new Error('the page never took the event: ' + page.url());
}

export async function press(page, key) {
  const before = await seen(page);
  await page.keyboard.press(key);
  await taken(page, before);
  await settled(page);
}

export async function click(page, target) {
  const before = await seen(page);
  await (typeof target === 'string' ? page.click(target) : target.click());
  await taken(page, before);
  await settled(page);
}
