# The headless accessibility check (--pdfua, one run per file; PDF/UA-2 files by their claim)
# over every file of the veraPDF PDF/UA corpus, against pdfinfo -struct-text (poppler walks the
# same structure trees; Debian packages no PDF/UA checker) over the same files.
BENCH_NAME="--pdfua over the veraPDF PDF/UA corpus vs pdfinfo -struct-text"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_LIST="$BENCH_OUT/pdfua-corpus.list"
  find "$FV_CORPUS/veraPDF-corpus/PDF_UA-1" "$FV_CORPUS/veraPDF-corpus/PDF_UA-2" -name '*.pdf' | LC_ALL=C sort > "$BENCH_LIST"
}

bench_ours() {
  local f
  while IFS= read -r f; do "$ROOT/build/folvane" --pdfua "$f" >/dev/null || true; done < "$BENCH_LIST"
}

bench_ref() {
  local f
  while IFS= read -r f; do pdfinfo -struct-text "$f" >/dev/null 2>&1 || true; done < "$BENCH_LIST"
}
