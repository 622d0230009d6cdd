# The self-test's capture case, 20 rounds: the test invoice rendered as a plain PDF is
# recognised, completed, confirmed and exported as XRechnung, against pdftotext -layout of the
# same PDF plus xmllint --noout of the test invoice's XML, 20 times.
BENCH_NAME="self-test capture: recognise and export vs pdftotext -layout + xmllint"

bench_setup() {
  need_pkg poppler-utils libxml2-utils
  export BENCH_CAPTURE="$BENCH_OUT/selftest-capture"
  mkdir -p "$BENCH_CAPTURE"
  "$BENCH_BIN/SelfTestCapture" --write "$BENCH_CAPTURE"
}

bench_ours() { "$BENCH_BIN/SelfTestCapture" "$BENCH_CAPTURE" 20; }

bench_ref() {
  local i
  for i in $(seq 20); do
    pdftotext -layout "$BENCH_CAPTURE/sicht.pdf" "$BENCH_CAPTURE/sicht.txt"
    xmllint --noout "$BENCH_CAPTURE/rechnung.xml"
  done
}
