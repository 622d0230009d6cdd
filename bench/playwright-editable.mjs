// Chromium's time per key for typing into a contenteditable: the page named by the second
// argument (written by bench/EditViewer --typing) in headless Chromium (Debian's
// /usr/bin/chromium, 800 x 600, driven by npm playwright-core from the npm folder of the first
// argument), the caret put at the end of the middle paragraph, then 1,000 characters typed with
// keyboard.type. Timed in the page with performance.now: from each keydown to the end of its
// input event with the layout forced there (offsetHeight), so the protocol's round trip per key
// is left out; paint is not counted either. The best of three runs, each on a freshly loaded
// page; prints the seconds per key. Exits 1 when the paragraph does not end with the typed text.
import { createRequire } from 'node:module';

const [root, file] = process.argv.slice(2);
const require = createRequire(`${root}/`);
const { chromium } = require(`${root}/playwright-core`);

const WORDS = ['edit', 'viewer', 'typing', 'caret', 'key', 'press', 'text', 'line'];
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
    await page.evaluate(() => {
      const e = document.getElementById('e');
      const ps = e.querySelectorAll('p');
      const p = ps[Math.floor(ps.length / 2)];
      e.focus();
      const r = document.createRange();
      r.selectNodeContents(p);
      r.collapse(false);
      const s = window.getSelection();
      s.removeAllRanges();
      s.addRange(r);
      window.fvTarget = p;
      window.fvTotal = 0;
      window.fvKeys = 0;
      let start = 0;
      e.addEventListener('keydown', () => { start = performance.now(); }, true);
      e.addEventListener('input', () => {
        void e.offsetHeight;
        window.fvTotal += performance.now() - start;
        window.fvKeys += 1;
      });
    });
    await page.keyboard.type(text);
    const [total, keys, got] = await page.evaluate(() => [window.fvTotal, window.fvKeys, window.fvTarget.textContent]);
    best = Math.min(best, total / 1000 / keys);
    ok = ok && keys === text.length && got.replace(/\u00a0/g, ' ').endsWith(text.trimEnd());
  }
} finally {
  await browser.close();
}
process.stdout.write(`${best.toFixed(8)}\n`);
process.exit(ok ? 0 : 1);
