# Verifying 1,000 XAdES-signed invoices (ours, RSA-2048, SHA-256), ours in one process against
# xmlsec1 --verify on the same files (one run per file, as its command line takes one document).
BENCH_NAME="XML signature verification, 1,000 invoices"

bench_setup() {
  need_pkg xmlsec1 openssl
  local corpus=${FV_CORPUS_DIR:-$ROOT/../shared/corpus}
  BENCH_DIR=$BENCH_OUT/verify-xml-1000
  export BENCH_DIR
  [[ -s $BENCH_DIR/signed/0999.xml ]] && return 0
  rm -rf "$BENCH_DIR" && mkdir -p "$BENCH_DIR"/{in,signed}
  openssl req -x509 -nodes -newkey rsa:2048 -keyout "$BENCH_DIR/key.pem" -out "$BENCH_DIR/cert.pem" \
    -days 3650 -subj "/CN=Bench Signer" 2>/dev/null
  openssl pkcs8 -topk8 -nocrypt -in "$BENCH_DIR/key.pem" -outform DER -out "$BENCH_DIR/key.der"
  openssl x509 -in "$BENCH_DIR/cert.pem" -outform DER -out "$BENCH_DIR/cert.der"
  local -a src
  mapfile -t src < <(find "$corpus/en16931-cen/ubl/examples" "$corpus/en16931-cen/cii/examples" -name '*.xml' | sort)
  ((${#src[@]})) || { echo "no invoices under $corpus" >&2; return 1; }
  local i
  for ((i = 0; i < 1000; i++)); do
    cp "${src[i % ${#src[@]}]}" "$(printf '%s/in/%04d.xml' "$BENCH_DIR" "$i")"
  done
  "$BENCH_BIN/SignXml" sign "$BENCH_DIR/key.der" "$BENCH_DIR/cert.der" "$BENCH_DIR/signed" "$BENCH_DIR"/in/*.xml >/dev/null
}

bench_ours() { "$BENCH_BIN/SignXml" verify "$BENCH_DIR"/signed/*.xml; }
bench_ref() {
  local f
  for f in "$BENCH_DIR"/signed/*.xml; do
    xmlsec1 --verify --trusted-pem "$BENCH_DIR/cert.pem" --id-attr:Id SignedProperties --id-attr:Id KeyInfo "$f" 2>/dev/null || return 1
  done
}
