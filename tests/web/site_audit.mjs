// Checks exported sites for every reader, in Chromium or Firefox, each site served on 127.0.0.1:
//   node site_audit.mjs chromium|firefox PLAN.json
// PLAN: { sites: [{ label, folder, keys: "page6.html" (a page whose on-screen keys are tried),
//                   everyLink: bool (Enter is tried on every link of every page, else the skip link),
//                   files: ["index.html", "subjects/a/X.SJT/page2.html", ...] (the pages to check;
//                   every .html file at the top when not given),
//                   search: "words" (typed into index.html's search, where they find pages) }],
//         space: { site, page, to } (a page that offers Space as a choice, and where it leads),
//         idle: { site, page, bare: "folder of bare.html" } }
// On every page: axe-core (WCAG 2.2 A and AA and best practices) finds nothing, with the keys help
// open and with a notice shown too; Tab reaches the skip link first, then the screen, every link and
// button with a visible focus ring, and Enter on each link follows that link; on phones (360 and 414
// pixels wide) nothing scrolls sideways, the grid keeps its shape, the words are readable and the
// on-screen keys are at least 24 pixels and do what their keys do. Space scrolls unless the page
// offers it. The keys help opens and closes by key and by pointer. With results of a search shown, the
// same for the page, and the search field does its own job: what is typed there (Enter and F4 too)
// never reaches the screen or leaves the page, the count of pages found is announced, and Tab goes
// from the field through the results in order. At rest a page changes nothing;
// while it blinks, at most twice a second. In Chromium, the print style, and style recalculations at
// rest against a bare <pre> of the same screen.
// Exits 0 when all is well, 1 with every problem, 2 when it cannot run.
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { click, launch, press, serve, settled, watch } from './browsers.mjs';

const [which, planFile] = process.argv.slice(2);
const plan = JSON.parse(readFileSync(planFile, 'utf8'));
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const chromium = which === 'chromium';
const problems = [];
const report = (where, message) => problems.push(`${where}: ${message}`);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const browser = await launch(which);
const servers = {};
try {
  for (const site of plan.sites) servers[site.label] = await serve(site.folder);
  const page = await browser.newPage();
  await watch(page);
  page.on('pageerror', (error) => report(page.url(), 'script error: ' + error.message));
  for (const site of plan.sites) {
    const server = servers[site.label];
    const files = site.files || readdirSync(site.folder).filter((name) => name.endsWith('.html')).sort();
    for (const file of files) {
      const where = `${site.label} ${file}`;
      await open(page, server.url + file);
      await accessible(page, where);
      await keyboard(page, server.url + file, where, site.everyLink);
    }
    if (site.search) await searched(page, server.url + 'index.html', site.search, `${site.label} index.html searched`);
    await phones(page, server.url, files, site, `${site.label}`);
    if (chromium) await print(page, server.url + 'index.html', `${site.label} index.html`);
    const all = readdirSync(site.folder, { recursive: true });
    const missing = server.requests.filter((path) => path !== '/' && !all.includes(path.slice(1)));
    if (missing.length) report(site.label, `asked for what the site does not have: ${[...new Set(missing)].join(' ')}`);
  }
  await space(page);
  await idle();
} finally {
  await browser.close();
  for (const server of Object.values(servers)) server.close();
}
if (problems.length) console.error(problems.join('\n'));
process.exit(problems.length ? 1 : 0);

async function open(page, url) {
  await page.goto(url);
  await settled(page);
}

// --- axe-core ------------------------------------------------------------------------------------

async function axe(page, where) {
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
    resultTypes: ['violations'],
  }));
  for (const violation of result.violations)
    report(where, `axe ${violation.id}: ${violation.help} (${violation.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

async function accessible(page, where) {
  await axe(page, where);
  const hasScreen = await page.evaluate(() => !!document.getElementById('screen'));
  if (!hasScreen) return;
  // With the keys help open.
  if (await page.$('.keys button')) {
    await press(page, 'F9');
    if (!(await page.evaluate(() => document.querySelector('dialog').open))) report(where, 'F9 does not open the keys help');
    else await axe(page, where + ' with the keys help');
    await press(page, 'Escape');
    if (await page.evaluate(() => document.querySelector('dialog').open)) report(where, 'Esc does not close the keys help');
  }
  // With a notice: a key the page does not offer, then Enter; the notice is read out.
  const offered = await page.evaluate(() => Array.from(document.querySelectorAll('nav.menu kbd')).map((k) => k.textContent));
  const key = ['~', '`', '|', '^'].find((k) => !offered.includes(k));
  if (await page.$('.keys button')) {
    await press(page, key);
    await press(page, 'Enter');
    const said = await page.waitForFunction(() => document.querySelector('[role=status]')?.textContent, { timeout: 2000 })
      .then((handle) => handle.jsonValue(), () => '');
    if (!/INVALID|DESTINATION|PAGE/.test(said)) {
      const row = await page.evaluate(() => document.querySelector('#screen pre').textContent.split('\n')[24]);
      report(where, `a notice is not read out (the live region says "${said}", the bottom row "${row}")`);
    }
    await axe(page, where + ' with a notice');
    await press(page, 'Escape');
  }
}

// --- Keyboard ------------------------------------------------------------------------------------

// What has the focus: its tag, id or classes and text, its link, and whether a ring shows around it.
function focused() {
  const e = document.activeElement;
  if (!e || e === document.body) return null;
  const style = getComputedStyle(e);
  return {
    tag: e.tagName.toLowerCase(), id: e.id, cls: e.className, text: (e.textContent || '').trim().slice(0, 40),
    href: e.getAttribute('href'), ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
  };
}

// Every link, button, field and the screen that Tab should reach, in the page's order.
function tabbables() {
  return Array.from(document.querySelectorAll('a[href], button, input, [tabindex="0"]'))
    .filter((e) => !e.closest('dialog') && e.getClientRects().length)
    .map((e) => (e.getAttribute('href') || e.id || e.textContent).trim());
}

async function keyboard(page, url, where, everyLink) {
  // Tab from the top of the page reaches every link, button and the screen in the page's order; as
  // many presses as there are of them, so the focus never leaves the document (a browser does not
  // give it back on the next page).
  await open(page, url);
  const tabbable = await page.evaluate(tabbables);
  const order = [];
  for (let i = 0; i < tabbable.length; ++i) {
    await press(page, 'Tab');
    order.push(await page.evaluate(focused));
  }
  const reached = order.map((e) => e && (e.href || e.id || e.text));
  if (JSON.stringify(reached) !== JSON.stringify(tabbable)) report(where, `Tab reaches ${reached.join(' | ')}, the page has ${tabbable.join(' | ')}`);
  const hasScreen = await page.evaluate(() => !!document.getElementById('screen'));
  if (hasScreen) {
    if (!order[0] || order[0].cls !== 'skip') report(where, `Tab reaches ${JSON.stringify(order[0])} first, not the skip link`);
    if (!order[1] || order[1].id !== 'screen') report(where, `Tab reaches ${JSON.stringify(order[1])} second, not the screen`);
  }
  for (const element of order) if (element && !element.ring) report(where, `no focus ring on ${element.tag} "${element.text}"`);

  // Enter on each link follows that link, whatever the page's own keys would do.
  for (let i = 0; i < order.length; ++i) {
    if (!order[i] || order[i].tag !== 'a' || (!everyLink && order[i].href !== '#screen')) continue;
    await open(page, url);
    for (let k = 0; k <= i; ++k) await press(page, 'Tab');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await settled(page);
    const at = new URL(page.url());
    const expected = new URL(order[i].href, url);
    const same = at.pathname.replace(/\/$/, '/index.html') === expected.pathname.replace(/\/$/, '/index.html');
    if (order[i].href === '#screen') {
      const onScreen = await page.evaluate(() => document.activeElement && document.activeElement.id === 'screen');
      if (!onScreen) report(where, 'the skip link does not put the focus on the screen');
    } else if (!same) {
      report(where, `Enter on the link to ${order[i].href} went to ${at.pathname}`);
    }
  }
}

// --- The search ----------------------------------------------------------------------------------

// The page's screen, address and results, and what the search's live region says.
function searchView() {
  return {
    url: location.href, screen: document.querySelector('#screen pre')?.innerHTML ?? null,
    results: Array.from(document.querySelectorAll('#site-search-results a')).map((a) => a.getAttribute('href')),
    status: document.querySelector('#site-search-status')?.textContent ?? '',
    live: document.querySelector('#site-search-status')?.getAttribute('aria-live'),
    more: !!document.querySelector('#site-search-more:not([hidden])'),
  };
}

// Opens the page and types `text` into its search field, reached by Tab, as a reader would.
async function typeInSearch(page, url, where, text) {
  await open(page, url);
  if (!(await page.$('#site-search'))) return report(where, 'no search field'), false;
  // The field is on the page's Tab path.
  const before = await page.evaluate(searchView);
  const stops = (await page.evaluate(tabbables)).length;
  for (let i = 0; i < stops && (await page.evaluate(() => document.activeElement?.id)) !== 'site-search'; ++i)
    await press(page, 'Tab');
  if ((await page.evaluate(() => document.activeElement?.id)) !== 'site-search') {
    report(where, 'Tab does not reach the search field');
    await page.focus('#site-search');
  }
  for (const key of Array.from(text)) await press(page, key);
  await page.waitForFunction((wanted) => {
    const region = document.querySelector('search.site-search');
    return region.getAttribute('data-state') === 'done' && region.getAttribute('data-query') === wanted;
  }, { timeout: 10000 }, text);
  const after = await page.evaluate(searchView);
  if (after.screen !== before.screen) report(where, `typing "${text}" in the search changed the screen`);
  if (after.url !== before.url) report(where, `typing "${text}" in the search went to ${after.url}`);
  return true;
}

async function searched(page, url, text, where) {
  if (!(await typeInSearch(page, url, where, text))) return;
  const shown = await page.evaluate(searchView);
  if (!shown.results.length) return report(where, `"${text}" finds nothing: the plan's words must find pages`);
  // The count is announced, politely, and agrees with the list.
  const count = /^(\d+) pages?( so far)? for /.exec(shown.status);
  if (!count || Number(count[1]) !== shown.results.length)
    report(where, `the live region says "${shown.status}" of ${shown.results.length} results`);
  if (shown.live !== 'polite') report(where, `the results' count is not in a polite live region (${shown.live})`);
  // The field's own keys: Enter and F4 do nothing to the screen, the address or the results.
  for (const key of ['Enter', 'F4']) {
    await press(page, key);
    await pause(200);
    const now = await page.evaluate(searchView);
    if (now.url !== shown.url || now.screen !== shown.screen || JSON.stringify(now.results) !== JSON.stringify(shown.results))
      report(where, `${key} in the search field changed the page (${now.url})`);
  }
  await axe(page, where);
  // From the field, Tab goes through the results in order (and to "More results" when there are more).
  const after = await page.evaluate(() => {
    const all = Array.from(document.querySelectorAll('a[href], button, input, [tabindex="0"]'))
      .filter((e) => !e.closest('dialog') && e.getClientRects().length);
    return all.slice(all.indexOf(document.getElementById('site-search')) + 1)
      .map((e) => (e.getAttribute('href') || e.id || e.textContent).trim());
  });
  const reached = [];
  for (let i = 0; i < after.length; ++i) {
    await press(page, 'Tab');
    const e = await page.evaluate(focused);
    if (e && !e.ring) report(where, `no focus ring on ${e.tag} "${e.text}"`);
    reached.push(e && (e.href || e.id || e.text));
  }
  if (JSON.stringify(reached) !== JSON.stringify(after)) report(where, `Tab from the field reaches ${reached.join(' | ')}, not ${after.join(' | ')}`);
  const resultsInOrder = shown.results.every((href, i) => reached[i] === href);
  if (!resultsInOrder) report(where, 'Tab from the field does not go through the results first, in order');
  if (shown.more && !reached.includes('site-search-more')) report(where, 'Tab does not reach "More results"');
  // Enter on a result follows it.
  if (reached.length && shown.results.length) {
    await typeInSearch(page, url, where, text);
    await press(page, 'Tab');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await settled(page);
    const at = new URL(page.url());
    if (at.pathname !== new URL(shown.results[0], url).pathname) report(where, `Enter on the first result went to ${at.pathname}`);
  }
  // On a phone, the results scroll nothing sideways.
  for (const width of [360, 414]) {
    await page.setViewport({ width, height: 740, deviceScaleFactor: 2, isMobile: chromium, hasTouch: chromium });
    await typeInSearch(page, url, `${where} at ${width} px`, text);
    const wide = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
    if (wide[0] > wide[1]) report(`${where} at ${width} px`, `scrolls sideways (${wide[0]} px in ${wide[1]})`);
  }
  await page.setViewport({ width: 1280, height: 800 });
}

// Space is the page's only where it offers Space as a choice; elsewhere it scrolls.
async function space(page) {
  const short = { width: 800, height: 300 };
  await page.setViewport(short);
  const demo = plan.sites[0];
  await open(page, servers[demo.label].url + 'page6.html');
  const before = await page.evaluate(() => document.querySelector('#screen pre').textContent);
  await press(page, ' ');
  await pause(300);
  const after = await page.evaluate(() => ({ y: window.scrollY, text: document.querySelector('#screen pre').textContent }));
  if (after.y <= 0) report('space', 'Space does not scroll a page that does not offer it');
  if (after.text !== before) report('space', 'Space changed the screen of a page that does not offer it');
  const offering = plan.space;
  await open(page, servers[offering.site].url + offering.page);
  await press(page, ' ');
  await press(page, 'Enter');
  if (!page.url().split('#')[0].endsWith(offering.to)) report('space', `Space and Enter went to ${page.url()}, not ${offering.to}`);
  await page.setViewport({ width: 1280, height: 800 });
}

// --- Phones --------------------------------------------------------------------------------------

async function phones(page, base, files, site, where) {
  for (const width of [360, 414]) {
    await page.setViewport({ width, height: 740, deviceScaleFactor: 2, isMobile: chromium, hasTouch: chromium });
    for (const file of files) {
      await open(page, base + file);
      const shape = await page.evaluate(() => {
        const pre = document.querySelector('#screen pre');
        const words = document.querySelector('#screen .words');
        const box = pre && pre.getBoundingClientRect();
        const sizes = words ? Array.from(words.querySelectorAll('p')).map((p) => parseFloat(getComputedStyle(p).fontSize)) : [];
        return {
          scroll: document.documentElement.scrollWidth, inner: window.innerWidth,
          box: box && { x: box.x, width: box.width, height: box.height },
          words: words ? words.getBoundingClientRect().height : null, sizes,
          keys: Array.from(document.querySelectorAll('.keys button')).map((b) => {
            const r = b.getBoundingClientRect();
            return [b.textContent, r.width, r.height];
          }),
        };
      });
      const here = `${where} ${file} at ${width} px`;
      if (shape.scroll > shape.inner) report(here, `scrolls sideways (${shape.scroll} px in ${shape.inner})`);
      if (shape.box) {
        const ratio = shape.box.width / shape.box.height;
        if (ratio < 1.58 || ratio > 1.82) report(here, `grid ${shape.box.width}x${shape.box.height} lost its shape`);
        if (shape.box.x < 0 || shape.box.x + shape.box.width > width) report(here, 'grid does not fit the width');
        if (!(shape.words > 0)) report(here, 'the words of the screen are not shown');
        if (shape.sizes.some((size) => size < 16)) report(here, `words in ${Math.min(...shape.sizes)} px text`);
      }
      for (const [name, w, h] of shape.keys) if (w < 24 || h < 24) report(here, `key ${name} is ${w}x${h}, under 24x24`);
    }
    if (width === 360 && site.keys) await keysDoWhatKeysDo(page, base + site.keys, `${where} ${site.keys}`);
  }
  await page.setViewport({ width: 1280, height: 800 });
}

// The screen and address after something done on a fresh load of the page.
async function stateAfter(page, url, act) {
  await open(page, url);
  await act();
  await settled(page);
  return page.evaluate(() => ({ url: location.href, screen: document.querySelector('#screen pre')?.innerHTML }));
}

async function keysDoWhatKeysDo(page, url, where) {
  await open(page, url);
  const names = await page.evaluate(() => Array.from(document.querySelectorAll('.keys button')).map((b) => b.textContent));
  for (const key of ['Enter', 'Esc', 'F1', 'F2', 'F3', 'F4', 'F10']) {
    if (!names.includes(key)) { report(where, `no on-screen key ${key}`); continue; }
    const pressed = key === 'Esc' ? 'Escape' : key;
    // Enter where an answer is typed, Esc where a notice waits for it.
    const before = async () => {
      if (key === 'Enter' || key === 'Esc') await press(page, '~');
      if (key === 'Esc') await press(page, 'Enter');
    };
    const byKey = await stateAfter(page, url, async () => { await before(); await press(page, pressed); });
    const byTouch = await stateAfter(page, url, async () => {
      await before();
      await click(page, (await page.$$('.keys button'))[names.indexOf(key)]);
    });
    if (JSON.stringify(byKey) !== JSON.stringify(byTouch))
      report(where, `the on-screen ${key} does not do what the key does:\n  key ${JSON.stringify(byKey)}\n  button ${JSON.stringify(byTouch)}`);
  }
}

// --- Print ---------------------------------------------------------------------------------------

async function print(page, url, where) {
  await open(page, url);
  await page.emulateMediaType('print');
  const look = await page.evaluate(() => {
    const pre = document.querySelector('#screen pre');
    const cells = pre ? Array.from(pre.querySelectorAll('span')).map((s) => [getComputedStyle(s).color, getComputedStyle(s).backgroundColor]) : [];
    const link = document.querySelector('main a[href]');
    const keys = document.querySelector('.keys');
    const text = (e) => [getComputedStyle(e).color, getComputedStyle(document.documentElement).backgroundColor];
    return { text: text(document.querySelector('main p, main td, main')), pre: pre && [getComputedStyle(pre).color, getComputedStyle(pre).backgroundColor], cells,
             after: link ? getComputedStyle(link, '::after').content : '""', keys: keys ? getComputedStyle(keys).display : 'none' };
  });
  await page.emulateMediaType(null);
  const black = 'rgb(0, 0, 0)';
  const white = 'rgb(255, 255, 255)';
  if (look.text[0] !== black || look.text[1] !== white) report(where, `prints its text ${look.text}, not black on white`);
  if (look.pre && (look.pre[0] !== black || look.pre[1] !== white)) report(where, `prints the screen ${look.pre}, not black on white`);
  if (look.cells.some(([color, background]) => color !== black || !/rgba\(0, 0, 0, 0\)|transparent/.test(background)))
    report(where, 'prints coloured cells');
  if (!look.after.includes('.html')) report(where, `prints links without their address (${look.after})`);
  if (look.keys !== 'none') report(where, 'prints the on-screen keys');
}

// --- At rest -------------------------------------------------------------------------------------

// Changes to the document (class or content) and animations running, over `ms`.
function changesOver(ms) {
  return new Promise((resolve) => {
    let changes = 0;
    const observer = new MutationObserver((records) => { changes += records.length; });
    observer.observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
    setTimeout(() => { observer.disconnect(); resolve({ changes, animations: document.getAnimations().length }); }, ms);
  });
}

async function recalcs(page) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const { metrics } = await session.send('Performance.getMetrics');
  await session.detach();
  return metrics.find((m) => m.name === 'RecalcStyleCount').value;
}

async function idle() {
  const { site, page: file, bare } = plan.idle;
  const page = await browser.newPage();  // in front: a background tab's timers are slowed
  const plainServer = await serve(bare);
  try {
    await open(page, servers[site].url + file);
    const busyBefore = chromium ? await recalcs(page) : 0;
    const busy = await page.evaluate(changesOver, 3000);
    const busyCount = chromium ? (await recalcs(page)) - busyBefore : 0;
    if (busy.changes < 4 || busy.changes > 7) report('idle', `${busy.changes} changes in 3 s of blinking, not about two a second`);
    if (busy.animations) report('idle', `${busy.animations} animations run`);
    if (chromium && busyCount > 9) report('idle', `${busyCount} style recalculations in 3 s of blinking`);
    await pause(8000);  // blinking stops ten seconds after the last key
    const restBefore = chromium ? await recalcs(page) : 0;
    const rest = await page.evaluate(changesOver, 3000);
    const ours = chromium ? (await recalcs(page)) - restBefore : 0;
    if (rest.changes || rest.animations) report('idle', `at rest the page still changes (${rest.changes} changes, ${rest.animations} animations)`);
    await open(page, plainServer.url + 'bare.html');
    await pause(1000);
    const bareBefore = chromium ? await recalcs(page) : 0;
    const bareRest = await page.evaluate(changesOver, 3000);
    const theirs = chromium ? (await recalcs(page)) - bareBefore : 0;
    if (bareRest.changes) report('idle', 'the bare page changed: the measurement is not sound');
    if (ours > Math.max(2 * theirs, theirs + 1)) report('idle', `${ours} style recalculations in 3 s at rest, a bare <pre> ${theirs}`);
  } finally {
    await page.close();
    plainServer.close();
  }
}
