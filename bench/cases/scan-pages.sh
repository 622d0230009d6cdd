# Scanning 10 colour pages at 300 dpi from SANE's test device into one PDF through FvScanPages,
# against scanimage --batch at the same settings followed by img2pdf.
BENCH_NAME="Scan 10 pages (SANE test device, colour 300 dpi) vs scanimage --batch + img2pdf"

bench_setup() {
  need_pkg sane-utils img2pdf
  export SANE_CONFIG_DIR="$BENCH_OUT/sane"
  mkdir -p "$SANE_CONFIG_DIR" "$BENCH_OUT/scan-ref"
  echo test > "$SANE_CONFIG_DIR/dll.conf"
  printf '%s\n' 'number_of_devices 1' 'mode Color' 'depth 8' 'resolution_min 1.0' 'resolution_max 1200.0' \
    'resolution_quant 1.0' 'resolution 300.0' 'test-picture "Color pattern"' 'br_x 210.0' 'br_y 297.0' \
    'geometry_max 300.0' > "$SANE_CONFIG_DIR/test.conf"
}

bench_ours() { "$BENCH_BIN/ScanPages" 10 0 300 "$BENCH_OUT/scan-ours.pdf"; }

bench_ref() {
  rm -f "$BENCH_OUT"/scan-ref/page*.png
  scanimage -d test --mode Color --resolution 300 --format=png --batch="$BENCH_OUT/scan-ref/page%02d.png" \
    --batch-count=10 2>/dev/null
  img2pdf -o "$BENCH_OUT/scan-ref.pdf" "$BENCH_OUT"/scan-ref/page*.png
}
