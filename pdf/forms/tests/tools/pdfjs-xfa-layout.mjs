// pdf.js's XFA layout of a file, as one JSON line: pages, the first page's content area, the
// size of every positioned subform in page order (CSS pixels are points here) and, per page,
// the fields ([name, type, value]; a radio button carries its group's name and value) and the
// texts of the draws.
// Usage: node pdfjs-xfa-layout.mjs <pdfjs-dist root> <file.pdf>
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [root, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(root + "/legacy/build/pdf.mjs").href);
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), enableXfa: true, verbosity: 0 }).promise;
const px = (v) => parseFloat(v ?? "0");
const out = { pages: doc.numPages, contentArea: null, positioned: [], perPage: [] };
const classes = (n) => n?.attributes?.class ?? [];
const text = (n) => {
  if (!n) return "";
  if (n.name === "#text" || (typeof n.value === "string" && !n.children)) return n.value ?? "";
  const inner = (n.children ?? []).map(text).join("");
  return n.name === "p" || n.name === "br" ? inner + "\n" : inner;
};
const walk = (n, page, group) => {
  if (!n) return;
  const cls = classes(n);
  const style = n.attributes?.style ?? {};
  if (cls.includes("xfaContentarea") && !out.contentArea)
    out.contentArea = [px(style.left), px(style.top), px(style.width), px(style.height)];
  if (cls.includes("xfaWrapper") && (n.children ?? []).some((c) => classes(c).includes("xfaPosition") && classes(c).includes("xfaSubform")))
    out.positioned.push([px(style.width), px(style.height)]);
  if (cls.includes("xfaDraw")) {
    const t = text(n).trim();
    if (t) page.draws.push(t);
    return;
  }
  if (cls.includes("xfaExclgroup")) group = { name: n.attributes?.xfaName ?? "", radios: [] };
  if (cls.includes("xfaField")) {
    const name = n.attributes?.xfaName ?? "";
    const find = (m) => (m?.name === "input" || m?.name === "textarea" || m?.name === "select" ? m : (m?.children ?? []).map(find).find(Boolean));
    const ui = find(n);
    if (!ui) return;
    const a = ui.attributes ?? {};
    if (a.type === "radio") {
      const entry = [group?.name ?? name, "radio", ""];
      page.fields.push(entry);
      group?.radios.push([entry, a.checked ? a.xfaOn : null]);
    } else if (a.type === "checkbox") {
      page.fields.push([name, "checkbox", a.checked ? "on" : "off"]);
    } else if (ui.name === "select") {
      page.fields.push([name, "choice", a.value ?? ""]);
    } else {
      page.fields.push([name, "text", a.value ?? text(ui)]);
    }
    return;
  }
  (n.children ?? []).forEach((c) => walk(c, page, group));
  if (cls.includes("xfaExclgroup")) {
    const on = group.radios.map(([, v]) => v).find((v) => v !== null) ?? "";
    for (const [entry] of group.radios) entry[2] = on;
  }
};
for (const p of doc.allXfaHtml?.children ?? []) {
  const page = { fields: [], draws: [] };
  walk(p, page, null);
  out.perPage.push(page);
}
console.log(JSON.stringify(out));
