// Lighthouse on every page at the top of exported sites (a subject's pages, or an archive's
// catalogue), each served on 127.0.0.1, as a phone and as a desktop, in one Chromium: every page must
// score 100 in performance, accessibility, best practices and SEO. A folder inside a site (a folder's
// page of a catalogue) is served from the site it is in, the nearest folder above holding the
// marker sjt writes, so that its pages reach the site's shared files.
//   node site_lighthouse.mjs FOLDER...
// Performance is timed, so a busy machine can cost it a point: a page short in performance alone is
// run twice more and judged by the median of the three, as Lighthouse CI does; the other categories
// do not depend on timing and must be 100 at every run.
// Exits 0 when every score is 100, 1 with each page's scores and the audits that fell short, 2 when
// it cannot run.
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import lighthouse from 'lighthouse';
import desktop from 'lighthouse/core/config/desktop-config.js';
import { launch, serve } from './browsers.mjs';

const folders = process.argv.slice(2).map((folder) => resolve(folder));
const siteOf = (folder) => {
  for (let at = folder; ; at = dirname(at)) {
    if (existsSync(join(at, '.sjt-output'))) return at;
    if (dirname(at) === at) return folder;
  }
};
const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const servers = await Promise.all(folders.map((folder) => serve(siteOf(folder))));
const browser = await launch('chromium');
const problems = [];
try {
  const page = await browser.newPage();
  for (const [profile, config] of [['phone', undefined], ['desktop', desktop]]) {
    for (const [i, folder] of folders.entries()) {
      for (const file of readdirSync(folder).filter((name) => name.endsWith('.html')).sort()) {
        const below = relative(siteOf(folder), folder);
        const url = servers[i].url + (below ? below.split('/').map(encodeURIComponent).join('/') + '/' : '') + file;
        const run = async () => (await lighthouse(url, { logLevel: 'error', onlyCategories: categories }, config, page)).lhr;
        const full = (lhr, id) => lhr.categories[id].score === 1;
        let lhr = await run();
        const timedOnly = (report) => !full(report, 'performance') && categories.every((id) => id === 'performance' || full(report, id));
        if (timedOnly(lhr)) {
          const runs = [lhr, await run(), await run()];
          runs.sort((a, b) => a.categories.performance.score - b.categories.performance.score);
          lhr = runs.find((report) => categories.some((id) => id !== 'performance' && !full(report, id))) ?? runs[1];
        }
        const scores = categories.map((id) => `${id} ${Math.round(lhr.categories[id].score * 100)}`);
        if (categories.every((id) => full(lhr, id))) continue;
        const short = Object.values(lhr.audits)
          .filter((audit) => audit.score !== null && audit.score < 1 && audit.scoreDisplayMode !== 'informative' &&
                             audit.scoreDisplayMode !== 'manual' && audit.scoreDisplayMode !== 'notApplicable')
          .map((audit) => `    ${audit.id}: ${audit.title}${audit.displayValue ? ' (' + audit.displayValue + ')' : ''}`);
        problems.push(`${folder}/${file} as a ${profile}: ${scores.join(', ')}\n${short.join('\n')}`);
      }
    }
  }
} finally {
  await browser.close();
  for (const server of servers) server.close();
}
if (problems.length) console.error(problems.join('\n'));
process.exit(problems.length ? 1 : 0);
