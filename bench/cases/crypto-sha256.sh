# SHA-256 over 256 MB against openssl dgst on the same file.
BENCH_NAME="SHA-256, 256 MB"

bench_setup() {
  export BENCH_IN=$BENCH_OUT/random-256mb.bin
  if [[ ! -s $BENCH_IN ]]; then
    head -c 268435456 /dev/urandom > "$BENCH_IN.tmp"
    mv "$BENCH_IN.tmp" "$BENCH_IN"
  fi
}

bench_ours() { "$BENCH_BIN/HashFile" "$BENCH_IN"; }
bench_ref() { openssl dgst -sha256 "$BENCH_IN"; }
