# One JBIG2 input found by mutation (see hostile.inc).
HOSTILE_FILE=hang_jbig2_h3_m0707.bin
HOSTILE_REF=jbig2dec
source "$ROOT/bench/cases/hostile.inc"
