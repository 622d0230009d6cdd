# --zugferd on every invoice PDF of the ZUGFeRD corpus (open, embed a CII invoice, convert to
# PDF/A-3b, save, check) against Ghostscript's PDF/A-3 output of the same PDFs.
BENCH_NAME="--zugferd on the corpus invoice PDFs vs gs -dPDFA=3"

bench_setup() {
  need_pkg ghostscript
  export BENCH_XML="$FV_CORPUS/en16931-cen/cii/examples/CII_example1.xml"
  export BENCH_LIST="$BENCH_OUT/zugferd-inputs.txt"
  # The same invoice PDFs for both sides.
  find "$FV_CORPUS/zugferd-corpus" -name '*.pdf' | sort > "$BENCH_LIST"
  mkdir -p "$BENCH_OUT/zugferd-ours" "$BENCH_OUT/zugferd-gs"
}

bench_ours() {
  local i=0
  while read -r f; do
    i=$((i + 1))
    "$BENCH_BIN/../folvane" --zugferd "$f" "$BENCH_XML" "$BENCH_OUT/zugferd-ours/$i.pdf" </dev/null >/dev/null 2>&1 || true
  done < "$BENCH_LIST"
}

bench_ref() {
  local i=0
  while read -r f; do
    i=$((i + 1))
    gs -q -dBATCH -dNOPAUSE -dSAFER -dPDFA=3 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite \
      -sOutputFile="$BENCH_OUT/zugferd-gs/$i.pdf" "$f" </dev/null >/dev/null 2>&1 || true
  done < "$BENCH_LIST"
}
