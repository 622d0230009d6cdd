// Chromium's boxes for the relayout oracle: for each job of the JSON file named by argv[2]
// ({file, width}), opens the file in a window of that width and answers the
// getBoundingClientRect of every element in the body that has an id, as [id, x, y, width,
// height]. Prints a JSON array of those lists. Runs Debian's chromium through npm playwright-core.
const fs = require('fs');
const { chromium } = require('playwright-core');

(async () => {
  const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const out = [];
  try {
    for (const job of jobs) {
      const page = await browser.newPage({ viewport: { width: job.width, height: 900 }, deviceScaleFactor: 1 });
      await page.goto('file://' + job.file, { waitUntil: 'load' });
      out.push(await page.evaluate(() => [...document.querySelectorAll('body [id]')].map((e) => {
        const r = e.getBoundingClientRect();
        return [e.id, r.x, r.y, r.width, r.height];
      })));
      await page.close();
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(out));
})().catch((e) => {
  process.stderr.write(String((e && e.stack) || e));
  process.exit(1);
});
