// Chromium's answers for the selection tests: for each job of the JSON file named by argv[2],
// either a primary-button drag between two points (the text of getSelection()) or a click
// followed by Selection.modify() steps (where focus and anchor end, as counts of the
// non-white-space characters of the document before them). Prints a JSON array, one answer per
// job. Runs Debian's chromium through npm playwright-core.
const fs = require('fs');
const { chromium } = require('playwright-core');

(async () => {
  const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const out = [];
  try {
    const pages = new Map();
    for (const job of jobs) {
      const key = job.file + '@' + job.width;
      let page = pages.get(key);
      if (!page) {
        page = await browser.newPage({ viewport: { width: job.width, height: 900 }, deviceScaleFactor: 1 });
        await page.goto('file://' + job.file);
        pages.set(key, page);
      }
      await page.evaluate(() => getSelection().removeAllRanges());
      if (job.kind === 'drag') {
        await page.mouse.move(job.from[0], job.from[1]);
        await page.mouse.down();
        await page.mouse.move(job.to[0], job.to[1], { steps: 8 });
        await page.mouse.up();
        out.push(await page.evaluate(() => getSelection().toString()));
      } else {
        await page.mouse.click(job.at[0], job.at[1]);
        out.push(await page.evaluate((steps) => {
          const sel = getSelection();
          for (const [alter, direction, granularity] of steps) sel.modify(alter, direction, granularity);
          const count = (node, offset) => {
            const r = document.createRange();
            r.setStart(document.body, 0);
            r.setEnd(node, offset);
            return r.toString().replace(/\s/g, '').length;
          };
          return JSON.stringify([count(sel.focusNode, sel.focusOffset), count(sel.anchorNode, sel.anchorOffset)]);
        }, job.steps));
      }
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(out));
})().catch((e) => {
  process.stderr.write(String(e && e.stack || e));
  process.exit(1);
});
