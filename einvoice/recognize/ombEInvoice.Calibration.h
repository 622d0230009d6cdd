#pragma once
// Confidence calibration: a table of calibrated probabilities per header field and per tenth
// of the raw confidence, read from a JSON document ("ombEInvoice-calibration/1"). While one is
// loaded, the recognizer's last step replaces raw confidences by calibrated ones.
//
// The table is process-wide and unguarded: loaded and read on the thread that recognises.

#include "einvoice/model/ombEInvoice.Extract.h"

#include <QString>

inline constexpr const char* EiCalibrationSchema = "ombEInvoice-calibration/1";

// Empties the table, then reads the document. True for an empty text (no calibration) and for
// an accepted document; false for text that is no object of that schema with a "fields"
// object (the table stays empty). Raises EFvJsonError for an array element that is no number;
// the table then keeps what was written before it.
bool EiLoadCalibration(const QString& AJson);
bool EiCalibrationLoaded();
// The confidence divided by 10 (truncated) and clamped to 0..10.
int EiConfidenceBucket(int AConfidence);
// The calibrated confidence in percent (5..99), or the raw one without a table cell.
int EiCalibratedConfidence(TeiFieldKey AKey, int AConfidence);
