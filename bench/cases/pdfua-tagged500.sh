# Accessibility validation (PDF/UA-1 with the PDF/A checks of its UA mode) of a 500-page tagged
# LibreOffice export, against pdfinfo -struct-text (poppler walks the same structure tree and
# marked content; Debian packages no PDF/UA checker) on the same file.
BENCH_NAME="PDF/UA-1 validation: 500-page tagged export vs pdfinfo -struct-text"

bench_setup() {
  need_pkg poppler-utils libreoffice-writer-nogui
  export BENCH_PDF="$BENCH_OUT/tagged500.pdf"
  if [[ ! -s "$BENCH_PDF" ]]; then
    python3 "$ROOT/bench/cases/struct-text-source.py" > "$BENCH_OUT/tagged500.fodt"
    local profile
    profile=$(mktemp -d)
    soffice -env:UserInstallation=file://"$profile" --headless --convert-to \
      'pdf:writer_pdf_Export:{"UseTaggedPDF":{"type":"boolean","value":"true"}}' \
      --outdir "$BENCH_OUT" "$BENCH_OUT/tagged500.fodt" >/dev/null 2>&1
    rm -rf "$profile"
  fi
}

bench_ours() { "$BENCH_BIN/ValidateUA" "$BENCH_PDF" >/dev/null; }

bench_ref() { pdfinfo -struct-text "$BENCH_PDF" >/dev/null; }
