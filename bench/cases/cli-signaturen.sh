# "--signaturen" of the program against pdfsig on the same files: the LaTeX sources
# documentation (5.8 MB) signed three times by our --signieren (RSA, P-256, RSA), each
# signature an incremental update. Both check every signature; pdfsig without OCSP, ours with
# nothing to fetch (the IDs carry no revocation addresses).
BENCH_NAME="--signaturen (3 signatures, 5.8 MB) vs pdfsig"

bench_setup() {
  need_pkg poppler-utils libnss3-tools openssl
  export BENCH_IN=$BENCH_OUT/cli-signaturen
  local src
  src=$(source2e_pdf)
  if [[ ! -s $BENCH_IN/.complete ]]; then
    rm -rf "$BENCH_IN" && mkdir -p "$BENCH_IN/config"
    (
      cd "$BENCH_IN"
      openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -subj "/CN=Bench RSA" -days 30 -out rsa.pem 2>/dev/null
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -subj "/CN=Bench EC" \
        -days 30 -out ec.pem 2>/dev/null
      for k in rsa ec; do openssl pkcs12 -export -inkey $k.key -in $k.pem -passout pass:bench -out $k.p12; done
      mkdir nss && certutil -N -d sql:nss --empty-password
      for k in rsa ec; do certutil -A -d sql:nss -n $k -t CT,C,C -i $k.pem; done
      "$ROOT/build/folvane" --signieren "$src" one.pdf rsa.p12 bench --config="$BENCH_IN/config" >/dev/null
      "$ROOT/build/folvane" --signieren one.pdf two.pdf ec.p12 bench --config="$BENCH_IN/config" >/dev/null
      "$ROOT/build/folvane" --signieren two.pdf signed.pdf rsa.p12 bench --config="$BENCH_IN/config" >/dev/null
      rm -f rsa.key ec.key one.pdf two.pdf
    )
    touch "$BENCH_IN/.complete"
  fi
}

bench_ours() { "$BENCH_BIN/../folvane" --signaturen "$BENCH_IN/signed.pdf" --config="$BENCH_IN/config" >/dev/null; }
bench_ref() { pdfsig -nssdir "sql:$BENCH_IN/nss" -no-ocsp "$BENCH_IN/signed.pdf" >/dev/null 2>&1; }
