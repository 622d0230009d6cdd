// Chromium's answers for the editing tests, one per job of the JSON file named by argv[2]:
// "keys" puts the HTML into a contenteditable body, the caret at the start of its first text,
// presses the keys and types the texts of the job's steps, and answers document.body.innerText;
// "rects" opens a file and answers the boxes (getBoundingClientRect: x, y, width, height) of its
// images and paragraphs. Prints a JSON array. Runs Debian's chromium through npm playwright-core.
const fs = require('fs');
const { chromium } = require('playwright-core');

(async () => {
  const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const out = [];
  try {
    const page = await browser.newPage({ viewport: { width: 400, height: 300 }, deviceScaleFactor: 1 });
    for (const job of jobs) {
      if (job.kind === 'keys') {
        await page.setContent('<html><head></head><body contenteditable="true">' + job.html + '</body></html>');
        await page.evaluate(() => {
          document.body.focus();
          const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
            acceptNode: (n) => (n.parentElement.closest('style') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
          });
          const first = walker.nextNode();
          getSelection().collapse(first || document.body, 0);
        });
        for (const [kind, value] of job.steps) {
          if (kind === 'key') await page.keyboard.press(value);
          else await page.keyboard.insertText(value);
        }
        out.push(await page.evaluate(() => document.body.innerText));
      } else {
        await page.goto('file://' + job.file);
        out.push(await page.evaluate(() => {
          const box = (e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; };
          return { img: [...document.images].map(box), p: [...document.querySelectorAll('p')].map(box) };
        }));
      }
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(out));
})().catch((e) => {
  process.stderr.write(String((e && e.stack) || e));
  process.exit(1);
});
