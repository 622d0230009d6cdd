# Reading 1,000 CII invoices into the invoice model, against xmllint parsing the same files.
# The files are the CII invoices of the public corpus (XRechnung test suite, ZUGFeRD corpus,
# EN 16931 examples), repeated until there are 1,000.
BENCH_NAME="CII read, 1,000 invoices"

bench_setup() {
  need_pkg libxml2-utils
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_DIR=$BENCH_OUT/read-cii-1000
  export BENCH_DIR
  [[ -s $BENCH_DIR/0999.xml ]] && return 0
  rm -rf "$BENCH_DIR" && mkdir -p "$BENCH_DIR"
  local -a src
  mapfile -t src < <( { find "$corpus/xrechnung-testsuite/src/test" -name '*_uncefact.xml';
                        find "$corpus/zugferd-corpus/XML-Rechnung/CII" "$corpus/zugferd-corpus/ZUGFeRDv2/correct" \
                             "$corpus/en16931-cen/cii/examples" -name '*.xml'; } | sort)
  ((${#src[@]})) || { echo "no CII invoices under $corpus" >&2; return 1; }
  local i
  for ((i = 0; i < 1000; i++)); do
    cp "${src[i % ${#src[@]}]}" "$(printf '%s/%04d.xml' "$BENCH_DIR" "$i")"
  done
}

bench_ours() { "$BENCH_BIN/ReadCii" "$BENCH_DIR"/*.xml; }
bench_ref() { xmllint --noout "$BENCH_DIR"/*.xml; }
