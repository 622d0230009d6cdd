#!/usr/bin/env bash
# Makes the LibreOffice exports the structure tests compare with pdfinfo: every
# libreoffice/*.fodt becomes libreoffice/<name>.pdf (tagged), and every twins/*.fodt becomes
# twins/<name>-tagged.pdf and twins/<name>-untagged.pdf. Run by hand after changing a
# source (needs soffice: Debian libreoffice-writer-nogui); the PDFs are committed so that the
# tests need no LibreOffice.
set -euo pipefail
cd "$(dirname "$0")"
export_pdf() {  # <source.fodt> <out folder> <tagged true|false>
  local profile
  profile=$(mktemp -d)
  soffice -env:UserInstallation=file://"$profile" --headless --convert-to \
    "pdf:writer_pdf_Export:{\"UseTaggedPDF\":{\"type\":\"boolean\",\"value\":\"$3\"}}" --outdir "$2" "$1" >/dev/null
  rm -rf "$profile"
}
for src in libreoffice/*.fodt; do
  export_pdf "$src" libreoffice true
done
for src in twins/*.fodt; do
  name=$(basename "$src" .fodt)
  tmp=$(mktemp -d)
  export_pdf "$src" "$tmp" true
  mv "$tmp/$name.pdf" "twins/$name-tagged.pdf"
  export_pdf "$src" "$tmp" false
  mv "$tmp/$name.pdf" "twins/$name-untagged.pdf"
  rmdir "$tmp"
done
