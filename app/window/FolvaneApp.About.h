#pragma once
// The main window's small modal dialogs of the help side: the what's-new dialog, the about box
// and the section dialog that lends one backstage section to a window (the macOS-style
// presentation of the application menu). The first two are laid out by hand: a brand band on
// the left with logo and version, a column of measured text elements on the right. Each has a
// layout self-check that returns an empty text when sound.
//
// A chosen link or a tile clicked in a section dialog is handed back as a command string to
// the caller's callback, only after the dialog is gone. In scripted mode (self-test) no window
// opens: the next scripted entry's first value, when given, is the chosen command.
//
// UI thread only. Nothing here raises except EfvScriptError of an empty scripted queue.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class TfvMainForm;
class TOmbRibbonBackstageSection;

using TfvAboutCommand = std::function<void(const QString& ACommand)>;

// Height of the text wrapped to AWidth (ceiling of the laid-out height plus 2) and width of
// the unwrapped text (ceiling), at a pixel size.
int FvDialogTextHeight(const QString& AText, int ASize, bool ABold, int AWidth);
int FvDialogTextWidth(const QString& AText, int ASize, bool ABold);

// The shared frame: background, brand band with logo and version, text elements.
class TfvBrandDialog : public QDialog {
public:
  const std::vector<QLabel*>& Texts() const { return FTexts; }
  QPushButton* CloseButton() const { return FClose; }
  QWidget* Column() const { return FColumn; }
  QWidget* Band() const { return FBand; }
  // The common self-check of text elements and the close button (AAllWrapCut: check the cut
  // of every text, else only of wrapped ones; AOverlapWide: overlaps count only when also
  // more than 1 wide).
  QString LayoutProblems(bool AAllWrapCut, bool AOverlapWide) const;

protected:
  TfvBrandDialog(const QString& ACaption, const QString& AVersion, int AColumnLeft, int AColumnWidth);
  QLabel* AddText(QWidget* AParent, const QString& AText, int ASize, uint32_t AColor, bool ABold, int ALeft, int ATop,
                  int AWidth);
  // Places the close button below AY and sizes column, band and dialog.
  void FinishLayout(int AY);

  std::vector<QLabel*> FTexts;
  QWidget* FBand = nullptr;
  QWidget* FColumn = nullptr;
  QPushButton* FClose = nullptr;
  int FColumnLeft;
  int FColumnWidth;
};

class TfvWhatsNewForm : public TfvBrandDialog {
public:
  explicit TfvWhatsNewForm(const QString& AVersion);
};

class TfvAboutForm : public TfvBrandDialog {
public:
  TfvAboutForm();
  const std::vector<QLabel*>& Links() const { return FLinks; }
  const QString& Pending() const { return FPending; }

private:
  std::vector<QLabel*> FLinks;
  QString FPending;
};

void FvShowWhatsNew();
// The start-up check: the dialog once per version (not on a first start), or on demand with
// "--neuerungen", each 800 ms after the call through the window's delay queue.
void FvWhatsNewStartupCheck(TfvMainForm* AForm);
QString FvWhatsNewDialogLayoutProblems();

void FvShowAbout(const TfvAboutCommand& ACommand);
QString FvAboutDialogLayoutProblems();

class TfvSectionDialog : public QDialog {
public:
  TfvSectionDialog(TOmbRibbonBackstageSection* ASection, const QString& ATitle, bool AHideActions);
  ~TfvSectionDialog() override;
  QWidget* Host() const { return FHost; }
  QPushButton* CloseButton() const { return FClose; }
  int ContentWidth() const { return FContentWidth; }
  int ContentHeight() const { return FContentHeight; }
  QString Pending() const { return FPending; }
  void Defer(const QString& ACommand);

private:
  QPointer<TOmbRibbonBackstageSection> FSection;
  QPointer<QWidget> FOldParent;
  QPointer<QWidget> FOldNext;  // the sibling that followed it, to keep the backstage's order
  QRect FOldBounds;
  bool FOldVisible = false;
  QScrollArea* FScroll = nullptr;
  QWidget* FHost = nullptr;
  QPushButton* FClose = nullptr;
  QString FPending;
  int FContentWidth = 0;
  int FContentHeight = 0;
  std::vector<QPointer<QWidget>> FHiddenActions;
};

void FvShowBackstageSectionDialog(TOmbRibbonBackstageSection* ASection, const QString& ATitle, bool AHideActions,
                                  const TfvAboutCommand& ACommand);
bool FvSectionDialogActive();
void FvSectionDialogDefer(const QString& ACommand);
QString FvSectionDialogLayoutProblems(TOmbRibbonBackstageSection* ASection, bool AHideActions);
