#pragma once
// A test device that writes each call as one line of text, with numbers rounded to three
// decimals, so renderer tests compare readable call lists.

#include "pdf/render/Folvane.Device.h"

#include <QString>
#include <QStringList>

class TRecordingDevice : public TpdfDevice {
public:
  QStringList Lines;
  bool SoftMasks = false;  // whether to claim soft-mask support
  bool WithPaths = false;  // append the path's verbs and points to fills, strokes and clips

  QString Text() const { return Lines.join(u'\n'); }
  // The lines without page start and end.
  QStringList Body() const;

  static QString Num(double V);
  static QString Mat(const TpdfMatrix& M);
  static QString Col(const TpdfRGBA& C);
  static QString PathText(const TpdfPath& P);

protected:
  void DoBeginPage(int AWidthPx, int AHeightPx, const TpdfRGBA& ABackground) override;
  void DoEndPage() override;
  void DoSave() override;
  void DoRestore() override;
  void DoClipPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd) override;
  void DoFillPath(const TpdfPath& APath, const TpdfMatrix& AMatrix, bool AEvenOdd,
                  const TpdfRGBA& AColor, const QString& ABlend) override;
  void DoStrokePath(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfStrokeStyle& AStyle,
                    const TpdfRGBA& AColor, const QString& ABlend) override;
  void DoDrawImage(const TpdfBitmap& ABitmap, const TpdfMatrix& AMatrix, const TpdfRGBA& AColor,
                   double AAlpha, bool AInterpolate, const QString& ABlend) override;
  void DoFillGradient(const TpdfPath& APath, const TpdfMatrix& AMatrix, const TpdfGradient& AGradient,
                      double AAlpha, const QString& ABlend) override;
  void DoBeginGroup(double AAlpha, const QString& ABlend, bool AKnockout) override;
  void DoEndGroup() override;
  bool DoSupportsSoftMask() const override { return SoftMasks; }
  void DoBeginSoftMask(bool ALuminosity, const TpdfRGBA& ABackdrop) override;
  TpdfSoftMaskRef DoEndSoftMask(const QByteArray& ATransfer) override;
  void DoBeginMasked(const TpdfSoftMaskRef& AMask) override;
  void DoEndMasked(const TpdfSoftMaskRef& AMask) override;

private:
  QString PathPart(const TpdfPath& P) const;
};
