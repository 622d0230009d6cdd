#!/usr/bin/env bash
# Screenshots of the window as a user meets it: the program opened on a corpus PDF, a hybrid
# e-invoice and an XML e-invoice, in the light and the dark style, on a 1024 px and a 1920 px
# wide screen, in German and in English. Each picture is taken in its own Xvfb (with openbox)
# and a fresh settings folder, so no run sees another's state. The PNGs go to the folder given
# as the first argument (default build/window-gallery), named
# <document>-<style>-<width>-<language>.png.
#
# Usage: scripts/window-gallery.sh [OUTPUT_FOLDER]
# Needs a built program (./run.sh builds it) and Xvfb, openbox, xdotool and ImageMagick
# (scripts/install-deps.sh --test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/build/window-gallery}
program=$root/build/folvane
corpus=$(cd "$root/../shared/corpus" && pwd)
[ -x "$program" ] || { echo "window-gallery: $program is not built (run ./run.sh once)" >&2; exit 1; }
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "window-gallery: $tool is missing (scripts/install-deps.sh --test)" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A documents=(
  [pdf]="$corpus/pdfjs-test-pdfs/tracemonkey.pdf"
  [hybrid]="$corpus/zugferd-corpus/ZUGFeRDv2/correct/intarsys/EN16931/zugferd_2p0_EN16931_Einfach.pdf"
  [xml]="$corpus/en16931-cen/ubl/examples/ubl-tc434-example1.xml"
)
declare -A heights=([1024]=768 [1920]=1080)

shot() {  # document-key style width language
  local key=$1 style=$2 width=$3 lang=$4
  local height=${heights[$width]} name="$key-$style-$width-$lang"
  local home="$work/$name"
  mkdir -p "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  # A first start, except that the question about the default PDF program stays away.
  printf '{\n  "pdf.standard.nichtfragen": "1"\n}\n' >"$home/config/settings.json"
  # Xvfb picks a free display itself and writes its number.
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
  local display=":$(tr -d '[:space:]' <"$home/display")"
  for _ in $(seq 50); do DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=$display openbox >/dev/null 2>&1 &
  local wm=$!
  # A fresh home: no earlier settings, no running instance to hand the file to.
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime DISPLAY=$display \
    QT_QPA_PLATFORM=xcb "$program" "--config=$home/config" "--sprache=$lang" "--theme=$style" \
    "${documents[$key]}" >"$home/log" 2>&1 &
  local app=$!
  local window=""
  for _ in $(seq 100); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name "Folvane" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -n "$window" ]; then
    # Pages render in the background; a moment for the first ones. A first start greets with
    # "what is new": such a dialog is closed, the window itself is what the picture shows.
    sleep 3
    for _ in 1 2 3; do
      local active
      active=$(DISPLAY=$display xdotool getactivewindow 2>/dev/null || true)
      [ -z "$active" ] || [ "$active" = "$window" ] && break
      DISPLAY=$display xdotool key --window "$active" Escape 2>/dev/null || true
      sleep 1
    done
    DISPLAY=$display import -window root "$out/$name.png"
    echo "$out/$name.png"
  else
    echo "window-gallery: no window for $name:" >&2
    cat "$home/log" >&2
  fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
}

for key in pdf hybrid xml; do
  [ -f "${documents[$key]}" ] || { echo "window-gallery: ${documents[$key]} missing" >&2; exit 1; }
  for style in hell dunkel; do
    for width in 1024 1920; do
      for lang in de en; do
        shot "$key" "$style" "$width" "$lang"
      done
    done
  done
done
