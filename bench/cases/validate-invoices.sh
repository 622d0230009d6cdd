# Validating e-invoices: the EN 16931 CII examples, copied to 1,005 files, read and validated by
# us, against Saxon running the official CEN validation XSLT over the same folder (one JVM,
# the style sheet compiled once).
BENCH_NAME="validate 1,005 CII invoices (EN 16931)"

bench_setup() {
  need_pkg libsaxonhe-java default-jre-headless
  BENCH_INPUT=$BENCH_OUT/validate-cii
  BENCH_XSLT=$ROOT/../shared/corpus/en16931-cen/cii/xslt/EN16931-CII-validation.xslt
  export BENCH_INPUT BENCH_XSLT
  if [[ ! -d $BENCH_INPUT ]]; then
    mkdir -p "$BENCH_INPUT.tmp"
    local examples=("$ROOT"/../shared/corpus/en16931-cen/cii/examples/*.xml) i f
    for ((i = 0; i < 1005; i++)); do
      f=${examples[$((i % ${#examples[@]}))]}
      cp "$f" "$BENCH_INPUT.tmp/$(printf '%04d' "$i").xml"
    done
    mv "$BENCH_INPUT.tmp" "$BENCH_INPUT"
  fi
}

bench_ours() { "$BENCH_BIN/ValidateInvoices" "$BENCH_INPUT"; }
bench_ref() {
  rm -rf "$BENCH_OUT/validate-cii-svrl"; mkdir -p "$BENCH_OUT/validate-cii-svrl"
  java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform -s:"$BENCH_INPUT" -xsl:"$BENCH_XSLT" \
    -o:"$BENCH_OUT/validate-cii-svrl"
}
