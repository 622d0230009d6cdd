# The self-test's opening and navigation cases, 20 rounds: the main window opens the self-test's
# three-page PDF, renders the visible pages and the thumbnails, changes pages and zooms, against
# pdftoppm drawing the same three pages at the widths the window rendered (thumbnail, whole page,
# 64, 100 and 125 %, page width) 20 times.
BENCH_NAME="self-test viewing: open, thumbnails, pages, zoom vs pdftoppm"

bench_setup() {
  need_pkg poppler-utils
  export BENCH_PDF="$BENCH_OUT/selftest-viewing.pdf"
  "$BENCH_BIN/SelfTestViewing" --write "$BENCH_PDF"
  mkdir -p "$BENCH_OUT/selftest-viewing-ref"
}

bench_ours() { "$BENCH_BIN/SelfTestViewing" "$BENCH_PDF" 20; }

bench_ref() {
  local i w
  for i in $(seq 20); do
    for w in 136 376 634 793 992 1058; do
      pdftoppm -scale-to-x "$w" -scale-to-y -1 "$BENCH_PDF" "$BENCH_OUT/selftest-viewing-ref/p$w"
    done
  done
}
