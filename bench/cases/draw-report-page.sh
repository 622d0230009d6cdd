# One report page of 2,000 mixed items drawn at 300 dpi into a raster, as for a printer, against
# pdftoppm drawing the same page from the PDF our report drawing writes of it.
BENCH_NAME="report page 2000 items 300 dpi vs pdftoppm -r 300"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_REPORT_PDF="$BENCH_OUT/report-page.pdf"
  "$BENCH_BIN/DrawReportPage" pdf "$BENCH_REPORT_PDF"
}

bench_ours() { "$BENCH_BIN/DrawReportPage" raster 300 "$BENCH_OUT/report-page-ours.ppm"; }

bench_ref() { pdftoppm -r 300 -singlefile "$BENCH_REPORT_PDF" "$BENCH_OUT/report-page-ref"; }
