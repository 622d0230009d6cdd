# Converting the annotation and form folders (6.3 and 6.4) of the veraPDF PDF_A-2b corpus to
# PDF/A-2b, file by file, against Ghostscript's PDF/A-2 output on the same files.
BENCH_NAME="PDF/A-2b conversion: veraPDF 6.3 + 6.4 folders vs gs -dPDFA=2"

bench_setup() {
  need_pkg ghostscript
  export BENCH_FOLDER="$BENCH_OUT/convert-pdfa-annots-in"
  rm -rf "$BENCH_FOLDER"
  mkdir -p "$BENCH_FOLDER"
  cp -r "$FV_CORPUS/veraPDF-corpus/PDF_A-2b/6.3 Annotations" "$FV_CORPUS/veraPDF-corpus/PDF_A-2b/6.4 Interactive forms" \
    "$BENCH_FOLDER/"
}

bench_ours() { "$BENCH_BIN/ConvertPdfA" "$BENCH_FOLDER" "$BENCH_OUT/convert-pdfa-annots-ours" 2b; }

bench_ref() {
  mkdir -p "$BENCH_OUT/convert-pdfa-annots-gs"
  find "$BENCH_FOLDER" -name '*.pdf' -exec sh -c 'i=0; for f; do i=$((i+1));
    gs -q -dBATCH -dNOPAUSE -dSAFER -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite \
      -sOutputFile="$0/$i.pdf" "$f" >/dev/null 2>&1; done; true' "$BENCH_OUT/convert-pdfa-annots-gs" {} +
}
