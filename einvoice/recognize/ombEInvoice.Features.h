#pragma once
// What the learners see of an invoice: the records of an address block, a text segment and a
// learning sample, and the routines that turn them into feature lists. Pure functions; any
// thread may call. Feature lists are new lists the caller owns.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "platform/learn/ombLearn.Types.h"

#include <QString>
#include <QStringList>

// An address-like block of lines, in page points (origin bottom left).
struct TeiLearnBlock {
  int32_t Page = 0;
  TeiRect R;
  QStringList Texts;  // top to bottom
  double FontSize = 0;
  double MaxFontSize = 0;
  bool Bold = false;
  bool Repeated = false;
  QString LabelText;
  bool HasPostCode = false;
  bool HasStreet = false;
  bool Boxed = false;
};

// One text segment of a line.
struct TeiLearnSegment {
  int32_t Page = 0;
  TeiRect R;
  QString Text;
  QString LeftLabel;
  QString AboveLabel;
  double FontSize = 0;
  bool Bold = false;
  bool Repeated = false;
  bool InTable = false;
  int32_t SegmentIndex = 0;
  int32_t SegmentCount = 0;
  bool LineAbove = false;
  bool LineBelow = false;
  bool InCell = false;
};

// One labelled example.
struct TeiLearnSample {
  TolFeatureList Features;
  QString ClassName;
};

// The three extractors. Page sizes of 0 or less count as A4 (595 x 842 points), a median font
// size of 0 or less as 9. AX of a column is its start relative to the table (0..1).
TolFeatureList EiBlockFeatures(const TeiLearnBlock& ABlock, double APageWidth, double APageHeight,
                               double AMedianFontSize);
TolFeatureList EiSegmentFeatures(const TeiLearnSegment& ASegment, double APageWidth, double APageHeight,
                                 double AMedianFontSize);
TolFeatureList EiColumnFeatures(const QString& AHeader, const QStringList& ACells, double AX, bool ALastColumn);

// A label as it may stand in a feature key: normalised, at most 4 words, no digit; else empty.
QString EiFeatureLabel(const QString& ALabel);
// "datum", "prozent", "betrag", "mengeeinheit", "ganz", "kennung", "text", "sonst"; empty for
// an empty cell.
QString EiCellKind(const QString& ACell);
// Share of decimal digits among the characters that are not white space; 0 without any.
double EiDigitShare(const QString& AText);
bool EiHasLegalForm(const QString& AText);
bool EiHasPhone(const QString& AText);
bool EiHasAmount(const QString& AText);

// The field learner's class name of a key ("sonst" outside the 15 learned fields), and back.
QString EiFieldClassName(TeiFieldKey AKey);
bool EiFieldOfClassName(const QString& AName, TeiFieldKey& AKey);
// The learned fields in key order.
const std::vector<TeiFieldKey>& EiLearnedFieldKeys();
