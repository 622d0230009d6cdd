# Validating one small e-invoice on the command line, as a user checks an invoice that came in:
# much of it is the start of the program and the schema compiled for it. folvane --validate
# (schema and the EN 16931 rules) against xmllint --schema (the schema alone) on a CEN CII
# example; twenty calls per run, so that the times stand above the timer's 10 ms steps; memory
# is one call's peak.
BENCH_NAME="--validate one CII invoice x20 vs xmllint --schema"

bench_setup() {
  need_pkg libxml2-utils
  export BENCH_XML=$ROOT/../shared/corpus/en16931-cen/cii/examples/CII_example1.xml
  export BENCH_XSD=$ROOT/einvoice/xml/schemas/cii/CrossIndustryInvoice_100pD16B.xsd
}

bench_ours() { for _ in $(seq 20); do "$BENCH_BIN/../folvane" --validate "$BENCH_XML" >/dev/null; done; }
bench_ref() { for _ in $(seq 20); do xmllint --noout --schema "$BENCH_XSD" "$BENCH_XML" 2>/dev/null; done; }
