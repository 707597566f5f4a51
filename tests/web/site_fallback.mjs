// A site's pages where the viewer cannot run in them, in Chromium or Firefox, headless: a browser
// without WebAssembly, the viewer's script blocked, and no script at all. Each page still shows its
// screen and its words, every link of its menu still leads to its page, no key is taken from the
// browser, and, where script runs, the page's live region says once that the keys are off.
//   node site_fallback.mjs chromium|firefox SITE PAGE.html
// Exits 0 when all is well, 1 with every problem, 2 when it cannot run.
import { launch, serve } from './browsers.mjs';

const [which, folder, file] = process.argv.slice(2);
const problems = [];
const report = (where, message) => problems.push(`${where}: ${message}`);

// The page as it stands once loaded: what the live region says, the keys shown, the menu's links.
async function look(page) {
  await page.waitForFunction(() => document.readyState === 'complete');
  await new Promise((resolve) => setTimeout(resolve, 300));  // a script that would start, has
  return page.evaluate(() => ({
    said: Array.from(document.querySelectorAll('.said')).map((e) => e.textContent),
    keys: document.querySelectorAll('.keys button').length,
    screen: !!document.querySelector('#screen pre') && document.querySelector('#screen pre').textContent.includes('Page:'),
    words: !!document.querySelector('#screen .words p'),
    links: Array.from(document.querySelectorAll('main a[data-key]')).map((a) => a.getAttribute('href')),
  }));
}

async function check(where, page, url, { script }) {
  await page.goto(url);
  const seen = await look(page);
  if (!seen.screen || !seen.words) report(where, 'the page does not show its screen and its words');
  if (seen.keys) report(where, `${seen.keys} on-screen keys that can do nothing`);
  if (script && (seen.said.length !== 1 || !/keys are off/.test(seen.said[0])))
    report(where, `the live region says ${JSON.stringify(seen.said)}, not once that the keys are off`);
  if (!script && seen.said.length) report(where, 'a live region without script');
  // A key is the browser's again: Enter, which the viewer would have taken.
  const taken = await page.evaluate(() =>
    !document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })));
  if (taken) report(where, 'Enter is taken from the browser');
  if (!seen.links.length) return report(where, 'no links in the menu');
  for (const href of seen.links) {
    await page.goto(url);
    await look(page);
    await Promise.all([page.waitForNavigation(), page.click(`main a[data-key][href="${href}"]`)]);
    if (!page.url().split('#')[0].endsWith('/' + href)) report(where, `the link to ${href} went to ${page.url()}`);
  }
}

const browser = await launch(which);
const server = await serve(folder);
try {
  // A browser without WebAssembly, as an old one or one that turns it off.
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await check('without WebAssembly', page, `file://${folder}/${file}`, { script: true });
  if (errors.length) report('without WebAssembly', 'script errors: ' + errors.join('; '));
  await page.close();
  const blocked = await browser.newPage();
  await blocked.setRequestInterception(true);
  blocked.on('request', (request) => (request.url().endsWith('/viewer.js') ? request.abort() : request.continue()));
  await check('with viewer.js blocked', blocked, server.url + file, { script: true });
  await blocked.close();
  // Without script: Firefox's driver cannot turn it off, so it is Chromium's alone.
  if (which === 'chromium') {
    const plain = await browser.newPage();
    await plain.setJavaScriptEnabled(false);
    await check('without script', plain, `file://${folder}/${file}`, { script: false });
  }
} finally {
  server.close();
  await browser.close();
}
if (problems.length) console.error(problems.join('\n'));
process.exit(problems.length ? 1 : 0);
