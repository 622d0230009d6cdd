// Prints, for each PDF given after the pdfjs-dist folder, one JSON line with what pdf.js reads of
// every annotation of every page (subtype, rectangle, colour, contents, quads, ink, vertices,
// line, line endings, reply target and type).
import { readFileSync } from "node:fs";
import path from "node:path";

const [root, ...files] = process.argv.slice(2);
const pdfjs = await import(path.join(root, "legacy/build/pdf.mjs"));
pdfjs.GlobalWorkerOptions.workerSrc = path.join(root, "legacy/build/pdf.worker.mjs");

const round = (v) => (typeof v === "number" ? Math.round(v * 100) / 100 : v);
const numbers = (a) => (a ? Array.from(a, round) : null);

for (const file of files) {
  try {
    const data = new Uint8Array(readFileSync(file));
    const doc = await pdfjs.getDocument({ data, verbosity: 0, isEvalSupported: false }).promise;
    const pages = [];
    for (let i = 1; i <= doc.numPages; i++) {
      const page = await doc.getPage(i);
      const annots = await page.getAnnotations({ intent: "any" });
      pages.push(annots.map((a) => ({
        id: a.id, subtype: a.subtype, rect: numbers(a.rect), color: a.color ? Array.from(a.color) : null,
        contents: a.contentsObj?.str ?? "", quads: numbers(a.quadPoints),
        ink: a.inkLists ? a.inkLists.map((l) => numbers(l)) : null, vertices: numbers(a.vertices),
        line: numbers(a.lineCoordinates), lineEndings: a.lineEndings ?? null, irt: a.inReplyTo ?? null,
        replyType: a.replyType ?? null, url: a.url ?? a.unsafeUrl ?? null, dest: a.dest ?? null,
        hasAppearance: a.hasAppearance ?? null,
      })));
    }
    console.log(JSON.stringify({ file, pages }));
    await doc.destroy();
  } catch (e) {
    console.log(JSON.stringify({ file, error: String(e) }));
  }
}
