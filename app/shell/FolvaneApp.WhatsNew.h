#pragma once
// What is new in this version, without widgets: the items the what's-new dialog shows, the
// program version, and the start-up decision whether the dialog is due. The dialog itself is
// a widget of the window library.
//
// Threads: UI thread. Nothing here raises.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// The version shown everywhere and compared with the setting "whatsnew.version".
inline constexpr const char* kFvProductVersion = "1.1.1.12";
QString FvProductVersion();

enum TfvWhatsNewKind { wkFeature, wkImprovement, wkBugfix };

struct TfvWhatsNewItem {
  TfvWhatsNewKind Kind = wkFeature;
  QString Title;        // translated
  QString Description;  // translated
};

// The items of this version, translated.
std::vector<TfvWhatsNewItem> FvWhatsNewItems();
// Per kind: icon name, translated label and opaque colour (0xFFRRGGBB).
QString FvWhatsNewKindIcon(TfvWhatsNewKind AKind);
QString FvWhatsNewKindLabel(TfvWhatsNewKind AKind);
uint32_t FvWhatsNewKindColor(TfvWhatsNewKind AKind);

// The run-time library's switch syntax: an argument made of "-" or "/" and the switch text,
// compared without regard to case (so "--x" and "/-x" name the switch "-x").
bool FvFindSwitch(const QStringList& AArgs, const QString& ASwitch);

enum TfvWhatsNewStart {
  wnNothing,  // no dialog
  wnForced,   // asked for on the command line; the setting stays
  wnOnce      // a newer version than last time: the dialog once
};
// The start-up decision. Nothing on a special start (ANormalStart false) or while scripted
// answers are active. With the switch "neuerungen" ("--", "-" or "/"): forced. Otherwise,
// unless "whatsnew.version" already names this version, the version is stored and the
// settings saved; the dialog is due only when the settings file existed (not on a first start).
class TfvSettings;
TfvWhatsNewStart FvWhatsNewStartDecision(const QStringList& AArgs, bool ANormalStart, TfvSettings& ASettings);
