// Checks exported sites for every reader, in Chromium or Firefox, each site served on 127.0.0.1:
//   node site_audit.mjs chromium|firefox PLAN.json
// PLAN: { sites: [{ label, folder, keys: "page6.html" (a page whose on-screen keys are tried),
//                   everyLink: bool (Enter is tried on every link of every page, else the skip link),
//                   files: ["index.html", "subjects/a/X.SJT/page2.html", ...] (the pages to check;
//                   every .html file at the top when not given),
//                   search: "words" (typed into the search, where they find pages),
//                   readers: [{ file, once: "words", choice: "words" }] (pages looked at in every
//                   window width, with a phrase of a paragraph of the screen and of one of its choices) }],
//         space: { site, page, to } (a page that offers Space as a choice, and where it leads),
//         idle: { site, page, bare: "folder of bare.html" } }
// On every page: axe-core (WCAG 2.2 A and AA and best practices) finds nothing, with the keys help
// open and with a notice shown too, in the reader's light colours and in dark ones; Tab reaches the
// skip link first, then every link, field and button and the screen in the page's order, each with a
// visible focus ring, and Enter on each link follows that link. In windows 320, 375, 414, 768 and 1280
// pixels wide: nothing scrolls sideways; the search field is in the first screenful; the key bar
// covers no text when the page is scrolled to its end, and its keys are 44 pixels tall (and wide
// where the bar has room for that), never under 24; the text view's text is 16 pixels or more; a
// phrase of the screen's shows once (a choice's: once where the text view shows, else under the grid
// too); a phone shows the text view, its art within the width; the screen keeps the PC's shape
// where it shows; the keys help fits the window with its Close in reach and speaks of taps. "Show as
// screen" is remembered from page to page. Space scrolls unless the page offers it.
// The search: Ctrl+K reaches its field, and "/" where the focus is not on the screen (there the viewer
// takes it); what is typed there (Enter and F4 too) never reaches the screen, the address keeps it as
// ?q= (an address with ?q= shows its results, and Back from a result comes back to them), the count
// is announced, Tab and the arrows go through the results in order, Enter opens one, and the page
// opened marks the match on its screen and in its text. At rest a page changes nothing; while it
// blinks, at most twice a second. In Chromium, the print style, and style recalculations at rest
// against a bare <pre> of the same screen.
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

const WIDTHS = [320, 375, 414, 768, 1280];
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
      await colours(page, where, 'light');
      await accessible(page, where);
      await keyboard(page, server.url + file, where, site.everyLink);
    }
    if (site.search) await part(`${site.label} searched`, () => searched(page, server.url, site.search, `${site.label} searched`));
    await part(`${site.label} in every window`, () => readers(page, server.url, site));
    if (chromium) await print(page, server.url + 'index.html', `${site.label} index.html`);
    const all = readdirSync(site.folder, { recursive: true });
    // Firefox asks for /favicon.ico now and then, whatever icon the page names: no fault of the site's.
    const missing = server.requests.filter((path) => path !== '/' && path !== '/favicon.ico' && !all.includes(path.slice(1)));
    if (missing.length) report(site.label, `asked for what the site does not have: ${[...new Set(missing)].join(' ')}`);
  }
  await part('show as screen', () => remembered(page));
  await part('space', () => space(page));
  await part('dark colours', dark);
  await part('idle', idle);
} finally {
  await browser.close();
  for (const server of Object.values(servers)) server.close();
}
if (problems.length) console.error(problems.join('\n'));
process.exit(problems.length ? 1 : 0);

// A part of the checks: one that cannot go on (a page that never loads, say) is reported, and the
// others still run.
async function part(name, check) {
  try {
    await check();
  } catch (error) {
    report(name, `stopped: ${error.message}`);
  }
}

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
    const said = await page.waitForFunction(() => document.querySelector('.said')?.textContent, { timeout: 2000 })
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
    if (!order.some((e) => e && e.id === 'screen')) report(where, 'Tab never reaches the screen');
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
    url: location.href, path: location.pathname, query: new URLSearchParams(location.search).get('q'),
    screen: document.querySelector('#screen pre')?.innerHTML ?? null,
    results: Array.from(document.querySelectorAll('#site-search-results a')).map((a) => a.getAttribute('href')),
    status: document.querySelector('#site-search-status')?.textContent ?? '',
    live: document.querySelector('#site-search-status')?.getAttribute('aria-live'),
    more: !!document.querySelector('#site-search-more:not([hidden])'),
    value: document.querySelector('#site-search')?.value,
  };
}

function searchDone(wanted) {
  const region = document.querySelector('search.site-search');
  return region.getAttribute('data-state') === 'done' && region.getAttribute('data-query') === wanted;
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
  await page.waitForFunction(searchDone, { timeout: 10000 }, text);
  const after = await page.evaluate(searchView);
  if (after.screen !== before.screen) report(where, `typing "${text}" in the search changed the screen`);
  if (after.path !== before.path || after.query !== text) report(where, `typing "${text}" in the search went to ${after.url}`);
  return true;
}

// The search from the site's first page: its results, their keys, the address, the page a result opens.
async function searched(page, base, text, where) {
  const url = base + 'index.html';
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
  if (!shown.results.every((href, i) => reached[i] === href)) report(where, 'Tab from the field does not go through the results first, in order');
  if (shown.more && !reached.includes('site-search-more')) report(where, 'Tab does not reach "More results"');

  // The arrows: down from the field through the results, up again to the field.
  await page.focus('#site-search');
  const arrows = [];
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp']) {
    await press(page, key);
    arrows.push(await page.evaluate(() => document.activeElement.getAttribute('href') || document.activeElement.id));
  }
  const wanted = [shown.results[0], shown.results[1] ?? shown.results[0], shown.results[0], 'site-search'];
  if (JSON.stringify(arrows) !== JSON.stringify(wanted)) report(where, `the arrows reach ${arrows.join(' | ')}, not ${wanted.join(' | ')}`);

  // Enter on a result opens its page, which marks the match on its screen and in its text; Back
  // comes back to the results. In a tab of its own: Firefox's driver loses its pages after a Back.
  const tab = await browser.newPage();
  try {
    await watch(tab);
    await tab.setViewport({ width: 1280, height: 800 });
    await open(tab, url + '?q=' + encodeURIComponent(text));
    await tab.waitForFunction(searchDone, { timeout: 10000 }, text);
    await tab.focus('#site-search');
    await press(tab, 'ArrowDown');
    await Promise.all([tab.waitForNavigation(), tab.keyboard.press('Enter')]);
    await settled(tab);
    const opened = await tab.evaluate(() => ({
      path: location.pathname, highlight: new URLSearchParams(location.search).get('highlight'),
      screen: document.querySelectorAll('#screen > pre mark').length,
      text: document.querySelectorAll('.words mark, h1 mark').length,
    }));
    if (opened.path !== new URL(shown.results[0], url).pathname) report(where, `Enter on the first result went to ${opened.path}`);
    if (opened.highlight !== text) report(where, `a result opens its page with highlight ${opened.highlight}, not "${text}"`);
    if (!opened.screen || !opened.text)
      report(where, `the page a result opens marks ${opened.screen} matches on its screen and ${opened.text} in its text`);
    await tab.evaluate(() => history.back());
    await tab.waitForFunction((wanted) => new URLSearchParams(location.search).get('q') === wanted &&
      document.querySelector('search.site-search')?.getAttribute('data-state') === 'done', { timeout: 10000 }, text);
    const back = await tab.evaluate(searchView);
    if (back.value !== text || JSON.stringify(back.results) !== JSON.stringify(shown.results))
      report(where, `Back to the search shows "${back.value}" and ${back.results.length} results, not "${text}" and ${shown.results.length}`);
  } finally {
    await tab.close();
  }

  // An address with ?q= shows its results, as one shared or loaded again does; on a phone they
  // scroll nothing sideways.
  for (const width of [1280, 320, 375]) {
    const touch = chromium && width < 768;
    await page.setViewport({ width, height: width < 768 ? 740 : 800, deviceScaleFactor: touch ? 2 : 1, isMobile: touch, hasTouch: touch });
    await open(page, url + '?q=' + encodeURIComponent(text));
    await page.waitForFunction(searchDone, { timeout: 10000 }, text);
    const asked = await page.evaluate(searchView);
    if (asked.value !== text || JSON.stringify(asked.results) !== JSON.stringify(shown.results))
      report(where, `index.html?q=${text} shows "${asked.value}" and ${asked.results.length} results, not ${shown.results.length}`);
    const wide = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
    if (wide[0] > wide[1]) report(`${where} at ${width} px`, `scrolls sideways (${wide[0]} px in ${wide[1]})`);
  }
  await page.setViewport({ width: 1280, height: 800 });

  // Ctrl+K from the page; "/" from a link; but "/" on the screen is the screen's.
  await open(page, url);
  await page.keyboard.down('Control');
  await page.keyboard.press('k');
  await page.keyboard.up('Control');
  if ((await page.evaluate(() => document.activeElement?.id)) !== 'site-search') report(where, 'Ctrl+K does not reach the search field');
  await open(page, url);
  await page.focus('.bar a[href], main a[href]');
  await press(page, '/');
  if ((await page.evaluate(() => document.activeElement?.id)) !== 'site-search') report(where, '"/" from a link does not reach the search field');
  if (await page.$('#screen .keys button')) {
    await open(page, url);
    const before = await page.evaluate(() => document.querySelector('#screen pre').textContent);
    await page.focus('#screen');
    await press(page, '/');
    const now = await page.evaluate(() => [document.activeElement?.id, document.querySelector('#screen pre').textContent]);
    if (now[0] !== 'screen' || now[1] === before) report(where, '"/" on the screen does not go to the viewer');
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

// --- Every window: phones to desktops -----------------------------------------------------------

// What a reader sees of the page at its top and scrolled to its end (run in the page).
function lookedAt({ once, choice }) {
  const clipped = (e) => {
    for (let x = e; x && x !== document.documentElement; x = x.parentElement) {
      const style = getComputedStyle(x);
      if (style.clipPath !== 'none' || (style.overflow === 'hidden' && x.getBoundingClientRect().width <= 1)) return true;
    }
    return false;
  };
  const seen = (e) => e.checkVisibility({ checkVisibilityCSS: true, visibilityProperty: true }) && !clipped(e);
  // How many times the phrase shows: the innermost shown elements whose text holds it.
  const shownTimes = (phrase) => {
    if (!phrase) return null;
    const holding = Array.from(document.querySelectorAll('pre, p, li, a, h1, h2, td, dd, span'))
      .filter((e) => (e.innerText || '').replace(/\s+/g, ' ').includes(phrase) && seen(e));
    return holding.filter((e) => !holding.some((other) => other !== e && e.contains(other))).length;
  };
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height, bottom: r.bottom }; };
  window.scrollTo(0, 0);
  const field = document.getElementById('site-search');
  const pre = document.querySelector('#screen > pre');
  const look = {
    scroll: document.documentElement.scrollWidth, inner: window.innerWidth, height: window.innerHeight,
    field: field && seen(field) ? box(field) : null,
    grid: pre && seen(pre) ? box(pre) : null,
    once: shownTimes(once), choice: shownTimes(choice),
    small: Array.from(document.querySelectorAll('.words p, .words li, .words h2')).filter(seen)
      .map((e) => parseFloat(getComputedStyle(e).fontSize)).filter((size) => size < 16),
    // Art shown whole: no row of it cut off at the edge.
    cut: Array.from(document.querySelectorAll('.words pre.art')).filter(seen).filter((e) => e.scrollWidth > e.clientWidth + 1).length,
    keys: Array.from(document.querySelectorAll('.keys button')).map((b) => [b.textContent, box(b).width, box(b).height]),
    // Whether the keys can all be 44 pixels wide in one row of the bar, with a pixel or two between.
    roomy: !!document.querySelector('.keys') &&
      document.querySelector('.keys').clientWidth >= document.querySelectorAll('.keys button').length * 46,
    covered: [],
  };
  // Scrolled to the end, no line of text is under the key bar.
  window.scrollTo(0, document.documentElement.scrollHeight);
  const bar = document.querySelector('.keys');
  if (bar && bar.childElementCount) {
    const over = bar.getBoundingClientRect();
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.trim() || bar.contains(node) || !seen(node.parentElement)) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const line of range.getClientRects())
        if (line.bottom > over.top + 1 && line.top < over.bottom - 1 && line.right > over.left && line.left < over.right)
          look.covered.push(node.data.trim().slice(0, 30));
    }
  }
  window.scrollTo(0, 0);
  return look;
}

async function readers(page, base, site) {
  for (const width of WIDTHS) {
    const height = width < 768 ? (width === 320 ? 568 : 812) : 800;
    const touch = chromium && width < 768;
    await page.setViewport({ width, height, deviceScaleFactor: touch ? 2 : 1, isMobile: touch, hasTouch: touch });
    for (const reader of site.readers || []) {
      const here = `${site.label} ${reader.file} at ${width} px`;
      await open(page, base + reader.file);
      const look = await page.evaluate(lookedAt, reader);
      const textView = !look.grid;
      if (look.scroll > look.inner) report(here, `scrolls sideways (${look.scroll} px in ${look.inner})`);
      if (!look.field || look.field.y < 0 || look.field.bottom > look.height) report(here, `the search field is not in the first screenful (${JSON.stringify(look.field)})`);
      if (look.covered.length) report(here, `the key bar covers text at the page's end: ${look.covered.join(' | ')}`);
      if (look.small.length) report(here, `text view in ${Math.min(...look.small)} px text`);
      if (look.cut) report(here, `${look.cut} blocks of art wider than the window, cut off`);
      if (reader.once && look.once !== 1) report(here, `"${reader.once}" shows ${look.once} times, not once`);
      if (reader.choice && look.choice !== (textView ? 1 : 2))
        report(here, `"${reader.choice}" shows ${look.choice} times, not ${textView ? 'once' : 'under the grid and on it'}`);
      if (width <= 414 && !textView) report(here, 'a phone shows the grid, not the text view');
      if (look.grid) {
        const ratio = look.grid.width / look.grid.height;
        if (ratio < 1.58 || ratio > 1.82) report(here, `grid ${look.grid.width}x${look.grid.height} lost its shape`);
        if (look.grid.x < 0 || look.grid.x + look.grid.width > width) report(here, 'grid does not fit the width');
      }
      for (const [name, w, h] of look.keys) {
        if (w < 24 || h < 24) report(here, `key ${name} is ${w}x${h}, under 24x24`);
        else if (h < 44 || (look.roomy && w < 44)) report(here, `key ${name} is ${w}x${h}, under 44x44 where it fits`);
      }
    }
    if (site.keys) await keysHelp(page, base + site.keys, `${site.label} ${site.keys} at ${width} px`, width, height);
    if (width === 375 && site.keys) await keysDoWhatKeysDo(page, base + site.keys, `${site.label} ${site.keys}`);
  }
  await page.setViewport({ width: 1280, height: 800 });
}

// The keys help, opened by touch: all of it in the window, Close in reach, taps spoken of.
async function keysHelp(page, url, where, width, height) {
  await open(page, url);
  const help = await page.$('.keys button[aria-label="Keys help"]');
  if (!help) return report(where, 'no button for the keys help');
  await click(page, help);
  const sheet = await page.evaluate(() => {
    const dialog = document.querySelector('dialog');
    const close = Array.from(dialog.querySelectorAll('button')).find((b) => b.textContent === 'Close');
    const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    return { open: dialog.open, box: box(dialog), close: close && box(close), text: dialog.textContent };
  });
  if (!sheet.open) return report(where, 'the keys help does not open');
  const inside = ([left, top, right, bottom]) => left >= 0 && top >= 0 && right <= width + 0.5 && bottom <= height + 0.5;
  if (!inside(sheet.box)) report(where, `the keys help ${sheet.box.map(Math.round)} does not fit the window`);
  if (!sheet.close || !inside(sheet.close) || sheet.close[3] - sheet.close[1] < 44 || sheet.close[2] - sheet.close[0] < 44)
    report(where, `its Close ${sheet.close && sheet.close.map(Math.round)} is out of reach or under 44x44`);
  if (!/tap/i.test(sheet.text)) report(where, 'the keys help speaks only of keys, not of taps');
  await click(page, 'dialog .close button');
  if (await page.evaluate(() => document.querySelector('dialog').open)) report(where, 'Close does not close the keys help');
}

// "Show as screen" and "Show as text": the reader's choice, kept from page to page.
async function remembered(page) {
  const base = servers[plan.sites[0].label].url;
  await page.setViewport({ width: 375, height: 812, deviceScaleFactor: 2, isMobile: chromium, hasTouch: chromium });
  const grid = () => page.evaluate(() => document.querySelector('#screen > pre').checkVisibility());
  await open(page, base + 'page6.html');
  if (await grid()) report('show as screen', 'a phone shows the grid first');
  await click(page, 'button.view');
  if (!(await grid())) report('show as screen', '"Show as screen" does not show the grid');
  await open(page, base + 'page2.html');
  if (!(await grid())) report('show as screen', 'the next page forgets "Show as screen"');
  await click(page, 'button.view');
  await open(page, base + 'page6.html');
  if (await grid()) report('show as screen', 'the next page forgets "Show as text"');
  await page.evaluate(() => localStorage.clear());
  await page.setViewport({ width: 1280, height: 800 });
}

// The colours around the screen follow the reader's scheme; the screen keeps the PC's.
async function colours(page, where, scheme) {
  const look = await page.evaluate(() => ({
    page: getComputedStyle(document.documentElement).backgroundColor,
    grid: document.querySelector('#screen > pre') && getComputedStyle(document.querySelector('#screen > pre')).backgroundColor,
  }));
  const wanted = scheme === 'dark' ? 'rgb(0, 0, 0)' : 'rgb(255, 255, 255)';
  if (look.page !== wanted) report(where, `in ${scheme} colours the page is ${look.page}`);
  if (look.grid && look.grid !== 'rgb(0, 0, 0)') report(where, `in ${scheme} colours the screen is ${look.grid}, not the PC's black`);
}

// The same pages in dark colours: axe's contrast rules (and the rest) find nothing there either, the
// keys help and a search's results open.
async function dark() {
  const night = await launch(which, { colorScheme: 'dark' });
  try {
    const page = await night.newPage();
    await watch(page);
    for (const site of plan.sites) {
      for (const reader of site.readers || []) {
        const where = `${site.label} ${reader.file} in dark colours`;
        await open(page, servers[site.label].url + reader.file);
        await colours(page, where, 'dark');
        await accessible(page, where);
      }
      if (site.search) {
        await open(page, servers[site.label].url + 'index.html?q=' + encodeURIComponent(site.search));
        await page.waitForFunction(searchDone, { timeout: 10000 }, site.search);
        await axe(page, `${site.label} searched in dark colours`);
      }
    }
  } finally {
    await night.close();
  }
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
             after: link ? getComputedStyle(link, '::after').content : null, keys: keys ? getComputedStyle(keys).display : 'none' };
  });
  await page.emulateMediaType(null);
  const black = 'rgb(0, 0, 0)';
  const white = 'rgb(255, 255, 255)';
  if (look.text[0] !== black || look.text[1] !== white) report(where, `prints its text ${look.text}, not black on white`);
  if (look.pre && (look.pre[0] !== black || look.pre[1] !== white)) report(where, `prints the screen ${look.pre}, not black on white`);
  if (look.cells.some(([color, background]) => color !== black || !/rgba\(0, 0, 0, 0\)|transparent/.test(background)))
    report(where, 'prints coloured cells');
  if (look.after !== null && !look.after.includes('.html')) report(where, `prints links without their address (${look.after})`);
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
