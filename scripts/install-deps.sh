#!/usr/bin/env bash
# Installs every Debian package Folvane needs to build and run; with --test also the
# outside tools the tests use as oracles. Safe to run again: it installs only what is missing.
set -euo pipefail

BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libgl-dev
  zlib1g-dev libpcre2-dev libcurl4-openssl-dev libcairo2-dev libssl-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfontconfig-dev libp11-kit-dev p11-kit-modules libfribidi-dev libharfbuzz-dev
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35 fonts-noto-core fonts-noto-cjk
  fonts-crosextra-carlito qt6-image-formats-plugins fonts-stix libwoff-dev fonts-noto-color-emoji
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-deu
  poppler-data iso-codes
  python3 xdg-utils libx11-dev libespeak-ng-dev libsane-dev libcups2-dev
)
TEST_PKGS=(
  clang libfuzzer-14-dev
  qpdf poppler-utils mupdf-tools ghostscript
  libjpeg-turbo-progs libopenjp2-tools grokj2k-tools jbig2dec libtiff-tools
  openssl libnss3-tools ca-certificates softhsm2 opensc xmlsec1 libxml2-utils liblcms2-utils fonttools python3-freetype fontconfig
  imagemagick fonts-noto-cjk librsvg2-bin libpaper-utils file tesseract-ocr libimage-exiftool-perl
  libpdfbox2-java libactivation-java libjaxb-api-java libbcprov-java libbcpkix-java
  xvfb openbox xdotool xclip x11-xkb-utils x11-utils desktop-file-utils stress-ng evince
  libsaxonhe-java default-jre-headless python3-lxml pdftk-java argyll icc-profiles-free
  nodejs mujs jq locales-all python3-numpy python3-sklearn python3-dateparser python3-stdnum iso-codes gettext
  python3-sqlparse sqlite3 miller uuid-runtime libqt6sql6-sqlite unicode-data libfribidi-bin libharfbuzz-bin python3.11-doc
  pdfgrep texlive-latex-base texlive-latex-base-doc texlive-latex-extra
  texlive-latex-recommended texlive-pictures
  libgs-common texlive-plain-generic
  img2pdf ocrmypdf python3-docx python3-openpyxl libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui unzip
  dwdiff sox ffmpeg python3-cryptography weasyprint python3-jellyfish bc
  espeak-ng pulseaudio sane-utils printer-driver-cups-pdf cups
  cups-ipp-utils texlive-extra-utils dbus
  tidy hunspell hunspell-de-de hunspell-en-us pcre2-utils
  pngcheck curl binutils strace woff-tools woff2 gifsicle
  chromium
  qt6-declarative-dev
)

want=("${BUILD_PKGS[@]}")
if [[ "${1:-}" == "--test" ]]; then
  want+=("${TEST_PKGS[@]}")
fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm test oracles: @noble/curves makes the deterministic ECDSA signatures that Debian's OpenSSL
# cannot. Pinned to 1.x, whose modules still load through require().
if [[ "${1:-}" == "--test" ]]; then
  NOBLE=@noble/curves@1.9.6
  if ! NODE_PATH=$(npm root -g 2>/dev/null) node -e "require('@noble/curves/p256')" 2>/dev/null; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    if ! command -v npm >/dev/null; then
      export DEBIAN_FRONTEND=noninteractive
      $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
    fi
    echo "install-deps: installing $NOBLE"
    $SUDO npm install -g --silent "$NOBLE" >/dev/null
  fi
  # SheetJS ssf renders spreadsheet number formats the way the spreadsheet programs do.
  SSF=ssf@0.11.2
  if ! NODE_PATH=$(npm root -g 2>/dev/null) node -e "require('ssf')" 2>/dev/null; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    echo "install-deps: installing $SSF"
    $SUDO npm install -g --silent "$SSF" >/dev/null
  fi
  # pdf.js judges the layer lists and reads form fields back. Pinned to 4.x.
  PDFJS=pdfjs-dist@4.10.38
  if [[ ! -f "$(npm root -g 2>/dev/null)/pdfjs-dist/legacy/build/pdf.mjs" ]]; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    echo "install-deps: installing $PDFJS"
    $SUDO npm install -g --silent "$PDFJS" >/dev/null
  fi
  # ibantools and jsvat judge the IBAN and VAT-id check digits of the invoice capture;
  # minisearch is the help chat's retrieval peer; csv-spectrum's cases judge the CSV reader;
  # entities is the source of tools/gen-html-entities.py (the HTML named references), parse5
  # judges the HTML parser's trees on real pages, css-color-names is the source of
  # tools/gen-css-colors.py (the CSS named colours); linebreak (UAX #14, 1.x loads through
  # require()) judges the break opportunities of the HTML line layout; mdn-data and @webref/css
  # judge the style engine's property data (inheritance, initial values, property names);
  # css-mediaquery its @media decisions, postcss on the style texts of postcss-parser-tests its
  # sheet reading, and css-tree's lexer whether the style tests' declarations are valid CSS;
  # @csstools/css-calc (with its two peers) judges the style engine's calc(), min(), max() and clamp().
  for pkg in ibantools@4.5.4 jsvat@2.5.4 minisearch@7.2.0 csv-spectrum@1.0.0 entities@6.0.1 parse5@8.1.1 css-color-names@1.0.1 \
             linebreak@1.1.0 mdn-data@2.39.0 @webref/css@8.7.8 css-mediaquery@0.1.2 postcss@8.5.33 \
             postcss-parser-tests@8.10.0 css-tree@3.2.1 @csstools/css-tokenizer@4.0.3 \
             @csstools/css-parser-algorithms@4.0.3 @csstools/css-calc@3.4.4; do
    if [[ ! -d "$(npm root -g 2>/dev/null)/${pkg%@*}" ]]; then
      SUDO=""
      if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
      echo "install-deps: installing $pkg"
      $SUDO npm install -g --silent "$pkg" >/dev/null
    fi
  done
  # css-select (on parse5's trees through the htmlparser2 adapter) and specificity judge the
  # HTML engine's selector matcher; http-cache-semantics, tough-cookie and content-disposition
  # the HTML loader's cache, cookie and download-name decisions; whatwg-url the preparation's
  # URL resolution; parse-srcset the layout's srcset candidate lists; @mozilla/readability over
  # jsdom the preparation's primary-content extraction; dompurify over jsdom the editor's paste sanitiser.
  # playwright-core drives Debian's chromium with a real mouse for the HTML viewer's selection tests.
  for pkg in css-select@7.0.0 parse5-htmlparser2-tree-adapter@8.0.2 specificity@1.0.0 \
             http-cache-semantics@4.1.1 tough-cookie@4.1.4 content-disposition@0.5.4 whatwg-url@14.2.0 \
             parse-srcset@1.0.2 @mozilla/readability@0.6.0 jsdom@26.1.0 dompurify@3.5.1 playwright-core@1.65.1; do
    if [[ ! -d "$(npm root -g 2>/dev/null)/${pkg%@*}" ]]; then
      SUDO=""
      if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
      echo "install-deps: installing $pkg"
      $SUDO npm install -g --silent "$pkg" >/dev/null
    fi
  done
  # yoga-layout judges the HTML layout kernel's flex item boxes.
  YOGA=yoga-layout@3.2.1
  if [[ ! -d "$(npm root -g 2>/dev/null)/yoga-layout" ]]; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    echo "install-deps: installing $YOGA"
    $SUDO npm install -g --silent "$YOGA" >/dev/null
  fi
  # busboy reads the form state's multipart bodies back, beside Chromium's own parser.
  BUSBOY=busboy@1.6.0
  if [[ ! -d "$(npm root -g 2>/dev/null)/busboy" ]]; then
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    echo "install-deps: installing $BUSBOY"
    $SUDO npm install -g --silent "$BUSBOY" >/dev/null
  fi
fi
