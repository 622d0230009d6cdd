#pragma once
// The program's face without widgets: the title line of window captions, the logo as SVG
// text, the brand colours, and the rules of the start-up screen (when it is wanted, its
// never-decreasing progress, how long it stays after the finish message). The screen itself
// is a widget of the window library. Also the trace routine for diagnostic lines.
//
// Threads: UI thread. Nothing here raises.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

inline constexpr uint32_t kFvBrandBlue = 0xFF2B579A;
inline constexpr uint32_t kFvBrandCyan = 0xFF00A7E1;
QString FvCompanyName();  // "Ombrel Software GmbH"
QString FvBrandFont();    // "Ombrel Sans"

// The maker's particulars shown on the information page and in the about box. Reserved example
// values until the product's own are configured.
struct TfvProvider {
  QString Street;    // street, postcode and town
  QString Mail;
  QString Director;  // managing director
  QString Register;  // register court and number
  QString VatId;
  QString Site;      // https address of the maker's web site, without a trailing "/"
};
TfvProvider FvProvider();

// "Folvane · © <year> Ombrel Software GmbH", with the current year.
QString FvTitleBase();
QString FvTitleBaseFor(int AYear);
QString FvLogoSvgSource();

// False when an argument begins with --selftest or --screenshots (case ignored).
bool FvStartupWanted(const QStringList& AArgs);

// The shown progress of the start-up screen: clamped to 0..1 and never decreasing.
class TfvStartupProgress {
public:
  float Set(float AProgress);
  float Value() const noexcept { return FValue; }

private:
  float FValue = 0;
};

// Milliseconds the screen stays after the finish message when it was shown AShownMs ago:
// until 2.5 s after it was shown, but at least 1.2 s.
int FvStartupCloseDelay(int64_t AShownMs);

// Passes the line to the trace sink when one is installed. FvSetTraceSink installs one (a
// diagnostic observer, a test); empty removes it.
void FvTrace(const QString& AText);
void FvSetTraceSink(std::function<void(const QString&)> ASink);
