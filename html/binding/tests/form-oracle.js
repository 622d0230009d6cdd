// Chromium's answers for the form tests, all in one browser run. The job file (argv[2]) holds
//   validity: [{html, typed}]  the control #c inside a form; typed text goes in through the keyboard
//   forms:    [{html, submitter, body, contentType}]  a form #f, the submitter's selector (or null),
//             and our multipart body (base64) with its content type, parsed back by Chromium and
//             by npm busboy (busboy: [[name, value or @filename:type:size]]).
//   Each form is also submitted for real (requestSubmit with the submitter) from a page served by
//   a loopback HTTP server, which records the request: submitted {method, url, contentType, body}
//   with the url as path and query and the body in base64.
//   implicit: [html]  Enter pressed in #t; the answer is the submitter's id, '' for a submission
//             without one, null for none.
//   invalid:  [{html, submitter}]  the form #f submitted as a click on the submitter does (focus,
//             then requestSubmit), then form.reportValidity(); an "invalid" listener cancels the
//             event on elements with data-prevent. The answer: the ids that got "invalid" on
//             submission (submitEvents) and on reportValidity (reportEvents), whether the form
//             submitted, reportValidity's result, and the id of the focused element after the
//             submission ('' for the body).
// Any list may be left out. Prints {validity: [{flags, value, willValidate}], forms: [{entries,
// urlencoded, parsed, method, enctype}], busboy: [[[name, value]]], submitted: [{method, url, contentType, body}],
// implicit: [submitter], invalid: [{submitEvents, submitted, focused, reportEvents, reportResult}]}.
const fs = require('fs');
const http = require('http');
const { chromium } = require('playwright-core');

// The fields and files of a multipart body as busboy reads them, in order.
function parseWithBusboy(body, contentType) {
  const busboy = require('busboy');
  return new Promise((done, fail) => {
    const out = [];
    const bb = busboy({ headers: { 'content-type': contentType }, defParamCharset: 'utf8' });
    bb.on('field', (name, value) => out.push([name, value]));
    bb.on('file', (name, stream, info) => {
      const slot = out.length;
      out.push(null);
      let size = 0;
      stream.on('data', (d) => { size += d.length; });
      // busboy leaves an empty file name out (undefined); the part is still a file.
      stream.on('end', () => { out[slot] = [name, '@' + (info.filename || '') + ':' + info.mimeType + ':' + size]; });
    });
    bb.on('close', () => done(out));
    bb.on('error', fail);
    bb.end(body);
  });
}

const FLAGS = ['valueMissing', 'typeMismatch', 'patternMismatch', 'tooLong', 'tooShort', 'rangeUnderflow',
               'rangeOverflow', 'stepMismatch', 'badInput', 'customError'];

function readControl(FLAGS) {
  const c = document.getElementById('c');
  return { flags: FLAGS.map((f) => c.validity[f]), value: c.value, willValidate: c.willValidate };
}

(async () => {
  const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  for (const k of ['validity', 'forms', 'implicit', 'invalid']) jobs[k] = jobs[k] || [];
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  const out = { validity: [], forms: [], implicit: [], submitted: [], invalid: [], busboy: [] };
  for (const job of jobs.forms) out.busboy.push(await parseWithBusboy(Buffer.from(job.body, 'base64'), job.contentType));
  let record = null;
  const server = http.createServer((req, res) => {
    const page = /^\/page\/(\d+)$/.exec(req.url);
    if (page && req.method === 'GET') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><html><head><meta charset=utf-8></head><body>' + jobs.forms[+page[1]].html + '</body></html>');
      return;
    }
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      if (req.url !== '/favicon.ico' && record)
        record({ method: req.method, url: req.url, contentType: req.headers['content-type'] || '',
                 body: Buffer.concat(chunks).toString('base64') });
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('ok');
    });
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const base = 'http://127.0.0.1:' + server.address().port;
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><html><body></body></html>');
    for (const job of jobs.validity) {
      await page.evaluate((html) => { document.body.innerHTML = '<form id=f>' + html + '</form>'; }, job.html);
      if (job.typed) {
        await page.focus('#c');
        await page.keyboard.type(job.typed);
      }
      out.validity.push(await page.evaluate(readControl, FLAGS));
    }
    for (const job of jobs.forms) {
      out.forms.push(await page.evaluate(async (job) => {
        document.body.innerHTML = job.html;
        const form = document.getElementById('f');
        const submitter = job.submitter ? document.querySelector(job.submitter) : null;
        const fd = new FormData(form, submitter);
        const show = (v) => (typeof v === 'string' ? v : '@' + v.name + ':' + v.type + ':' + v.size);
        const entries = [...fd.entries()].map(([k, v]) => [k, show(v)]);
        const crlf = (s) => s.replace(/\r\n|\r|\n/g, '\r\n');
        const pairs = [...fd.entries()].map(([k, v]) => [crlf(k), crlf(typeof v === 'string' ? v : v.name)]);
        const urlencoded = new URLSearchParams(pairs).toString();
        const bytes = Uint8Array.from(atob(job.body), (ch) => ch.charCodeAt(0));
        const back = await new Response(bytes, { headers: { 'content-type': job.contentType } }).formData();
        const parsed = [...back.entries()].map(([k, v]) => [k, show(v)]);
        const over = (attr, prop) => (submitter && submitter.hasAttribute(attr) ? submitter[prop] : form[prop]);
        return { entries, urlencoded, parsed, method: over('formmethod', 'formMethod') || form.method,
                 enctype: over('formenctype', 'formEnctype') || form.enctype };
      }, job));
    }
    for (let i = 0; i < jobs.forms.length; ++i) {
      await page.goto(base + '/page/' + i);
      const got = new Promise((done) => { record = done; });
      const navigated = page.waitForNavigation({ waitUntil: 'load' });
      await page.evaluate((sel) => {
        document.getElementById('f').requestSubmit(sel ? document.querySelector(sel) : null);
      }, jobs.forms[i].submitter);
      out.submitted.push(await got);
      await navigated;
      record = null;
    }
    await page.setContent('<!doctype html><html><body></body></html>');
    for (const html of jobs.implicit) {
      await page.evaluate((html) => {
        document.body.innerHTML = html;
        window.fvSubmitter = null;
        document.addEventListener('submit', (e) => {
          e.preventDefault();
          window.fvSubmitter = e.submitter ? e.submitter.id : '';
        }, { capture: true, once: true });
      }, html);
      await page.focus('#t');
      await page.keyboard.press('Enter');
      out.implicit.push(await page.evaluate(() => window.fvSubmitter));
    }
    await page.setContent('<!doctype html><html><body></body></html>');
    for (const job of jobs.invalid) {
      out.invalid.push(await page.evaluate((job) => {
        document.body.innerHTML = job.html;
        let events = [];
        let submitted = false;
        const onInvalid = (e) => {
          events.push(e.target.id);
          if (e.target.hasAttribute('data-prevent')) e.preventDefault();
        };
        const onSubmit = (e) => { submitted = true; e.preventDefault(); };
        document.addEventListener('invalid', onInvalid, true);
        document.addEventListener('submit', onSubmit, true);
        const form = document.getElementById('f');
        const submitter = document.getElementById(job.submitter);
        submitter.focus();
        form.requestSubmit(submitter);
        const submitEvents = events;
        const focused = document.activeElement && document.activeElement !== document.body ? document.activeElement.id : '';
        events = [];
        const reportResult = form.reportValidity();
        document.removeEventListener('invalid', onInvalid, true);
        document.removeEventListener('submit', onSubmit, true);
        return { submitEvents, submitted, focused, reportEvents: events, reportResult };
      }, job));
    }
  } finally {
    await browser.close();
    server.close();
  }
  process.stdout.write(JSON.stringify(out));
})().catch((e) => {
  process.stderr.write(String((e && e.stack) || e));
  process.exit(1);
});
