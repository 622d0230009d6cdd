# A page listing one 250 MB Flate stream twelve times (see hostile.inc).
HOSTILE_FILE=flate-250MB-x12.pdf
HOSTILE_REF=pdftotext
source "$ROOT/bench/cases/hostile.inc"
