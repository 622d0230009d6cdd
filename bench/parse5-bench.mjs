// parse5's time for the files named on the command line: all read first, one warm-up pass,
// then the best of three passes in seconds. The npm folder is the first argument.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [root, ...files] = process.argv.slice(2);
const { parse } = await import(pathToFileURL(`${root}/parse5/dist/index.js`).href);
const pages = files.map((f) => readFileSync(f, 'utf8'));
let sink = 0;
const run = () => { for (const p of pages) sink += parse(p, { scriptingEnabled: false }).childNodes.length; };
run();
let best = Infinity;
for (let k = 0; k < 3; ++k) {
  const t0 = process.hrtime.bigint();
  run();
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
}
console.log(`${best.toFixed(4)} ${sink}`);
