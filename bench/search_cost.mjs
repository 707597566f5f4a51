// What a published site's search costs in Chromium: for each query, typed a character at a time into
// a fresh page (nothing cached), the time from each keystroke until its results are listed, and the
// bytes and files the search loaded for the whole query (the page itself and its scripts not
// counted). The site is served from a web server on 127.0.0.1 that counts what it sends.
//   node bench/search_cost.mjs SITE QUERY...
// Limits: each keystroke's results within 100 ms, at most 1 MB loaded for a query; exits 1 when a
// query goes over either.
import { readFileSync, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { join, normalize, extname, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'tests', 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

const [site, ...queries] = process.argv.slice(2);
if (!site || !queries.length) {
  console.error('usage: node bench/search_cost.mjs SITE QUERY...');
  process.exit(2);
}
const kKeystrokeLimit = 100;   // ms
const kBytesLimit = 1 << 20;

let sent = { bytes: 0, files: 0 };
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css' };
const server = createServer((request, response) => {
  let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(site, path));
  if (!file.startsWith(normalize(site)) || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  const body = readFileSync(file);
  sent.bytes += body.length;
  sent.files += 1;
  response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
  response.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ headless: true, args, executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });

let over = false;
let worstMs = 0, worstBytes = 0;
console.log(`search of ${site} (catalogue page ${statSync(join(site, 'index.html')).size} bytes, not counted below)`);
console.log('query                      keys  first ms  max ms  median ms  files   bytes loaded  results  verdict');
try {
  for (const query of queries) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.querySelector('search.site-search')?.getAttribute('data-state') === 'done');
    sent = { bytes: 0, files: 0 };
    const measured = await page.evaluate(async (text) => {
      const input = document.getElementById('site-search');
      const region = document.querySelector('search.site-search');
      const done = () => region.getAttribute('data-state') === 'done' && region.getAttribute('data-query') === input.value;
      const times = [];
      for (let i = 1; i <= text.length; ++i) {
        const start = performance.now();
        input.value = text.slice(0, i);
        input.dispatchEvent(new Event('input'));
        await new Promise((resolve) => {
          if (done()) return resolve();
          const watch = new MutationObserver(() => { if (done()) { watch.disconnect(); resolve(); } });
          watch.observe(region, { attributes: true });
        });
        times.push(performance.now() - start);
      }
      return { times, results: document.querySelectorAll('#site-search-results > li').length, status: document.getElementById('site-search-status').textContent };
    }, query);
    const times = measured.times;
    const sorted = [...times].sort((a, b) => a - b);
    const max = sorted[sorted.length - 1];
    const ok = max <= kKeystrokeLimit && sent.bytes <= kBytesLimit;
    over = over || !ok;
    worstMs = Math.max(worstMs, max);
    worstBytes = Math.max(worstBytes, sent.bytes);
    console.log(`${JSON.stringify(query).padEnd(26)} ${String(times.length).padStart(4)}  ${times[0].toFixed(1).padStart(8)}  ${max.toFixed(1).padStart(6)}  ` +
                `${sorted[Math.floor(sorted.length / 2)].toFixed(1).padStart(9)}  ${String(sent.files).padStart(5)}  ${String(sent.bytes).padStart(13)}  ` +
                `${String(measured.results).padStart(7)}  ${ok ? 'ok' : 'OVER'}  (${measured.status})`);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`limits: each keystroke ${kKeystrokeLimit} ms, ${kBytesLimit} bytes a query`);
console.log(`worst: ${worstMs.toFixed(1)} ms a keystroke, ${worstBytes} bytes a query`);
process.exit(over ? 1 : 0);
