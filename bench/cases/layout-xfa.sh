# Laying out a dynamic XFA form of 2,000 flowing rows of four positioned subforms (rectangles,
# a line, an arc) over 50 pages, and saving, against pdf.js building its XFA layout of the same
# file in node (enableXfa, every page's layout tree).
BENCH_NAME="dynamic XFA layout, 2000 rows vs pdf.js enableXfa (node)"

bench_setup() {
  need_pkg nodejs
  export BENCH_IN="$BENCH_OUT/xfa-2000.pdf"
  "$BENCH_BIN/LayoutXfa" --make 2000 "$BENCH_IN"
  export BENCH_JS="$BENCH_OUT/pdfjs-xfa.mjs" PDFJS_ROOT="$(npm root -g)/pdfjs-dist"
  cat >"$BENCH_JS" <<'JS'
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
const [root, file] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(root + "/legacy/build/pdf.mjs").href);
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), enableXfa: true, verbosity: 0 }).promise;
console.log(doc.numPages, doc.allXfaHtml.children.length);
JS
}

bench_ours() { "$BENCH_BIN/LayoutXfa" "$BENCH_IN" "$BENCH_OUT/xfa-2000-ours.pdf"; }

bench_ref() { node "$BENCH_JS" "$PDFJS_ROOT" "$BENCH_IN"; }
