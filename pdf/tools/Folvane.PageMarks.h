#pragma once
// Page marks: headers and footers with placeholders and Bates numbers, a rotated text
// watermark and a background colour, stamped onto a range of pages, and the removal of exactly
// what these routines added. Everything drawn sits in a pagination artifact whose property list
// names the tool under the private key FVTool. Page ranges are zero-based indexes, empty for
// all pages.
//
// Errors: EpdfError for page indexes outside the document (pages processed before keep their
// change) and from the writer fonts.

#include "pdf/core/Folvane.Document.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

struct TpdfHeaderFooter {
  QString HeaderLeft, HeaderCenter, HeaderRight, FooterLeft, FooterCenter, FooterRight;
  QString FontFamily;
  double FontSize = 9;
  double Color[3] = {0, 0, 0};
  double MarginX = 36;
  double MarginY = 24;
  QString BatesPrefix, BatesSuffix;
  int32_t BatesStart = 1;
  int32_t BatesDigits = 6;
  QString FileName, Title;

  static TpdfHeaderFooter Default();
};

struct TpdfWatermark {
  QString Text;
  QString FontFamily;
  double FontSize = 0;  // 0 or below: sized to 70 % of the crop box diagonal
  double Color[3] = {0.6, 0.6, 0.6};
  double Opacity = 0.3;
  double Angle = 45;
  bool Behind = false;

  static TpdfWatermark Default();
};

enum TpdfToolKind : uint8_t { tkHeaderFooter, tkWatermark, tkBackground };
using TpdfToolKinds = uint8_t;  // bit (1 << kind)
constexpr TpdfToolKinds PdfToolKindsAll = 7;
constexpr TpdfToolKinds PdfToolKindBit(TpdfToolKind AKind) { return static_cast<TpdfToolKinds>(1u << AKind); }

// The slot template with its placeholders filled in (page number AIndex + 1 of APageCount,
// Bates value ABates, date AToday).
QString PdfExpandHeaderFooter(const QString& ATemplate, const TpdfHeaderFooter& ASettings, int32_t AIndex,
                              int32_t APageCount, int64_t ABates, const QDate& AToday);

// AToday defaults to the local date.
void PdfAddHeaderFooter(TpdfDocument& ADocument, const TpdfHeaderFooter& ASettings, const std::vector<int32_t>& APages,
                        QDate AToday = QDate());
void PdfAddWatermark(TpdfDocument& ADocument, const TpdfWatermark& AWatermark, const std::vector<int32_t>& APages);
void PdfAddBackground(TpdfDocument& ADocument, double R, double G, double B, const std::vector<int32_t>& APages);
// Removes the tool content of the kinds from every page; the number of pages changed.
int32_t PdfRemoveToolContent(TpdfDocument& ADocument, TpdfToolKinds AKinds);
// The size a watermark of AFontSize <= 0 gets: 70 % of the diagonal for text AWidth100 wide at
// size 100, clamped to 8 … 300.
double PdfWatermarkAutoSize(double AWidth100, double ADiagonal);
