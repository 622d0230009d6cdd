# Decoding a large baseline 4:2:0 JPEG (the libjpeg-turbo test photo tiled 24 × 24, 5448 × 3576
# pixels, quality 90) to PPM: our decoder against djpeg. Both write to /dev/null.
BENCH_NAME="decode JPEG 5448x3576 (djpeg)"

bench_setup() {
  need_pkg libjpeg-turbo-progs
  local src="$ROOT/../shared/corpus/libjpeg-turbo-testimages/testimages/testorig.ppm"
  export BENCH_IN="$BENCH_OUT/decode-jpeg-big.jpg"
  if [[ ! -s "$BENCH_IN" ]]; then
    python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
parts = d.split(maxsplit=4)
w, h, px = int(parts[1]), int(parts[2]), parts[4]
rows = [px[y * w * 3:(y + 1) * w * 3] * 24 for y in range(h)]
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w * 24, h * 24) + b"".join(rows) * 24)
' "$src" > "$BENCH_OUT/decode-jpeg-big.ppm"
    cjpeg -quality 90 -outfile "$BENCH_IN" "$BENCH_OUT/decode-jpeg-big.ppm"
    rm -f "$BENCH_OUT/decode-jpeg-big.ppm"
  fi
}

bench_ours() { "$BENCH_BIN/DecodeJpeg" "$BENCH_IN" /dev/null; }

bench_ref() { djpeg -pnm -outfile /dev/null "$BENCH_IN"; }
