// Chromium's answer for the form X11 test: the fixture of argv[2] at width argv[3], the clicks
// (at the centres of the named elements) and keys of the JSON file argv[4], then the query that
// a click on the submit button sends. Debian's chromium through npm playwright-core.
const fs = require('fs');
const { chromium } = require('playwright-core');

(async () => {
  const steps = JSON.parse(fs.readFileSync(process.argv[4], 'utf8'));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  try {
    const page = await browser.newPage({ viewport: { width: +process.argv[3], height: 700 }, deviceScaleFactor: 1 });
    await page.goto('file://' + process.argv[2]);
    for (const [op, arg] of steps) {
      if (op === 'click') {
        const r = await page.evaluate((id) => { const q = document.getElementById(id).getBoundingClientRect();
                                                return [q.x + q.width / 2, q.y + q.height / 2]; }, arg);
        await page.mouse.click(r[0], r[1]);
      } else if (op === 'type') {
        await page.keyboard.type(arg);
      } else {
        await page.keyboard.press(arg);
      }
    }
    // The query of the navigation the submit button starts: the wire form, line breaks as CR LF.
    const [request] = await Promise.all([page.waitForRequest(() => true), page.click('#submit')]);
    process.stdout.write(new URL(request.url()).search.replace(/^\?/, ''));
  } finally {
    await browser.close();
  }
})().catch((e) => {
  process.stderr.write(String(e && e.stack || e));
  process.exit(1);
});
