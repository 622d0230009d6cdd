// Chromium's time per key for typing into a form field: the page named by the second argument
// (written by bench/FormTyping) in headless Chromium (Debian's /usr/bin/chromium, 800 x 600,
// driven by npm playwright-core from the npm folder of the first argument), the field #t
// focused, then 1,000 characters typed with keyboard.type (one protocol key event each, awaited).
// The best of three runs, each on a freshly loaded page; prints the seconds per key. Exits 1
// when the field does not hold the typed text.
import { createRequire } from 'node:module';

const [root, file] = process.argv.slice(2);
const require = createRequire(`${root}/`);
const { chromium } = require(`${root}/playwright-core`);

const WORDS = ['form', 'field', 'typing', 'viewer', 'key', 'press', 'text', 'input'];
let text = '';
for (let i = 0; text.length < 1000; ++i) text += WORDS[i % 8] + ' ';
text = text.slice(0, 1000);

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
let best = Infinity;
let ok = true;
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 }, deviceScaleFactor: 1 });
  for (let k = 0; k < 3; ++k) {
    await page.goto('file://' + file);
    await page.focus('#t');
    const t0 = process.hrtime.bigint();
    await page.keyboard.type(text);
    const t = Number(process.hrtime.bigint() - t0) / 1e9;
    best = Math.min(best, t);
    ok = ok && (await page.inputValue('#t')) === text;
  }
} finally {
  await browser.close();
}
process.stdout.write(`${(best / text.length).toFixed(8)}\n`);
process.exit(ok ? 0 : 1);
