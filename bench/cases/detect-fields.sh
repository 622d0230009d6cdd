# Proposing form fields on every page of a 50-page paper-style form. No Debian tool does this
# job, so the floor is pdftotext -bbox-layout reading the text with its boxes from the same
# pages (detection reads the text the same way and the drawing on top).
BENCH_NAME="detect fields, 50-page form vs pdftotext -bbox-layout (floor)"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_IN="$BENCH_OUT/detect-fields.pdf"
  "$BENCH_BIN/DetectFields" --make 50 "$BENCH_IN"
}

bench_ours() { "$BENCH_BIN/DetectFields" "$BENCH_IN"; }

bench_ref() { pdftotext -bbox-layout "$BENCH_IN" "$BENCH_OUT/detect-fields.html"; }
