// The reference for RecalculateForm: pdf.js's form functions (the scripting source inside
// pdfjs-dist's sandbox build, run in node's vm) recalculating a chain of N text fields, each
// the sum of the one before through AFSimple_Calculate, after the first is set to VALUE.
// Usage: node pdfjs-recalculate.mjs SANDBOX.mjs N VALUE   (prints the last field's value)
import fs from "node:fs";
import vm from "node:vm";
const [sandboxFile, count, value] = process.argv.slice(2);
const line = fs.readFileSync(sandboxFile, "utf8").split("\n").find(l => l.includes("initSandbox: initSandbox"));
const source = JSON.parse(line.slice(line.indexOf("["), line.lastIndexOf("]") + 1)).join("\n");
const ctx = { callExternalFunction: () => {} };
vm.createContext(ctx);
vm.runInContext(source, ctx);
const n = Number(count);
const objects = {};
for (let i = 1; i <= n; i++)
  objects["f" + i] = [{ id: i + "R", type: "text", name: "f" + i, value: "1", rect: [0, 0, 1, 1], actions: {} }];
ctx.pdfjsScripting.initSandbox({ data: { objects, calculationOrder: [], appInfo: { platform: "Linux", language: "de-DE" }, docInfo: {} } });
ctx.N = n;
ctx.V = value;
vm.runInContext(`
  getField("f1").value = V;
  for (let i = 2; i <= N; i++) {
    event = { value: getField("f" + i).value, rc: true, willCommit: true, target: {} };
    AFSimple_Calculate("SUM", "f" + (i - 1));
    getField("f" + i).value = event.value;
  }
`, ctx);
console.log(String(vm.runInContext(`getField("f" + N).value`, ctx)));
