#pragma once
// For the chat window's tests: the shipped help and chat packs read through the built language
// library, the chat window's settings back on their defaults, and finding a link of the page.

#include "app/help/FolvaneApp.Help.h"
#include "app/help/FolvaneApp.HelpProvider.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Settings.h"
#include "app/window/FolvaneApp.HelpChatDialog.h"
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"

#include <QFile>
#include <QPointF>

#include <memory>

class THelpChatPacks {
public:
  // False when the language library is not built.
  bool Install()
  {
    if (!QFile::exists(FV_BINARY_DIR "/libFolvaneLanguages.so")) return false;
    FBinder = std::make_unique<TfvLibraryBinder>(QStringLiteral(FV_BINARY_DIR));
    FvLanguageResetForTests(FBinder.get(), QStringLiteral("de"));
    FvHelpSetLanguageSource([] { return QStringLiteral("de"); });
    TfvLibraryBinder* binder = FBinder.get();
    FvHelpSetLibraryReader([binder](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
      return binder->Read(AKind, AName, ABytes);
    });
    FvHelpResetCache();
    return true;
  }
  ~THelpChatPacks()
  {
    FvHelpChatShutdown();
    FvHelpSetLibraryReader({});
    FvHelpSetLanguageSource({});
    FvHelpResetCache();
    if (FBinder) FvLanguageResetForTests(nullptr, QStringLiteral("de"));
  }

private:
  std::unique_ptr<TfvLibraryBinder> FBinder;
};

inline void ResetChatBounds(int ALeft = -1, int ATop = -1, int AWidth = 560, int AHeight = 680)
{
  TfvSettings& s = FvSettings();
  s.SetInt(QStringLiteral("hilfechat.links"), ALeft);
  s.SetInt(QStringLiteral("hilfechat.oben"), ATop);
  s.SetInt(QStringLiteral("hilfechat.breite"), AWidth);
  s.SetInt(QStringLiteral("hilfechat.hoehe"), AHeight);
}

// A point of the laid-out page (document coordinates) on the link with exactly that target,
// the lowest one (of the newest turn) when several have it; false when the page shows none.
inline bool FindLinkPoint(THtmlViewer* AViewer, const QString& AHref, QPointF& APoint)
{
  THtmlViewerViewport* port = AViewer->Viewport();
  const float height = port->GetDocumentHeight();
  const float width = port->DocumentViewportWidth();
  for (float y = height - 1; y > 0; y -= 3)
    for (float x = 1; x < width; x += 4)
      if (port->LinkHrefAt(QPointF(x, y)) == AHref) {
        // Off the edge where the scan met it, when the link is there too.
        const QPointF inner(x + 2, y - 2);
        APoint = port->LinkHrefAt(inner) == AHref ? inner : QPointF(x, y);
        return true;
      }
  return false;
}
