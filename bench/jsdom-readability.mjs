// Readability over jsdom for the files named on the command line: each page read, built into a
// jsdom document and its primary content extracted; prints the seconds of one pass over all
// pages (reading and start-up not counted). The npm folder is the first argument.
//
// jsdom keeps memory from every document it has queried, even after window.close(): one pass
// over all pages in one process ends near 3.4 GB of Node's 4 GB heap, a second runs out of it,
// and each slows down as the heap fills. The pages go through in batches of 100, each in a
// worker of its own whose heap (under a gigabyte) ends with it.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const kBatch = 100;

if (isMainThread) {
  const [root, ...files] = process.argv.slice(2);
  let seconds = 0, sink = 0;
  for (let i = 0; i < files.length; i += kBatch) {
    const [s, n] = await new Promise((resolve, reject) => {
      const w = new Worker(new URL(import.meta.url), { workerData: { root, files: files.slice(i, i + kBatch) } });
      w.once('message', resolve);
      w.once('error', reject);
      w.once('exit', (code) => { if (code !== 0) reject(new Error(`worker exited with ${code}`)); });
    });
    seconds += s;
    sink += n;
  }
  if (sink === 0) throw new Error('no content extracted');
  console.log(seconds.toFixed(3));
} else {
  const { root, files } = workerData;
  const require = createRequire(`${root}/`);
  const { JSDOM, VirtualConsole } = require(`${root}/jsdom`);
  const { Readability } = require(`${root}/@mozilla/readability`);
  const quiet = new VirtualConsole();
  const pages = files.map((f) => readFileSync(f, 'utf8'));
  let sink = 0;
  const t0 = process.hrtime.bigint();
  for (const p of pages) {
    const { window } = new JSDOM(p, { virtualConsole: quiet });
    const article = new Readability(window.document).parse();
    sink += article ? article.length : 0;
    window.close();
  }
  parentPort.postMessage([Number(process.hrtime.bigint() - t0) / 1e9, sink]);
}
