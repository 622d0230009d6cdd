# Validating the signature of a signed 200 MB PDF (the file of sign-200mb, signed by us at
# B-B) against pdfsig on the same file (its certificate check included, OCSP off).
BENCH_NAME="Verify signed 200 MB PDF vs pdfsig"

source "$(dirname "${BASH_SOURCE[0]}")/sign-200mb.sh"
BENCH_NAME="Verify signed 200 MB PDF vs pdfsig"
eval "sign_setup() $(declare -f bench_setup | tail -n +2)"

bench_setup() {
  sign_setup
  if [[ ! -s $BENCH_IN/signed.pdf ]]; then
    "$BENCH_BIN/SignPdf" "$BENCH_IN/big.pdf" "$BENCH_IN/id.p12" bench "$BENCH_IN/signed.pdf" >/dev/null
  fi
}

bench_ours() { "$BENCH_BIN/VerifyPdf" "$BENCH_IN/signed.pdf" >/dev/null; }
bench_ref() { pdfsig -nssdir "sql:$BENCH_IN/nss" -no-ocsp "$BENCH_IN/signed.pdf" >/dev/null 2>&1; }
