# Checking the signatures of trusted lists (a LOTL signed RSA-SHA256, a national list RSA-SHA256
# and one ECDSA-SHA256, made by the test fixture script with xmlsec1 --sign), 300 rounds, each
# against its announced certificate; ours in one process, xmlsec1 --verify once per file.
BENCH_NAME="Trusted-list signature check, 3 lists x 300"

bench_setup() {
  need_pkg xmlsec1 openssl
  BENCH_DIR=$BENCH_OUT/verify-trust-list
  export BENCH_DIR
  [[ -s $BENCH_DIR/b.xml ]] && return 0
  rm -rf "$BENCH_DIR"
  bash "$ROOT/app/certs/tests/make-eutl-fixtures.sh" "$BENCH_DIR" http://127.0.0.1:9 >/dev/null
}

bench_ours() {
  "$BENCH_BIN/VerifyTrustList" 300 "$BENCH_DIR/LOTL.xml" "$BENCH_DIR/lotl.pem" "$BENCH_DIR/A.xml" "$BENCH_DIR/opA.pem" \
    "$BENCH_DIR/b.xml" "$BENCH_DIR/opB.pem"
}
bench_ref() {
  local i
  for ((i = 0; i < 300; i++)); do
    xmlsec1 --verify --trusted-pem "$BENCH_DIR/lotl.pem" "$BENCH_DIR/LOTL.xml" 2>/dev/null &&
      xmlsec1 --verify --trusted-pem "$BENCH_DIR/opA.pem" "$BENCH_DIR/A.xml" 2>/dev/null &&
      xmlsec1 --verify --trusted-pem "$BENCH_DIR/opB.pem" "$BENCH_DIR/b.xml" 2>/dev/null || return 1
  done
}
