// jsdom's time for the form page named by the second argument: the document built, every
// control's value, validity flags, message and willValidate read, and the form data set and its
// URL-encoded body made; one warm-up pass, then the best of three passes in seconds. The npm
// folder is the first argument.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const [root, file] = process.argv.slice(2);
const require = createRequire(`${root}/`);
const { JSDOM } = require(`${root}/jsdom`);
const html = readFileSync(file, 'utf8');
const FLAGS = ['valueMissing', 'typeMismatch', 'patternMismatch', 'tooLong', 'tooShort', 'rangeUnderflow',
               'rangeOverflow', 'stepMismatch', 'badInput', 'customError'];
let sink = 0;
const run = () => {
  const { document, FormData, URLSearchParams } = new JSDOM(html).window;
  const form = document.getElementById('f');
  for (const c of form.elements) {
    sink += String(c.value).length + c.validationMessage.length + (c.willValidate ? 1 : 0);
    if (c.validity) for (const f of FLAGS) sink += c.validity[f] ? 1 : 0;
  }
  const fd = new FormData(form);
  const pairs = [...fd.entries()].map(([k, v]) => [k, typeof v === 'string' ? v : v.name]);
  sink += new URLSearchParams(pairs).toString().length;
};
run();
let best = Infinity;
for (let k = 0; k < 3; ++k) {
  const t0 = process.hrtime.bigint();
  run();
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
}
console.log(`${best.toFixed(4)} ${sink}`);
