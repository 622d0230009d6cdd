// Prints, for each PDF given after the pdfjs-dist folder, one JSON line with pdf.js's optional
// content configuration: the Order tree as pdf.js reads it and every group's name and default
// visibility (intent "any", so usage dictionaries do not change it).
import { readFileSync } from "node:fs";
import path from "node:path";

const [root, ...files] = process.argv.slice(2);
const pdfjs = await import(path.join(root, "legacy/build/pdf.mjs"));
pdfjs.GlobalWorkerOptions.workerSrc = path.join(root, "legacy/build/pdf.worker.mjs");

for (const file of files) {
  try {
    const data = new Uint8Array(readFileSync(file));
    const doc = await pdfjs.getDocument({ data, verbosity: 0, isEvalSupported: false }).promise;
    const config = await doc.getOptionalContentConfig({ intent: "any" });
    const groups = {};
    for (const [id, group] of Object.entries(config.getGroups() ?? {})) groups[id] = { name: group.name, visible: group.visible };
    console.log(JSON.stringify({ file, order: config.getOrder(), groups }));
    await doc.destroy();
  } catch (e) {
    console.log(JSON.stringify({ file, error: String(e) }));
  }
}
