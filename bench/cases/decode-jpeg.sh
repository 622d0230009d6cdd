# Decoding a large baseline 4:2:0 JPEG (the tiled test photo, 5448 × 3576 pixels, quality 90)
# to PPM: our decoder against djpeg (libjpeg-turbo, the fastest peer). Both write to /dev/null.
BENCH_NAME="decode JPEG 5448x3576 vs djpeg"

bench_setup() {
  need_pkg libjpeg-turbo-progs
  export BENCH_IN="$BENCH_OUT/decode-jpeg-big.jpg"
  [[ -s "$BENCH_IN" ]] || cjpeg -quality 90 -outfile "$BENCH_IN" "$(photo_ppm)"
}

bench_ours() { "$BENCH_BIN/DecodeJpeg" "$BENCH_IN" /dev/null; }

bench_ref() { djpeg -pnm -outfile /dev/null "$BENCH_IN"; }
