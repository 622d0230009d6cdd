# One JPEG 2000 input found by mutation (see hostile.inc).
HOSTILE_FILE=hang_jpx_m0124.j2k
HOSTILE_REF=opj_decompress
source "$ROOT/bench/cases/hostile.inc"
