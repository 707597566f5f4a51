// Drives a published site's search in the system's Chromium and Firefox, opened from disk (file://)
// and from a web server on 127.0.0.1, and compares what it lists with what the C++ test expects
// (the pages `sjt find` gives for the same words, and the words the C++ side splits rows into).
//   node search_check.mjs CHECK.json
// CHECK: { site: "/abs/site", browsers: ["chromium", "firefox"], servings: ["file", "http"],
//          queries: [{ text, pages: ["FOLDER|PAGE", ...] }], words: [{ text, words: [...] }], axe: bool }
// FOLDER is the subject's folder in the site ("" for a lone subject, "subjects/a/X.SJT/"), PAGE the
// page number the result names (the opening is page 1, as sjt find names it).
// Exits 0 when everything matches, 1 with the differences otherwise, 2 when it cannot run at all.
import { readFileSync, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { join, normalize, extname } from 'node:path';
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';

function fail(message, status = 1) {
  console.error(message);
  process.exit(status);
}

function findProgram(names, hint) {
  for (const name of names) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return found;
    } catch { /* not this one */ }
  }
  fail(`search_check: ${names[0]} not found (${hint})`, 2);
}

const check = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const root = check.site;

// A static server of the site's folder, nothing else: the site must need no server code.
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css' };
function serve() {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch(name) {
  const root = process.getuid && process.getuid() === 0;
  if (name === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', headless: true,
      executablePath: findProgram(['firefox-esr', 'firefox'], 'apt-get install firefox-esr') });
  }
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (root) args.push('--no-sandbox');  // Chromium refuses root otherwise
  return puppeteer.launch({ headless: true, args,
    executablePath: process.env.CHROMIUM || findProgram(['chromium', 'chromium-browser'], 'apt-get install chromium') });
}

// The results as the reader sees them: each listed page's link (relative to the site, without its
// ?highlight=), its name, its rows and marks.
function listed(siteUrl) {
  return [...document.querySelectorAll('#site-search-results > li')].map((li) => {
    const href = li.querySelector('a').href.split('?')[0];
    return { href: href.startsWith(siteUrl) ? href.slice(siteUrl.length) : href, name: li.querySelector('a').textContent,
             rows: [...li.querySelectorAll('.row')].map((r) => r.textContent),
             marks: [...li.querySelectorAll('mark')].map((m) => m.textContent) };
  });
}

async function runQuery(page, text) {
  await page.$eval('#site-search', (input) => {
    input.value = '';
    input.dispatchEvent(new Event('input'));
  });
  await page.type('#site-search', text);
  const done = (wanted) => {
    const region = document.querySelector('search.site-search');
    return region.getAttribute('data-state') === 'done' && region.getAttribute('data-query') === wanted;
  };
  await page.waitForFunction(done, { timeout: 10000 }, text);
  for (let rounds = 0; rounds < 1000; ++rounds) {
    if (await page.$eval('#site-search-more', (b) => b.hidden)) break;
    await page.click('#site-search-more');
    await page.waitForFunction(done, { timeout: 10000 }, text);
  }
}

function pageOf(href) {
  const slash = href.lastIndexOf('/') + 1;
  const file = href.slice(slash);
  const number = file === 'index.html' ? 1 : Number(/^page(-?\d+)\.html$/.exec(file)?.[1]);
  return decodeURIComponent(href.slice(0, slash)) + '|' + number;
}

let failures = 0;
const report = (where, message) => { ++failures; console.error(`${where}: ${message}`); };

const server = check.servings.includes('http') ? await serve() : null;
try {
  for (const browserName of check.browsers) {
    const browser = await launch(browserName);
    try {
      for (const serving of check.servings) {
        const siteUrl = serving === 'file' ? 'file://' + root + '/' : `http://127.0.0.1:${server.address().port}/`;
        const where = `${browserName}, ${serving}`;
        const page = await browser.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        page.on('console', (message) => {
          // The browser's own request for an icon the site does not have is no fault of the site's.
          if (message.type() === 'error' && !/favicon\.ico$/.test(message.location()?.url || '')) errors.push(message.text());
        });
        await page.evaluateOnNewDocument(() => {
          window.violations = [];
          document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
        });
        await page.goto(siteUrl + 'index.html');
        await page.waitForFunction(() => document.querySelector('search.site-search')?.getAttribute('data-state') === 'done');

        const screen = () => document.querySelector('#screen pre')?.textContent ?? '';
        const screenBefore = await page.evaluate(screen);
        for (const w of check.words || []) {
          const got = await page.evaluate((text) => window.QuorinSearch.words(text), w.text);
          if (JSON.stringify(got) !== JSON.stringify(w.words))
            report(where, `the words of ${JSON.stringify(w.text)}:\n  sjt:    ${JSON.stringify(w.words)}\n  script: ${JSON.stringify(got)}`);
        }
        for (const q of check.queries) {
          await runQuery(page, q.text);
          const results = await page.evaluate(listed, siteUrl);
          const got = [...new Set(results.map((r) => pageOf(r.href)))].sort();
          const want = [...new Set(q.pages)].sort();
          if (JSON.stringify(got) !== JSON.stringify(want)) {
            const missing = want.filter((p) => !got.includes(p));
            const extra = got.filter((p) => !want.includes(p));
            report(where, `query ${JSON.stringify(q.text)}: ${got.length} pages, sjt find ${want.length}` +
              (missing.length ? `\n  missing: ${missing.slice(0, 10).join(' ')}` : '') +
              (extra.length ? `\n  extra:   ${extra.slice(0, 10).join(' ')}` : ''));
          }
          if (results.length !== got.length) report(where, `query ${JSON.stringify(q.text)}: a page is listed twice`);
          for (const r of results)
            if (!r.marks.length) report(where, `query ${JSON.stringify(q.text)}: ${r.href} is listed with nothing marked`);
          if (q.marks) {
            const marks = [...new Set(results.flatMap((r) => r.marks))].sort();
            if (JSON.stringify(marks) !== JSON.stringify([...q.marks].sort()))
              report(where, `query ${JSON.stringify(q.text)}: marked ${JSON.stringify(marks)}, not ${JSON.stringify(q.marks)}`);
          }
          // Every result's link leads to a page of the site, named by that page's heading (its h1), and
          // its rows are words: no box, line or block glyph.
          for (const r of results.slice(0, 3)) {
            const file = join(root, decodeURIComponent(r.href));
            if (!existsSync(file)) { report(where, `query ${JSON.stringify(q.text)}: ${r.href} leads nowhere`); continue; }
            const h1 = /<h1>([^<]*)<\/h1>/.exec(readFileSync(file, 'utf8'))?.[1].replace(/&amp;/g, '&').replace(/&lt;/g, '<')
              .replace(/&gt;/g, '>').replace(/&quot;/g, '"');
            if (r.name !== h1) report(where, `query ${JSON.stringify(q.text)}: ${r.href} is named "${r.name}", its page "${h1}"`);
          }
          for (const r of results)
            if (r.rows.some((row) => /[\u2500-\u259f]/.test(row))) report(where, `query ${JSON.stringify(q.text)}: ${r.href} lists a row with box glyphs`);
        }
        // What the reader types into the search is not an answer to the page's screen.
        if ((await page.evaluate(screen)) !== screenBefore) report(where, 'typing a search changed the page\'s screen');
        const violations = await page.evaluate(() => window.violations);
        if (violations.length) report(where, 'content security policy violations:\n  ' + violations.join('\n  '));
        if (errors.length) report(where, 'page errors:\n  ' + errors.join('\n  '));
        await page.close();
      }
      if (check.axe && browserName === 'chromium') {
        const page = await browser.newPage();
        await page.setBypassCSP(true);  // only so that axe itself may be put into the page
        await page.goto('file://' + root + '/index.html');
        await page.waitForFunction(() => document.querySelector('search.site-search')?.getAttribute('data-state') === 'done');
        if (check.queries.length) await runQuery(page, check.queries[0].text);
        const require = createRequire(import.meta.url);
        await page.addScriptTag({ content: readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8') });
        const found = await page.evaluate(async () => (await window.axe.run(document)).violations
          .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')})`));
        if (found.length) report('axe', found.join('\n  '));
        await page.close();
      }
    } finally {
      await browser.close();
    }
  }
} catch (error) {
  report('search_check', error.stack || String(error));
} finally {
  if (server) server.close();
}
process.exit(failures ? 1 : 0);
