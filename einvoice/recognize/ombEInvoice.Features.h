#pragma once
// What the learners see of an invoice: the records of an address block, a text segment and a
// learning sample, and the routines that turn them into feature lists. Pure functions; any
// thread may call. Feature lists are new lists the caller owns.

#include "einvoice/model/ombEInvoice.Extract.h"
#include "einvoice/model/ombEInvoice.Layout.h"
#include "einvoice/recognize/ombLearn.Types.h"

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
