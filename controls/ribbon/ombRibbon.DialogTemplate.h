#pragma once
// The options dialog of a ribbon group: a non-visual object the group executes, with itself as
// context, when its option button is clicked. The one dialog it knows manages the order of a
// quick-steps group.
//
// UI thread only; nothing raises (a dialog is freed also when its run throws).

#include <QObject>
#include <QString>

#include <functional>

enum TOmbRibbonDialogKind : uint8_t { rdkNone, rdkQuickSteps };

class TOmbRibbonDialogTemplate : public QObject {
public:
  explicit TOmbRibbonDialogTemplate(QObject* AOwner = nullptr) : QObject(AOwner) {}

  TOmbRibbonDialogKind DialogKind() const noexcept { return FDialogKind; }
  void SetDialogKind(TOmbRibbonDialogKind AValue);
  const QString& Title() const noexcept { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }

  // Shows the dialog of its kind for AContext modally; false when the kind does not fit the
  // context (nothing shown).
  virtual bool Execute(QObject* AContext);

private:
  TOmbRibbonDialogKind FDialogKind = rdkNone;
  QString FTitle;
};

// The title of the quick-steps dialog when none is set.
inline QString OmbQuickStepsDialogTitle() { return QStringLiteral("QuickSteps verwalten"); }
