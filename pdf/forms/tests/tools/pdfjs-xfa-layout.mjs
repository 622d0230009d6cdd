// pdf.js's XFA layout of a file, as one JSON line: pages, the first page's content area and the
// size of every positioned subform in page order (CSS pixels are points here).
// Usage: node pdfjs-xfa-layout.mjs <pdfjs-dist root> <file.pdf>
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [root, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(root + "/legacy/build/pdf.mjs").href);
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), enableXfa: true, verbosity: 0 }).promise;
const px = (v) => parseFloat(v ?? "0");
const out = { pages: doc.numPages, contentArea: null, positioned: [] };
const walk = (n) => {
  if (!n) return;
  const cls = n.attributes?.class ?? [];
  const style = n.attributes?.style ?? {};
  if (cls.includes("xfaContentarea") && !out.contentArea)
    out.contentArea = [px(style.left), px(style.top), px(style.width), px(style.height)];
  if (cls.includes("xfaWrapper") && (n.children ?? []).some((c) => (c.attributes?.class ?? []).includes("xfaPosition")))
    out.positioned.push([px(style.width), px(style.height)]);
  (n.children ?? []).forEach(walk);
};
for (const page of doc.allXfaHtml?.children ?? []) walk(page);
console.log(JSON.stringify(out));
