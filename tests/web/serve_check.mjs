// Drives a page of `sjt serve` in the system's Chromium while the source changes on disk: a save
// reloads the page on the page it showed within 2 seconds, a source with errors shows them on the
// page over the last good site, and mending it takes them away; with ten pages open in one browser,
// a save reaches each of them.
//   node serve_check.mjs URL SOURCE
// SOURCE is the starter `sjt new` writes, served at URL. Exits 0 when all of it holds, 1 with what
// did not, 2 when it cannot run at all.
import { readFileSync, writeFileSync, renameSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const [url, source] = process.argv.slice(2);
if (!source) {
  console.error('usage: node serve_check.mjs URL SOURCE');
  process.exit(2);
}
const RELOAD_WITHIN_MS = 2000;

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch { /* not this one */ }
  }
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  console.error('serve_check: no chromium found (install it with: apt-get install chromium)');
  process.exit(2);
}

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
const browser = await chromium.launch({ executablePath: findChromium(), args });

const problems = [];
const original = readFileSync(source, 'utf8');
function save(text) {
  // As an editor that keeps a backup saves: a new file renamed over the old one.
  writeFileSync(source + '.new', text);
  renameSync(source + '.new', source);
}
function changed(from, to) {
  if (!original.includes(from)) throw new Error(`the source holds no "${from}"`);
  return original.replace(from, to);
}

// Waits until `test` (run in the page) is true; the time it took, or null after `limit` ms.
async function within(page, limit, test, argument) {
  const start = Date.now();
  while (Date.now() - start < limit) {
    try {
      if (await page.evaluate(test, argument)) return Date.now() - start;
    } catch { /* the document is being replaced */ }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return null;
}

const screenHas = (text) => { const pre = document.querySelector('#screen pre'); return !!pre && pre.textContent.includes(text); };

try {
  const page = await browser.newPage();
  const consoleErrors = [];
  page.on('pageerror', (error) => consoleErrors.push(error.message));
  // A failed load is told by its response, with its address; a browser's own ask for /favicon.ico
  // (no site has one) is no fault of the site.
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) consoleErrors.push(message.text());
  });
  page.on('response', (response) => {
    const path = new URL(response.url()).pathname;
    if (response.status() >= 400 && path !== '/favicon.ico') consoleErrors.push(`${response.status()} for ${path}`);
  });
  await page.goto(url);
  if (await within(page, 5000, () => document.documentElement.getAttribute('data-state') === 'ready') === null)
    throw new Error('the first page never became ready');
  await page.keyboard.press('1');
  await page.keyboard.press('Enter');
  if (await within(page, 5000, screenHas, 'A PAGE OF TEXT') === null) throw new Error('1 and Enter did not lead to page 2');
  const pageFile = new URL(page.url()).pathname;
  await page.evaluate(() => { window.beforeTheSave = true; });

  save(changed('Write your text here, twenty rows at most.', 'Changed on disk.'));
  const reloaded = await within(page, RELOAD_WITHIN_MS, screenHas, 'Changed on disk.');
  if (reloaded === null) problems.push(`a save did not show on the page within ${RELOAD_WITHIN_MS} ms`);
  if (new URL(page.url()).pathname !== pageFile) problems.push(`after the save the page is ${page.url()}, not ${pageFile}`);
  if (await page.evaluate(() => window.beforeTheSave)) problems.push('the page was not loaded again');

  const broken = changed('Write your text here, twenty rows at most.', 'Changed on disk.').replace('default 3\n', 'default 9\n');
  save(broken);
  const shown = await within(page, RELOAD_WITHIN_MS, () => {
    const panel = document.getElementById('sjt-serve-errors');
    return !!panel && /:33:9: error: the default page 9 is not defined/.test(panel.textContent);
  });
  if (shown === null) problems.push(`an error did not show on the page within ${RELOAD_WITHIN_MS} ms`);
  if (!await page.evaluate(screenHas, 'Changed on disk.')) problems.push('the last good page did not stay under the error');

  save(original);
  const mended = await within(page, RELOAD_WITHIN_MS,
    (text) => !document.getElementById('sjt-serve-errors') && !!document.querySelector('#screen pre') &&
      document.querySelector('#screen pre').textContent.includes(text), 'Write your text here');
  if (mended === null) problems.push('mending the source did not bring the page back without the error');

  // More pages open in one browser than it allows connections to one server: they share one held
  // question, so a save still reaches every one, each page's files loaded in time.
  const context = await browser.newContext();
  const many = [];
  for (let i = 0; i < 10; i++) {
    const other = await context.newPage();
    await other.goto(new URL(pageFile, url).href);
    if (await within(other, 5000, () => document.documentElement.getAttribute('data-state') === 'ready') === null)
      throw new Error(`page ${i + 1} of 10 in one browser never became ready`);
    many.push(other);
  }
  save(changed('Write your text here, twenty rows at most.', 'Saved for all of them.'));
  let everyOne = 0;
  for (const other of many) {
    const took = await within(other, RELOAD_WITHIN_MS, (text) => {
      const pre = document.querySelector('#screen pre');
      return document.documentElement.getAttribute('data-state') === 'ready' && !!pre && pre.textContent.includes(text);
    }, 'Saved for all of them.');
    if (took !== null) everyOne++;
  }
  if (everyOne !== many.length) problems.push(`a save reached ${everyOne} of ${many.length} pages open in one browser within ${RELOAD_WITHIN_MS} ms`);
  if (consoleErrors.length) problems.push('errors in the page:\n  ' + consoleErrors.join('\n  '));
  console.log(`reloaded in ${reloaded} ms, error shown in ${shown} ms, mended in ${mended} ms`);
} catch (error) {
  problems.push(error.message);
} finally {
  await browser.close();
  writeFileSync(source, original);
}
if (problems.length) console.error(problems.join('\n'));
process.exit(problems.length ? 1 : 0);
