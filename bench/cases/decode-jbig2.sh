# JBIG2: every page of the largest corpus stream (17 pages of text: symbol dictionaries and
# text regions, 2320 x 3408 each), decoded five times and packed as PDF samples, against
# jbig2dec decoding the same file five times (writing PBM to /dev/null).
BENCH_NAME="JBIG2: 002.jb2 (17 pages) x5 vs jbig2dec"

bench_setup() {
  need_pkg jbig2dec
  export BENCH_IN="$FV_CORPUS/jbig2-pdfbox/src/test/resources/images/002.jb2"
  export BENCH_REPEAT=5
}

bench_ours() { "$BENCH_BIN/DecodeJbig2" "$BENCH_IN" "$BENCH_REPEAT"; }

bench_ref() {
  local i
  for ((i = 0; i < BENCH_REPEAT; ++i)); do jbig2dec -q -t pbm -o /dev/null "$BENCH_IN"; done
}
