#!/usr/bin/env bash
# Drives the dock demo under Xvfb with a window manager: drags the "props" tab out of the main
# window with xdotool, checks that it floats, drags it onto the document group's tab strip and
# checks that it is docked again. Screenshots of both states go to OUTDIR.
# Usage: dock-drag-xdotool.sh DEMO OUTDIR. Exit 77 (skip) when a tool is missing, unless CI=true.
set -euo pipefail
demo=$1
out=$2
mkdir -p "$out"

for tool in Xvfb openbox xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing tool: $tool"
    if [[ "${CI:-}" == "true" ]]; then exit 1; fi
    exit 77
  fi
done

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x900x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
read -r -u "$fd" display
export DISPLAY=":$display"
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)

log="$out/demo.log"
QT_QPA_PLATFORM=xcb "$demo" "$out/profiles" >"$log" 2>"$out/demo.err" &
pids+=($!)

# Waits until the demo printed its Nth state block (one per settled layout change).
wait_state() {
  local n=$1
  for _ in $(seq 1 2400); do
    if [[ $(grep -c '^END$' "$log" 2>/dev/null || true) -ge $n ]]; then return 0; fi
    sleep 0.05
  done
  echo "the demo printed no state block $n"; cat "$out/demo.err"; exit 1
}
# The last reported line for a panel: "STATE id where x y".
state_of() { grep "^STATE $1 " "$log" | tail -1; }
# Waits until the last report puts panel $1 at $2 ("docked", "floating"); the demo also reports
# again when the window manager moves its window, so block counts alone say nothing.
wait_where() {
  for _ in $(seq 1 2400); do
    if [[ $(grep -c '^END$' "$log" 2>/dev/null || true) -ge 1 ]]; then
      read -r _ _ w _ _ <<<"$(state_of "$1")"
      if [[ "$w" == "$2" ]]; then return 0; fi
    fi
    sleep 0.05
  done
  echo "panel $1 never reported as $2"; cat "$out/demo.err"; exit 1
}

# Waits until the demo acknowledged its Nth pointer event of kind $1 ("press", "release"):
# proof that the application, not only the X server, has seen it. With a third argument it
# waits that many steps and answers instead of failing.
wait_input() {
  for _ in $(seq 1 "${3:-2400}"); do
    if [[ $(grep -c "^INPUT $1 " "$log" 2>/dev/null || true) -ge $2 ]]; then return 0; fi
    sleep 0.05
  done
  [[ -n ${3:-} ]] && return 1
  echo "the demo never received mouse $1 number $2"; cat "$out/demo.err"; exit 1
}
presses=0
# x0 y0 x1 y1 panel: press, leave the tab strip, glide to the target, release. On a loaded
# machine the window manager may still be placing the window when the press comes, which then
# lands beside it: a press the demo never saw is let go and made again where the panel now is.
drag() {
  presses=$((presses + 1))
  local x0=$1 y0=$2 attempt
  for attempt in 1 2 3 4; do
    xdotool mousemove "$x0" "$y0"
    xdotool mousedown 1
    if wait_input press "$presses" 200; then break; fi
    xdotool mouseup 1
    if (( attempt == 4 )); then
      echo "the demo never received mouse press number $presses"; cat "$out/demo.err"; exit 1
    fi
    read -r _ _ _ x0 y0 <<<"$(state_of "$5")"
  done
  set -- "$x0" "$y0" "$3" "$4"
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(( $1 + ($3 - $1) * i / 10 )) $(( $2 + 20 + ($4 - $2 - 20) * i / 10 ))
    sleep 0.05
  done
  xdotool mousemove "$3" "$4"
  sleep 0.2
  xdotool mouseup 1
  wait_input release "$presses"
}

wait_state 1
# Let the window manager map, place and activate the window before real input reaches it:
# the demo reports again after every move, so wait until a second passes without a report.
for _ in $(seq 1 60); do
  n=$(grep -c '^END$' "$log" || true)
  sleep 1
  [[ $(grep -c '^END$' "$log" || true) -eq $n ]] && break
done
read -r _ _ where x y <<<"$(state_of props)"
[[ "$where" == docked ]] || { echo "props starts $where"; exit 1; }
drag "$x" "$y" 1120 420 props
wait_where props floating
sleep 0.3
import -window root "$out/1-floated.png"
read -r _ _ where fx fy <<<"$(state_of props)"
echo "after drag out: props $where at $fx,$fy"
[[ "$where" == floating ]] || { echo "props did not float"; exit 1; }

read -r _ _ hx hy <<<"$(grep '^HEADER doc ' "$log" | tail -1)"
drag "$fx" "$fy" "$hx" "$hy" props
wait_where props docked
sleep 0.3
import -window root "$out/2-docked-back.png"
read -r _ _ where _ _ <<<"$(state_of props)"
echo "after drag back: props $where"
[[ "$where" == docked ]] || { echo "props did not dock back"; exit 1; }
echo PASSED
