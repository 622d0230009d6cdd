// parse5's times for the files named on the command line: all read first, then for each job
// one warm-up pass and the best of three passes in seconds. Prints parse, serialize (of trees
// parsed beforehand), parse plus serialize, then a checksum. The npm folder is the first argument.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [root, ...files] = process.argv.slice(2);
const { parse, serialize } = await import(pathToFileURL(`${root}/parse5/dist/index.js`).href);
const pages = files.map((f) => readFileSync(f, 'utf8'));
const options = { scriptingEnabled: false };
let sink = 0;
const best = (run) => {
  run();
  let b = Infinity;
  for (let k = 0; k < 3; ++k) {
    const t0 = process.hrtime.bigint();
    run();
    b = Math.min(b, Number(process.hrtime.bigint() - t0) / 1e9);
  }
  return b;
};
const parseTime = best(() => { for (const p of pages) sink += parse(p, options).childNodes.length; });
const trees = pages.map((p) => parse(p, options));
const serializeTime = best(() => { for (const t of trees) sink += serialize(t).length; });
trees.length = 0;
const bothTime = best(() => { for (const p of pages) sink += serialize(parse(p, options)).length; });
console.log(`${parseTime.toFixed(4)} ${serializeTime.toFixed(4)} ${bothTime.toFixed(4)} ${sink}`);
