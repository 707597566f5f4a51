// The first load of an archive's catalogue in headless Chromium over HTTP (gzipped, as a web host
// sends it, the browser's cache off): the bytes of every file the page loads (as the browser has
// them, and as they came over the wire), and the time to DOMContentLoaded, for the site's index.html
// and for its largest folder's page. Then the search from the address (?q=WORD), as a shared link
// opens it: how long after DOMContentLoaded its first results are listed. Targets: at most 100 KB
// and 200 ms to DOMContentLoaded (median of LOADS loads) for each page.
// Exits 1 when a figure misses its target, 2 when it cannot measure.
//   node bench/catalogue_load.mjs SITE [WORD] [LOADS]
import { readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { launch, serve } from '../tests/web/browsers.mjs';

const [site, word, loadsArg] = process.argv.slice(2);
if (!site) {
  console.error('usage: node bench/catalogue_load.mjs SITE [WORD] [LOADS]');
  process.exit(2);
}
const loads = Number(loadsArg || 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The largest of the catalogue's pages below the top: an index*.html in no subject's folder.
function largestFolderPage(folder) {
  let best = null;
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory() && !/\.sjt$/i.test(entry.name)) {
      const found = largestFolderPage(path);
      if (found && (!best || found.size > best.size)) best = found;
    } else if (entry.isFile() && /^index(-\d+)?\.html$/.test(entry.name)) {
      const size = statSync(path).size;
      if (!best || size > best.size) best = { path, size };
    }
  }
  return best;
}

const browser = await launch('chromium');
const server = await serve(site);
let missed = false;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.setCacheEnabled(false);
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  let wire = 0;
  client.on('Network.loadingFinished', (event) => { wire += event.encodedDataLength; });
  let bytes = 0;
  page.on('requestfinished', async (request) => {
    const response = request.response();
    const body = response ? await response.buffer().catch(() => Buffer.alloc(0)) : Buffer.alloc(0);
    bytes += body.length;
  });

  const folderPage = largestFolderPage(join(site, 'subjects'));
  const files = ['index.html'];
  if (folderPage) files.push(relative(site, folderPage.path).split('/').map(encodeURIComponent).join('/'));
  for (const file of files) {
    const times = [];
    let loaded = 0, overWire = 0;
    for (let i = 0; i < loads; ++i) {
      bytes = 0;
      wire = 0;
      await page.goto(server.url + file, { waitUntil: 'load' });
      await new Promise((resolve) => setTimeout(resolve, 50));  // the last responses' bodies counted
      times.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd));
      loaded = bytes;
      overWire = wire;
    }
    const ready = median(times);
    const ok = loaded <= 100 * 1024 && ready <= 200;
    console.log(`catalogue ${file}: ${loaded} bytes loaded (${overWire} over the wire), DOMContentLoaded ` +
                `${ready.toFixed(1)} ms (median of ${loads}; worst ${Math.max(...times).toFixed(1)}), ` +
                `targets 102400 bytes and 200 ms: ${ok ? 'ok' : 'MISSED'}`);
    missed = missed || !ok;
  }

  if (word) {
    // The first results of a search the address asks for, after DOMContentLoaded, on the page's clock.
    await page.evaluateOnNewDocument(() => {
      document.addEventListener('DOMContentLoaded', () => { window.__ready = performance.now(); });
      new MutationObserver((changes, observer) => {
        if (!document.querySelector('#site-search-results li')) return;
        window.__listed = performance.now();
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    const after = [];
    for (let i = 0; i < loads; ++i) {
      await page.goto(server.url + 'index.html?q=' + encodeURIComponent(word), { waitUntil: 'load' });
      await page.waitForFunction(() => window.__listed !== undefined, { timeout: 10000 });
      after.push(await page.evaluate(() => window.__listed - window.__ready));
    }
    console.log(`search "${word}" from the address: first results ${median(after).toFixed(1)} ms after DOMContentLoaded ` +
                `(median of ${loads}; worst ${Math.max(...after).toFixed(1)})`);
  }
} finally {
  server.close();
  await browser.close();
}
process.exit(missed ? 1 : 0);
