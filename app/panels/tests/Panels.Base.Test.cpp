// The panel base through a test host: refresh once per document version, errors to the host,
// toolbar buttons sending their commands, icons, and installing every panel.
#include "PanelTestUtil.h"

#include "app/shell/FolvaneApp.Theme.h"
#include "controls/ribbon/ombToolBar.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Lets the tests observe the panel base from outside. DoRefresh counts the rebuilds the base
// really asks for, Fail turns the next one into an exception, and Add passes through to
// AddToolButton with an empty second text.
class TCountingPanel : public TfvPanel {
public:
  TCountingPanel(TfvHost* AHost) : TfvPanel(nullptr, AHost) {}
  int Calls = 0;
  bool Fail = false;
  TombToolButton* Add(const QString& AGlyph, const QString& ACommand) { return AddToolButton(AGlyph, QString(), ACommand); }

protected:
  void DoRefresh() override
  {
    // Counted before the throw, so a failed rebuild still counts as one call; the no-retry test
    // depends on that.
    ++Calls;
    if (Fail) throw Exception(QStringLiteral("kaputt"));
  }
};

TEST(PanelBase, RefreshRebuildsOncePerDocumentVersionUnlessForced)
{
  TTestHost host;
  auto doc = BlankPages(1);
  TCountingPanel panel(&host);
  panel.Refresh(false);  // nothing shown yet and no document: up to date
  EXPECT_EQ(panel.Calls, 0);
  host.Doc = doc.get();
  panel.Refresh(false);
  panel.Refresh(false);
  EXPECT_EQ(panel.Calls, 1);
  // Moves the document to a new version, so the next unforced refresh rebuilds and Calls goes from
  // 1 to 2.
  doc->Changed();
  panel.Refresh(false);
  EXPECT_EQ(panel.Calls, 2);
  // The version has not moved since the last rebuild; only the forcing flag causes this one.
  panel.Refresh(true);
  EXPECT_EQ(panel.Calls, 3);
  host.Doc = nullptr;  // back to the start page
  // Losing the document counts as one change: the first of these two calls clears the panel, the
  // second finds nothing new. The shown version is then -1, the value for no document.
  panel.Refresh(false);
  panel.Refresh(false);
  EXPECT_EQ(panel.Calls, 4);
  EXPECT_EQ(panel.ShownVersion(), -1);
}

TEST(PanelBase, FailedRebuildGoesToShowErrorAndIsNotRetried)
{
  TTestHost host;
  auto doc = BlankPages(1);
  // A document is needed here, because an unforced refresh of a fresh panel without one never
  // reaches DoRefresh, and so never throws.
  host.Doc = doc.get();
  TCountingPanel panel(&host);
  panel.Fail = true;
  panel.Refresh(false);
  // A second attempt at the same version would put "kaputt" into the host's error list twice.
  panel.Refresh(false);
  EXPECT_EQ(panel.Calls, 1);
  EXPECT_EQ(host.Errors, QStringList{QStringLiteral("kaputt")});
}

TEST(PanelBase, ToolButtonSendsOnlyItsCommand)
{
  TTestHost host;
  TCountingPanel panel(&host);
  EXPECT_TRUE(panel.Bar()->isHidden());  // no buttons, no strip
  TombToolButton* b = panel.Add(QStringLiteral("bookmark"), QStringLiteral("outline.add"));
  EXPECT_FALSE(panel.Bar()->isHidden());
  EXPECT_EQ(FvTagString(b), QStringLiteral("outline.add|bookmark"));
  // Calls the handler directly, so the test needs neither a shown window nor a mouse event. The
  // tag holds command and glyph, yet the host may receive only the part before the bar.
  b->OnClick(b);
  EXPECT_EQ(host.Commands, QStringList{QStringLiteral("outline.add")});
}

TEST(PanelBase, DrawGlyphPaintsAtLeastOnePixelAndNothingForUnknownNames)
{
  QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished before the image is read.
    QPainter p(&canvas);
    FvDrawGlyph(nullptr, &p, QRectF(1, 1, 0.3, 0.3), QStringLiteral("kein_solches_symbol"), 0xFF000000, 1);
  }
  // Compared with a fresh transparent image of the same size and format, so a single touched pixel
  // fails the test.
  EXPECT_EQ(canvas, [] { QImage c(4, 4, QImage::Format_ARGB32_Premultiplied); c.fill(Qt::transparent); return c; }());
  QImage big(32, 32, QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::transparent);
  {
    QPainter p(&big);
    FvDrawGlyph(nullptr, &p, QRectF(0, 0, 32, 32), QStringLiteral("bookmark"), 0xFF000000, 1);
  }
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) painted += qAlpha(big.pixel(x, y)) > 0;
  EXPECT_GT(painted, 20);
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear before weighting: a grey of 128 gives c = 0.502 and a luminance of about 0.216, not one
// half.
double Luminance(QRgb AColor)
{
  const auto channel = [](int AValue) {
    const double c = AValue / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(AColor)) + 0.7152 * channel(qGreen(AColor)) + 0.0722 * channel(qBlue(AColor));
}

TEST(PanelBase, ToolBarGlyphsStandOutOnThePanelInBothStyles)
{
  const TfvVisualStyle before = FvThemeAktuell();
  const QString sheet = qApp->styleSheet();
  // Style and style sheet belong to the whole application. The guard holds copies and puts both
  // back however the test ends, so later tests start from the same look.
  const auto restore = qScopeGuard([before, sheet] {
    FvThemeSetAktuell(before);
    qApp->setStyleSheet(sheet);
  });
  for (const TfvVisualStyle style : {vsHell, vsDunkel}) {
    SCOPED_TRACE(FvVisualStyleValue(style).toStdString());
    FvThemeSetAktuell(style);
    qApp->setStyleSheet(FvThemeStyleSheet(FvPalette(style)));  // as the window sets it
    TTestHost host;
    TCountingPanel panel(&host);
    TombToolButton* b = panel.Add(QStringLiteral("arrow_up"), QStringLiteral("page.moveup"));
    panel.ApplyTheme(FvPalette(style));
    panel.resize(200, 100);
    const QImage bar = panel.Bar()->grab().toImage();
    const QRect r = b->geometry();
    // Takes the background from two pixels inside the button's corner, which must stay clear of
    // the glyph.
    const QRgb ground = bar.pixel(r.left() + 2, r.top() + 2);
    double best = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        // Contrast is the lighter value over the darker, each raised by 0.05: white on black gives
        // 1.05 / 0.05 = 21. The best pixel decides, since smoothed glyph edges fall below the full
        // contrast.
        const double a = Luminance(bar.pixel(x, y)) + 0.05, g = Luminance(ground) + 0.05;
        best = std::max(best, std::max(a, g) / std::min(a, g));
      }
    // Graphics that carry meaning need 3:1 against what is around them.
    EXPECT_GE(best, 3.0);
  }
}

TEST(PanelBase, InstallHandsEveryPanelToTheDockWithItsIdAndCaption)
{
  TTestHost host;
  QStringList docked;
  // Declared after the host, so the panels are destroyed before the host they point to.
  std::vector<std::unique_ptr<TfvPanel>> owned;
  const TfvSidePanels panels = FvInstallSidePanels(host, [&](const QString& AId, const QString& ACaption, TfvPanel* APanel) {
    docked << AId + u'=' + ACaption;
    owned.emplace_back(APanel);
  });
  EXPECT_EQ(docked.join(u','),
            QStringLiteral("start=Start,thumbs=Seiten,outline=Lesezeichen,tags=Tags,layers=Ebenen,"
                           "preview=Ausgabevorschau,search=Suche,attachments=Anhänge,annotations=Kommentare,"
                           "invoice=E-Rechnung,properties=Eigenschaften"));
  // Asserted, not just expected, because the loops below dereference each pointer.
  for (TfvPanel* p : panels.All()) ASSERT_NE(p, nullptr);
  EXPECT_TRUE(panels.Start->Bar()->isHidden());
  // Every panel refreshes without a document and again with one.
  auto doc = BlankPages(2);
  for (TfvPanel* p : panels.All()) p->Refresh(false);
  host.Doc = doc.get();
  for (TfvPanel* p : panels.All()) p->Refresh(false);
  EXPECT_TRUE(host.Errors.isEmpty()) << host.Errors.join(u'\n').toStdString();
}

}  // namespace
