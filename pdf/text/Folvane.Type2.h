#pragma once
// Type 2 charstrings: the glyph run that turns one glyph of a CFF program into an unhinted
// outline in glyph space and its advance width. Hints are only counted to skip mask bytes.
//
// Damaged charstrings are interpreted as far as they go. Limits: 96 operands, 10 nested
// subroutine levels, accented characters (endchar with four operands) 3 runs deep, and a work
// budget per glyph (charstring tokens interpreted, points drawn) whose excess raises
// EpdfFontError. Threads: a run touches only its own state, the borrowed program (read only)
// and the target path.

#include "pdf/text/Folvane.Path.h"

class TpdfCffProgram;

// Bias of a subroutine INDEX of ACount items.
int PdfType2Bias(int ACount);

// Runs glyph AGid of AFont at depth 0 and offset (0, 0), appending to APath; AWidth receives
// the glyph's width in glyph units. False when AGid lies outside the CharStrings; raises
// EpdfFontError when the work budget is exceeded.
bool PdfType2GlyphRun(const TpdfCffProgram& AFont, int AGid, TpdfPath& APath, double& AWidth);
