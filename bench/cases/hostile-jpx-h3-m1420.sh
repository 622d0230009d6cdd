# One JPEG 2000 input found by mutation (see hostile.inc).
HOSTILE_FILE=hang_jpx_h3_m1420.j2k
HOSTILE_REF=opj_decompress
source "$ROOT/bench/cases/hostile.inc"
