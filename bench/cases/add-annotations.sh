# 50 highlights and 50 notes on each page of a 100-page document (10,000 annotations, each with
# its appearance stream), then saving, against a mutool run script doing the same (MuPDF builds
# the appearances in update()).
BENCH_NAME="add 10000 annotations + save vs mutool run"

bench_setup() {
  need_pkg mupdf-tools qpdf
  local src
  src="$(source2e_pdf)"
  export BENCH_PDF="$BENCH_OUT/pages100.pdf"
  [[ -s "$BENCH_PDF" ]] || qpdf --empty --pages "$src" 1-100 -- "$BENCH_PDF"
  export BENCH_JS="$BENCH_OUT/add-annotations.js"
  cat >"$BENCH_JS" <<'JS'
var doc = new PDFDocument(scriptArgs[0]);
var n = doc.countPages();
for (var p = 0; p < n; ++p) {
  var page = doc.loadPage(p);
  for (var i = 0; i < 50; ++i) {
    var y = 80 + i * 13;
    var h = page.createAnnotation("Highlight");
    h.setColor([1, 0.92, 0.23]);
    h.setQuadPoints([[72, y, 300, y, 72, y + 10, 300, y + 10]]);
    h.update();
    var t = page.createAnnotation("Text");
    t.setRect([320, y, 340, y + 20]);
    t.setContents("Notiz " + i);
    t.setColor([1, 0.92, 0.23]);
    t.update();
  }
}
doc.save(scriptArgs[1], "compress");
JS
}

bench_ours() { "$BENCH_BIN/AddAnnotations" "$BENCH_PDF" "$BENCH_OUT/annotated-ours.pdf"; }

bench_ref() { mutool run "$BENCH_JS" "$BENCH_PDF" "$BENCH_OUT/annotated-mutool.pdf"; }
