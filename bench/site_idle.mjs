// What a page of sjt html's site costs while nobody touches it, against a bare <pre> of the same
// screen, in headless Chromium: style recalculations a second, the share of the page's main thread
// spent on tasks, and the processor time of all of the browser's processes, each over a window of
// WINDOW seconds, for the page while its cursor blinks (after a key) and at rest (once blinking has
// stopped). Prints the figures; exits 1 when the page at rest recalculates style more than twice as
// often as the bare <pre> (or more than once in the window when the <pre> never does), 2 when it
// cannot measure.
//   node bench/site_idle.mjs SJT SUBJECT.SJT PAGE.html [WINDOW]
import { readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, serve, settled } from '../tests/web/browsers.mjs';

const [sjt, subject, file, windowArg] = process.argv.slice(2);
if (!sjt || !subject || !file) {
  console.error('usage: node bench/site_idle.mjs SJT SUBJECT.SJT PAGE.html [WINDOW]');
  process.exit(2);
}
const seconds = Number(windowArg || 10);
const work = mkdtempSync(join(tmpdir(), 'site-idle-'));
const folder = join(work, 'site');
const bare = join(work, 'bare');
execFileSync(sjt, ['html', subject, '-o', folder]);
const clockTicks = 100;  // USER_HZ: /proc's processor times are in hundredths of a second on Linux

// The screen's text as it stands in the page, as nothing but a <pre>.
const html = readFileSync(join(folder, file), 'utf8');
const pre = html.slice(html.indexOf('<pre'), html.indexOf('</pre>') + 6).replace(/<span[^>]*>|<\/span>/g, '');
execFileSync('mkdir', [bare]);
writeFileSync(join(bare, 'bare.html'),
              `<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>bare</title></head><body>${pre}</body></html>\n`);

// Processor time of a process and all its descendants, in seconds.
function treeSeconds(root) {
  const children = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      const parent = Number(fields[1]);
      times.set(Number(name), (Number(fields[11]) + Number(fields[12])) / clockTicks);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += times.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

async function metrics(session) {
  const { metrics: list } = await session.send('Performance.getMetrics');
  const value = (name) => list.find((m) => m.name === name).value;
  return { recalcs: value('RecalcStyleCount'), tasks: value('TaskDuration') };
}

async function measure(browser, page, label) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const pid = browser.process().pid;
  const before = await metrics(session);
  const cpuBefore = treeSeconds(pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await metrics(session);
  const cpu = treeSeconds(pid) - cpuBefore;
  await session.detach();
  const row = { label, recalcs: (after.recalcs - before.recalcs) / seconds,
                thread: (100 * (after.tasks - before.tasks)) / seconds, cpu: (100 * cpu) / seconds };
  console.log(`${label.padEnd(34)} ${row.recalcs.toFixed(2).padStart(8)} recalcs/s ${row.thread.toFixed(2).padStart(7)}% ` +
              `of its main thread ${row.cpu.toFixed(2).padStart(7)}% of a core for the browser`);
  return row;
}

const site = await serve(folder);
const plain = await serve(bare);
const browser = await launch('chromium');
let status = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(site.url + file);
  await settled(page);
  console.log(`${file}, ${seconds} s windows:`);
  await measure(browser, page, 'blinking (just after a key)');
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, 11 - seconds) * 1000));
  const rest = await measure(browser, page, 'at rest (blinking stopped)');
  await page.goto(plain.url + 'bare.html');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const yardstick = await measure(browser, page, 'a bare <pre> of the same screen');
  const allowed = Math.max(2 * yardstick.recalcs, yardstick.recalcs + 1 / seconds);
  if (rest.recalcs > allowed) {
    console.error(`site_idle: at rest ${rest.recalcs.toFixed(2)} recalcs/s, over 2x the bare <pre>'s`);
    status = 1;
  }
} finally {
  await browser.close();
  site.close();
  plain.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(status);
