#pragma once
// A host for driving panels without a window, and small helpers shared by the panel tests.
#include "app/document/FolvaneApp.Document.h"
#include "app/document/FolvaneApp.PanelSources.h"
#include "app/panels/FolvaneApp.Panels.h"
#include "app/window/FolvaneApp.PageView.h"
#include "pdf/core/Folvane.Document.h"
#include "platform/testing/FvTestUtil.h"

#include <QDir>
#include <QImage>

#include <memory>

class TTestHost : public TfvHost {
public:
  TfvDocument* Doc = nullptr;
  TfvPageView* View = nullptr;
  QStringList Commands;
  QStringList Errors;
  QStringList Opened;

  TfvDocument* ActiveDocument() override { return Doc; }
  TfvPageView* ActiveView() override { return View; }
  void Execute(const QString& ACommand) override { Commands << ACommand; }
  void OpenData(const QString& AName, const QByteArray&) override { Opened << AName; }
  void ShowError(const QString& AText) override { Errors << AText; }
};

// Installs panel sources for its lifetime and gives the previous ones back: the registry belongs
// to the program and outlives each test.
class TScopedPanelSources {
public:
  explicit TScopedPanelSources(TfvPanelSources ASources) : FSaved(FvPanelSources()) { FvSetPanelSources(std::move(ASources)); }
  ~TScopedPanelSources() { FvSetPanelSources(FSaved); }
  TScopedPanelSources(const TScopedPanelSources&) = delete;
  TScopedPanelSources& operator=(const TScopedPanelSources&) = delete;

private:
  TfvPanelSources FSaved;
};

inline QString CorpusPath(const QString& ARelative) { return FvTestCorpusDir() + u'/' + ARelative; }

inline std::unique_ptr<TfvDocument> OpenPdf(const QString& APath)
{
  const QByteArray data = FvTestReadFile(APath);
  if (data.isEmpty()) return nullptr;
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(APath, data, QString());
  return doc;
}

inline std::unique_ptr<TfvDocument> BlankPages(int ACount, double AWidth = 612, double AHeight = 792)
{
  TpdfDocument pdf;
  for (int i = 0; i < ACount; ++i) pdf.InsertPage(i, TpdfRect::Create(0, 0, AWidth, AHeight));
  auto doc = std::make_unique<TfvDocument>();
  doc->LoadPdf(QString(), pdf.SaveToBytes(), QString());
  return doc;
}

// Writes a picture of the widget to build/test-output for looking at.
inline QImage Shot(QWidget& AWidget, const QString& AName)
{
  const QString dir = QStringLiteral(FV_BINARY_DIR "/test-output/panels");
  QDir().mkpath(dir);
  const QImage image = AWidget.grab().toImage();
  image.save(dir + u'/' + AName + QStringLiteral(".png"));
  return image;
}
