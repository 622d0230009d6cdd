# The busy-dialog case's large file: the main window opens the self-test's 400-page PDF and
# paints its first page, against pdftoppm drawing page 1 of the same file at 96 dpi.
BENCH_NAME="self-test 400-page file: first painted page vs pdftoppm"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$BENCH_OUT/selftest-gross.pdf"
  "$BENCH_BIN/SelfTestLargePdf" "$BENCH_PDF" 400
  mkdir -p "$BENCH_OUT/selftest-gross-ref"
}

bench_ours() { "$BENCH_BIN/MainWindowFirstPage" "$BENCH_PDF" first; }

bench_ref() { pdftoppm -r 96 -f 1 -l 1 "$BENCH_PDF" "$BENCH_OUT/selftest-gross-ref/first"; }
