// The candidate list npm parse-srcset reads from each srcset text.
// Input (stdin): a JSON array of srcset texts; output: per text, [{url, w, d, h}] (absent: null).
const parse = require('parse-srcset');
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
// parse-srcset reports each dropped candidate on console.log, which is our output.
console.log = () => {};
const out = input.map(s => parse(s).map(c => ({url: c.url, w: c.w ?? null, d: c.d ?? null, h: c.h ?? null})));
process.stdout.write(JSON.stringify(out) + '\n');
