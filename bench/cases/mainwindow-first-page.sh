# Start to first painted page: the main window opens a 1,008-page PDF (tracemonkey.pdf 72
# times) and paints its first page, against pdftoppm drawing page 1 at 96 dpi.
BENCH_NAME="main window first page: 1008-page PDF vs pdftoppm"

bench_setup() {
  need_pkg poppler-utils qpdf
  export BENCH_PDF="$BENCH_OUT/pages1008.pdf"
  if [[ ! -s "$BENCH_PDF" ]]; then
    local src="$FV_CORPUS/pdfjs-test-pdfs/tracemonkey.pdf" list=()
    for _ in $(seq 72); do list+=("$src"); done
    qpdf --empty --pages "${list[@]}" -- "$BENCH_PDF"
  fi
  mkdir -p "$BENCH_OUT/mainwindow-ref"
}

bench_ours() { "$BENCH_BIN/MainWindowFirstPage" "$BENCH_PDF"; }

bench_ref() { pdftoppm -r 96 -f 1 -l 1 "$BENCH_PDF" "$BENCH_OUT/mainwindow-ref/first"; }
