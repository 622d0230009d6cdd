# Ten new digital IDs (RSA-2048 key, self-signed certificate with e-mail and extended key usage,
# PKCS#12 with 10,000 iterations) against openssl req -x509 plus openssl pkcs12 -export. Key
# generation dominates and its time varies with the primes found, hence ten of them.
BENCH_NAME="create 10 digital IDs vs openssl req+pkcs12"
export BENCH_COUNT=10

bench_setup() { need_pkg openssl; }

bench_ours() { "$BENCH_BIN/CreateDigitalId" "$BENCH_OUT" "$BENCH_COUNT"; }

bench_ref() {
  local i
  for ((i = 0; i < BENCH_COUNT; ++i)); do
    openssl req -x509 -newkey rsa:2048 -nodes -days 1826 -subj "/O=Folvane/CN=Bench $i/emailAddress=bench@example.org" \
      -addext "keyUsage=critical,digitalSignature,nonRepudiation" \
      -addext "extendedKeyUsage=1.3.6.1.4.1.311.10.3.12,emailProtection" \
      -keyout "$BENCH_OUT/ref-$i.key" -out "$BENCH_OUT/ref-$i.pem" 2>/dev/null || return 1
    openssl pkcs12 -export -inkey "$BENCH_OUT/ref-$i.key" -in "$BENCH_OUT/ref-$i.pem" -name "Bench $i" \
      -iter 10000 -passout pass:bench -out "$BENCH_OUT/ref-$i.p12" || return 1
  done
}
