# Verifying 1,000 detached CMS signatures (RSA-2048, SHA-256, signed attributes) against
# openssl cms -verify -noverify -binary on the same files, one run per signature.
BENCH_NAME="CMS verify x1000 vs openssl cms -verify -noverify"

bench_setup() {
  export BENCH_IN=$BENCH_OUT/cms-1000
  if [[ ! -s $BENCH_IN/sig-0999.p7s ]]; then
    rm -rf "$BENCH_IN.tmp" && mkdir -p "$BENCH_IN.tmp"
    (
      cd "$BENCH_IN.tmp"
      openssl req -x509 -newkey rsa:2048 -nodes -keyout signer.key -subj /CN=Bench -days 30 -out signer.pem 2>/dev/null
      for i in $(seq -w 0 999); do
        head -c 4096 /dev/urandom > "data-$i.bin"
        openssl cms -sign -binary -outform DER -in "data-$i.bin" -signer signer.pem -inkey signer.key -out "sig-$i.p7s"
      done
      rm -f signer.key
    )
    mv "$BENCH_IN.tmp" "$BENCH_IN"
  fi
}

bench_ours() { "$BENCH_BIN/VerifyCms" "$BENCH_IN"; }
bench_ref() {
  local i
  for i in $(seq -w 0 999); do
    openssl cms -verify -noverify -binary -inform DER -in "$BENCH_IN/sig-$i.p7s" -content "$BENCH_IN/data-$i.bin" -out /dev/null 2>/dev/null
  done
}
