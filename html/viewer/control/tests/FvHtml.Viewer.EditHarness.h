#pragma once
// What the editing tests share: an editable viewer with the test host behind it, key scripts
// ("ab{Left}{BS}" types, moves and deletes), pointer drags on the canvas and the document text
// as the viewer shows it. Header-only; test code.
#include "html/viewer/control/FvHtml.Viewer.Canvas.h"
#include "html/viewer/control/FvHtml.Viewer.Control.h"
#include "html/viewer/control/FvHtml.Viewer.Viewport.h"
#include "html/viewer/control/tests/FvHtml.Viewer.EditHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

struct TFvEditFixture {
  std::unique_ptr<THtmlViewer> Viewer;
  std::unique_ptr<THtmlViewerTestEditHost> Host;
  THtmlViewerViewport* V = nullptr;
};

inline TFvEditFixture FvEditOpen(const QString& AHtml, int AWidth = 400, int AHeight = 300)
{
  TFvEditFixture F;
  F.Viewer = std::make_unique<THtmlViewer>();
  F.Viewer->resize(AWidth, AHeight);
  F.Viewer->SetContentPadding(0);
  F.Viewer->show();
  F.V = F.Viewer->Viewport();
  F.Host = std::make_unique<THtmlViewerTestEditHost>(F.V);
  F.Host->Load(AHtml);
  return F;
}

inline void FvEditKey(THtmlViewerViewport* AV, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier,
                      const QString& AText = QString())
{
  QKeyEvent E(QEvent::KeyPress, AKey, AMods, AText);
  QCoreApplication::sendEvent(AV->Canvas(), &E);
}

// Plain characters are typed; {Name} is a key: Left Right Up Down Home End PgUp PgDn, Ctrl… and
// Shift… forms of them, BS, Del, CtrlBS, Enter, ShiftEnter, Tab, ShiftTab, Undo, Redo, Bold.
inline bool FvEditRunScript(THtmlViewerViewport* AV, const QString& AScript)
{
  struct TKey {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
  };
  static const TKey kKeys[] = {
      {"Left", Qt::Key_Left, Qt::NoModifier},           {"Right", Qt::Key_Right, Qt::NoModifier},
      {"Up", Qt::Key_Up, Qt::NoModifier},               {"Down", Qt::Key_Down, Qt::NoModifier},
      {"Home", Qt::Key_Home, Qt::NoModifier},           {"End", Qt::Key_End, Qt::NoModifier},
      {"PgUp", Qt::Key_PageUp, Qt::NoModifier},         {"PgDn", Qt::Key_PageDown, Qt::NoModifier},
      {"CtrlLeft", Qt::Key_Left, Qt::ControlModifier},  {"CtrlRight", Qt::Key_Right, Qt::ControlModifier},
      {"CtrlHome", Qt::Key_Home, Qt::ControlModifier},  {"CtrlEnd", Qt::Key_End, Qt::ControlModifier},
      {"ShiftLeft", Qt::Key_Left, Qt::ShiftModifier},   {"ShiftRight", Qt::Key_Right, Qt::ShiftModifier},
      {"ShiftEnd", Qt::Key_End, Qt::ShiftModifier},     {"ShiftUp", Qt::Key_Up, Qt::ShiftModifier},
      {"ShiftDown", Qt::Key_Down, Qt::ShiftModifier},     {"BS", Qt::Key_Backspace, Qt::NoModifier},
      {"Del", Qt::Key_Delete, Qt::NoModifier},          {"CtrlBS", Qt::Key_Backspace, Qt::ControlModifier},
      {"Enter", Qt::Key_Return, Qt::NoModifier},        {"ShiftEnter", Qt::Key_Return, Qt::ShiftModifier},
      {"Tab", Qt::Key_Tab, Qt::NoModifier},             {"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier},
      {"Undo", Qt::Key_Z, Qt::ControlModifier},         {"Redo", Qt::Key_Y, Qt::ControlModifier},
      {"Bold", Qt::Key_B, Qt::ControlModifier},
  };
  for (qsizetype I = 0; I < AScript.size(); ++I) {
    if (AScript[I] == u'{') {
      const qsizetype End = AScript.indexOf(u'}', I);
      if (End < 0) return false;
      const QString Name = AScript.mid(I + 1, End - I - 1);
      I = End;
      bool Found = false;
      for (const TKey& K : kKeys)
        if (Name == QLatin1String(K.Name)) {
          FvEditKey(AV, K.Key, K.Mods);
          Found = true;
        }
      if (!Found) return false;
      continue;
    }
    // A character outside the BMP arrives as one key event with its pair.
    qsizetype Len = AScript[I].isHighSurrogate() && I + 1 < AScript.size() ? 2 : 1;
    FvEditKey(AV, Qt::Key_unknown, Qt::NoModifier, AScript.mid(I, Len));
    I += Len - 1;
  }
  return true;
}

// A key script cut into its keys, each a script of its own ("a{Left}" gives "a", "{Left}").
inline QStringList FvEditScriptKeys(const QString& AScript)
{
  QStringList Keys;
  for (qsizetype I = 0; I < AScript.size();) {
    qsizetype Len = AScript[I].isHighSurrogate() && I + 1 < AScript.size() ? 2 : 1;
    if (AScript[I] == u'{') {
      const qsizetype End = AScript.indexOf(u'}', I);
      Len = End < 0 ? AScript.size() - I : End - I + 1;
    }
    Keys.append(AScript.mid(I, Len));
    I += Len;
  }
  return Keys;
}

// The document's text as the viewer shows it: lines joined by "\n", no-break spaces as spaces,
// each line's white space collapsed and trimmed, list markers and empty lines dropped.
inline QString FvEditShownText(THtmlViewerViewport* AV)
{
  AV->SelectAll();
  QString Text = SelectionClipboardText(AV->GetSelectedText());
  Text.replace(QChar(0xA0), u' ').replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList Lines;
  for (const QString& L : Text.split(u'\n')) {
    QString S = L.simplified();
    // List markers are generated text, not the document's.
    if (S.size() >= 2 && QStringView(u"\u2022\u25E6\u25AA").contains(S[0]) && S[1] == u' ') S = S.mid(2);
    if (!S.isEmpty()) Lines.append(S);
  }
  return Lines.join(u'\n');
}

// A primary-button event; a move holds the button unless AHeld says otherwise.
inline void FvEditMouse(THtmlViewerViewport* AV, QEvent::Type AType, const QPointF& APoint,
                        Qt::KeyboardModifiers AMods = Qt::NoModifier, Qt::MouseButtons AHeld = Qt::LeftButton)
{
  QWidget* C = AV->Canvas();
  const Qt::MouseButtons Buttons = AType == QEvent::MouseButtonRelease ? Qt::NoButton : AHeld;
  const Qt::MouseButton Button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent E(AType, APoint, C->mapToGlobal(APoint), Button, Buttons, AMods);
  QCoreApplication::sendEvent(C, &E);
}

// Press at AFrom, move in steps to ATo, release there.
inline void FvEditDrag(THtmlViewerViewport* AV, const QPointF& AFrom, const QPointF& ATo,
                       Qt::KeyboardModifiers AMods = Qt::NoModifier)
{
  FvEditMouse(AV, QEvent::MouseButtonPress, AFrom, AMods);
  for (int I = 1; I <= 4; ++I) FvEditMouse(AV, QEvent::MouseMove, AFrom + (ATo - AFrom) * (I / 4.0), AMods);
  FvEditMouse(AV, QEvent::MouseButtonRelease, ATo, AMods);
}

// The token rectangle of the first image, or a null rectangle.
inline QRectF FvEditImageRect(THtmlViewerViewport* AV)
{
  AV->EnsureSelectionTokens();
  for (const THtmlSelectableTextToken& T : AV->SelectionTokens())
    if (T.IsImage) return T.Rect;
  return QRectF();
}
