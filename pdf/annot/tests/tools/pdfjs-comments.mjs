// Prints, for each PDF given after the pdfjs-dist folder, one JSON line with what pdf.js reads
// of every annotation of every page for comparing comments: id, subtype, rectangle, colour,
// author, contents, modification date, review state, reply target and number of ink points.
import { readFileSync } from "node:fs";
import path from "node:path";

const [root, ...files] = process.argv.slice(2);
const pdfjs = await import(path.join(root, "legacy/build/pdf.mjs"));
pdfjs.GlobalWorkerOptions.workerSrc = path.join(root, "legacy/build/pdf.worker.mjs");

const round = (v) => (typeof v === "number" ? Math.round(v * 100) / 100 : v);

for (const file of files) {
  try {
    const data = new Uint8Array(readFileSync(file));
    const doc = await pdfjs.getDocument({ data, verbosity: 0, isEvalSupported: false }).promise;
    const pages = [];
    for (let i = 1; i <= doc.numPages; i++) {
      const page = await doc.getPage(i);
      const annots = await page.getAnnotations({ intent: "any" });
      pages.push(annots.map((a) => ({
        id: a.id, subtype: a.subtype, rect: a.rect ? Array.from(a.rect, round) : null,
        color: a.color ? Array.from(a.color) : null, author: a.titleObj?.str ?? "",
        contents: a.contentsObj?.str ?? "", date: a.modificationDate ?? null,
        state: a.state ?? null, stateModel: a.stateModel ?? null, irt: a.inReplyTo ?? null,
        inkPoints: a.inkLists ? a.inkLists.reduce((n, l) => n + l.length, 0) : null,
      })));
    }
    console.log(JSON.stringify({ file, pages }));
    await doc.destroy();
  } catch (e) {
    console.log(JSON.stringify({ file, error: String(e) }));
  }
}
