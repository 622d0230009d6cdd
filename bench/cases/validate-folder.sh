# Checking a folder of e-invoices: the CII invoices of the XRechnung test suite, validated by
# `folvane --rechnungen`, against Saxon running the official CEN validation XSLT over the same
# folder (one JVM, the style sheet compiled once).
BENCH_NAME="--rechnungen, XRechnung suite (CII)"

bench_setup() {
  need_pkg libsaxonhe-java default-jre-headless
  BENCH_INPUT=$BENCH_OUT/xrechnung-cii
  BENCH_XSLT=$ROOT/../shared/corpus/en16931-cen/cii/xslt/EN16931-CII-validation.xslt
  export BENCH_INPUT BENCH_XSLT BENCH_FOLVANE=$ROOT/build/folvane
  if [[ ! -d $BENCH_INPUT ]]; then
    mkdir -p "$BENCH_INPUT.tmp"
    find "$ROOT/../shared/corpus/xrechnung-testsuite/src/test" -name '*uncefact.xml' -exec cp {} "$BENCH_INPUT.tmp/" \;
    mv "$BENCH_INPUT.tmp" "$BENCH_INPUT"
  fi
}

# Exit 1 means "some invoice is invalid": the suite holds extension cases the CEN rules reject.
bench_ours() { "$BENCH_FOLVANE" --rechnungen "$BENCH_INPUT" >/dev/null || [[ $? -eq 1 ]]; }
bench_ref() {
  rm -rf "$BENCH_OUT/xrechnung-cii-svrl"; mkdir -p "$BENCH_OUT/xrechnung-cii-svrl"
  java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform -s:"$BENCH_INPUT" -xsl:"$BENCH_XSLT" \
    -o:"$BENCH_OUT/xrechnung-cii-svrl"
}
