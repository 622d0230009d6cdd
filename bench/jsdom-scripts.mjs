// jsdom's time for the script pages named after the first three arguments (npm folder, passes
// per timing, viewport width): each page's document built with its scripts run, microtasks and
// DOMContentLoaded listeners run, timers due within 1200 ms run in order of delay (virtual time:
// nothing waits) and the document serialised. jsdom has no matchMedia; css-mediaquery answers it
// at the given width. One warm-up timing, then the best of three: the seconds of one pass over
// all pages, and a checksum.
// With --dump as the fourth argument, prints each page's serialised document once instead.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const [root, passesText, widthText, ...rest] = process.argv.slice(2);
const dump = rest[0] === '--dump';
const files = dump ? rest.slice(1) : rest;
const require = createRequire(`${root}/`);
const { JSDOM } = require(`${root}/jsdom`);
const mediaQuery = require(`${root}/css-mediaquery`);
const pages = files.map((f) => readFileSync(f, 'utf8'));
const width = Number(widthText);
const DELAY = 1200;

const runPage = async (html) => {
  const timers = [];
  const dom = new JSDOM(html, {
    runScripts: 'dangerously',
    beforeParse(window) {
      window.setTimeout = (fn, ms = 0) => timers.push({ fn, ms: Number(ms) || 0, seq: timers.length });
      window.matchMedia = (q) => ({ matches: mediaQuery.match(q, { type: 'screen', width }), media: q });
    },
  });
  // Microtasks, then DOMContentLoaded, which jsdom dispatches on a later turn.
  await new Promise((resolve) => setImmediate(resolve));
  for (const t of timers.filter((t) => t.ms <= DELAY).sort((a, b) => a.ms - b.ms || a.seq - b.seq)) t.fn();
  const out = dom.serialize();
  dom.window.close();
  return out;
};

if (dump) {
  for (const html of pages) process.stdout.write(`${await runPage(html)}\n#end\n`);
} else {
  let sink = 0;
  const run = async () => {
    for (let k = 0; k < Number(passesText); ++k) for (const html of pages) sink += (await runPage(html)).length;
  };
  await run();
  let best = Infinity;
  for (let k = 0; k < 3; ++k) {
    const t0 = process.hrtime.bigint();
    await run();
    best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
  }
  console.log(`${(best / Number(passesText)).toFixed(6)} ${sink}`);
}
