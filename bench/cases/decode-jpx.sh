# Decoding the tiled test photo (5448 × 3576) encoded lossless-reversible and cut to a rate
# (opj_compress -r 20) to PPM: our decoder against opj_decompress on one thread. Both write a
# PPM file.
BENCH_NAME="decode JPEG 2000 5448x3576 vs opj_decompress -threads 1"

bench_setup() {
  need_pkg libopenjp2-tools
  export BENCH_IN="$BENCH_OUT/decode-jpx-big.j2k"
  [[ -s "$BENCH_IN" ]] || opj_compress -i "$(photo_ppm)" -o "$BENCH_IN" -r 20 >/dev/null
}

bench_ours() { "$BENCH_BIN/DecodeJpx" --threads 1 "$BENCH_IN" "$BENCH_OUT/decode-jpx-ours.ppm"; }

bench_ref() { opj_decompress -threads 1 -i "$BENCH_IN" -o "$BENCH_OUT/decode-jpx-ref.ppm" >/dev/null; }
