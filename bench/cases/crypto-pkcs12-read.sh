# Reading 100 digital-ID files (RSA-2048, openssl's default AES-256/PBKDF2 protection with
# 2048 iterations and a SHA-256 MAC) against openssl pkcs12 -noout -passin on each.
BENCH_NAME="PKCS#12 read x100 vs openssl pkcs12 -noout"

bench_setup() {
  export BENCH_IN=$BENCH_OUT/pkcs12-100
  if [[ ! -s $BENCH_IN/id-099.p12 ]]; then
    rm -rf "$BENCH_IN.tmp" && mkdir -p "$BENCH_IN.tmp"
    (
      cd "$BENCH_IN.tmp"
      openssl req -x509 -newkey rsa:2048 -nodes -keyout id.key -subj /CN=Bench -days 30 -out id.pem 2>/dev/null
      for i in $(seq -w 0 99); do
        openssl pkcs12 -export -in id.pem -inkey id.key -name "ID $i" -passout pass:bench -out "id-0$i.p12"
      done
      rm -f id.key
    )
    mv "$BENCH_IN.tmp" "$BENCH_IN"
  fi
}

bench_ours() { "$BENCH_BIN/ReadPkcs12" "$BENCH_IN" bench; }
bench_ref() {
  local f
  for f in "$BENCH_IN"/*.p12; do openssl pkcs12 -noout -passin pass:bench -in "$f"; done
}
