#!/usr/bin/env bash
# Sets up the two virtual printers of the printer hand-over watcher ("folvane --druckerwache"):
# cups-pdf queues "Folvane-Druck" (documents) and "Folvane-Rechnung" (invoices), each with a
# cups-pdf configuration of its own that writes the job as a PDF, owned by the printing user and
# readable by that user only, into the watcher's spool folder of that user
# (~/.local/share/Folvane/Drucker/Druck and .../Rechnung).
#
# Usage (as root, needs printer-driver-cups-pdf and a running cupsd):
#   scripts/printer-queues.sh            create or update both queues
#   scripts/printer-queues.sh --remove   delete both queues and their configurations
# CUPS_SERVERROOT names the configuration folder of the cupsd (default /etc/cups); CUPS_SERVER
# (read by lpadmin) the server to talk to, for a cupsd of its own.
set -euo pipefail

root="${CUPS_SERVERROOT:-/etc/cups}"
ppd="${FOLVANE_CUPS_PDF_PPD:-/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd}"
declare -A folder=([Folvane-Druck]=Druck [Folvane-Rechnung]=Rechnung)

if [[ "${1:-}" == "--remove" ]]; then
  for queue in "${!folder[@]}"; do
    lpadmin -x "$queue" 2>/dev/null || true
    rm -f "$root/cups-pdf-$queue.conf"
  done
  exit 0
fi

if [[ ! -r "$ppd" ]]; then
  echo "printer-queues: $ppd missing (install printer-driver-cups-pdf)" >&2
  exit 1
fi

for queue in "${!folder[@]}"; do
  # cups-pdf reads cups-pdf-<name>.conf for the device URI cups-pdf:/<name>.
  cat > "$root/cups-pdf-$queue.conf" <<CONF
Out \${HOME}/.local/share/Folvane/Drucker/${folder[$queue]}
# the job number in front of every name: two jobs of the same title never share a file
Label 1
UserUMask 0077
CONF
  # A scheduler that has just come up may drop the first connections: try a few times.
  for attempt in 1 2 3 4 5; do
    if lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" \
      -D "Folvane: $([[ $queue == Folvane-Rechnung ]] && echo Rechnung || echo Dokument)"; then
      break
    fi
    if (( attempt == 5 )); then
      echo "printer-queues: lpadmin failed for $queue" >&2
      exit 1
    fi
    sleep 1
  done
done
