// The form functions of pdf.js (the scripting source inside pdfjs-dist's sandbox build) run in
// node's vm with the text fields a = 2 and b = 3.5 (or
// those of a JSON object given as the second argument); each stdin line is evaluated there and its
// outcome printed as "type:text" (or "throw:name").
import fs from "node:fs";
import vm from "node:vm";
const file = process.argv[2];
const line = fs.readFileSync(file, "utf8").split("\n").find(l => l.includes("initSandbox: initSandbox"));
const start = line.indexOf("[");
const end = line.lastIndexOf("]");
const source = JSON.parse(line.slice(start, end + 1)).join("\n");
const messages = [];
const ctx = { callExternalFunction: (name, args) => { if (name === "send") messages.push(args[0]); } };
vm.createContext(ctx);
vm.runInContext(source, ctx);
const fields = process.argv[3] ? JSON.parse(process.argv[3]) : { a: "2", b: "3.5" };
const objects = {};
let id = 1;
for (const [name, value] of Object.entries(fields))
  objects[name] = [{ id: String(id++) + "R", type: "text", name, value, rect: [0, 0, 1, 1], actions: {} }];
ctx.pdfjsScripting.initSandbox({ data: { objects, calculationOrder: [], appInfo: { platform: "Linux", language: "de-DE" }, docInfo: {} } });
const input = fs.readFileSync(0, "utf8").split("\n").filter(Boolean);
for (const code of input) {
  let out;
  try {
    const v = vm.runInContext(code, ctx);
    out = (v === null ? "object" : typeof v) + ":" + String(v);
  } catch (e) {
    out = "throw:" + e.name;
  }
  console.log(out);
}
