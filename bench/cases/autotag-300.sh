# Automatic tagging of a 300-page text PDF (headings, paragraphs, lists, running header and
# page numbers; set by Ghostscript from generated PostScript) against pdftotext -bbox-layout
# on the same file: no Debian tool tags PDFs, and poppler's block/line/word analysis is the
# closest work a user could run.
BENCH_NAME="auto-tag 300 text pages vs pdftotext -bbox-layout"

bench_setup() {
  need_pkg ghostscript poppler-utils python3
  export TAG_PDF=$BENCH_OUT/text-300.pdf
  if [[ ! -s "$TAG_PDF" ]]; then
    python3 "$ROOT/bench/cases/text-pages.py" 300 "$BENCH_OUT/text-300.ps"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$TAG_PDF" "$BENCH_OUT/text-300.ps"
  fi
}

bench_ours() { "$BENCH_BIN/AutoTag" "$TAG_PDF" "$BENCH_OUT/text-300-tagged.pdf"; }

bench_ref() { pdftotext -bbox-layout "$TAG_PDF" "$BENCH_OUT/text-300.html"; }
