# Validating the whole veraPDF corpus folder (about 2700 small PDFs) as PDF/A-2b, against
# `qpdf --check` of every file as a floor: no PDF/A validator runs here, and qpdf only checks
# the structure, which is part of what we judge.
BENCH_NAME="PDF/A-2b validation: veraPDF corpus vs qpdf --check"

bench_setup() {
  need_pkg qpdf
  export BENCH_FOLDER="$FV_CORPUS/veraPDF-corpus"
}

bench_ours() { "$BENCH_BIN/ValidatePdfA" "$BENCH_FOLDER" 2b; }

bench_ref() {
  find "$BENCH_FOLDER" -name '*.pdf' -exec sh -c 'for f; do qpdf --check "$f" >/dev/null 2>&1; done; true' _ {} +
}
