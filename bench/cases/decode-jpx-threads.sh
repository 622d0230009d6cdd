# As decode-jpx.sh, with every core: code-blocks decode independently, so both decoders spread
# them over threads (opj_decompress -threads N with N the number of cores).
BENCH_NAME="decode JPEG 2000 5448x3576 vs opj_decompress -threads N"

bench_setup() {
  need_pkg libopenjp2-tools
  export BENCH_IN="$BENCH_OUT/decode-jpx-big.j2k"
  [[ -s "$BENCH_IN" ]] || opj_compress -i "$(photo_ppm)" -o "$BENCH_IN" -r 20 >/dev/null
  export BENCH_THREADS=$(nproc)
}

bench_ours() { "$BENCH_BIN/DecodeJpx" --threads "$BENCH_THREADS" "$BENCH_IN" "$BENCH_OUT/decode-jpx-ours.ppm"; }

bench_ref() {
  opj_decompress -threads "$BENCH_THREADS" -i "$BENCH_IN" -o "$BENCH_OUT/decode-jpx-ref.ppm" >/dev/null
}
