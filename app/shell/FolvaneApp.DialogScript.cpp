/*
 * Holds the scripted dialog answers for the whole process and gives each kind of dialog its
 * reading of an entry. Entries are queued by FvScriptAnswer or FvScriptCancel and taken in the
 * same order by FvScriptNext; the dialog then passes its entry to the matching FvScripted
 * function. The hook for dialogs without a script is kept in a separate state, with a count that
 * switches it off for a while. Neither state has a lock. The remaining functions convert colours,
 * file names and filters without touching this state.
 */
#include "app/shell/FolvaneApp.DialogScript.h"

#include "app/shell/FolvaneApp.I18n.h"

#include <QFileInfo>
#include <deque>

namespace {

struct TScriptState {
  std::deque<TScriptEntry> Queue;
  // Kept apart from Queue, so that a used-up script stays in scripted mode and FvScriptNext raises
  // instead of letting a real dialog open.
  bool Active = false;
  QStringList Messages;
};

TScriptState& Script()
{
  static TScriptState state;
  return state;
}

struct TUnscriptedState {
  TfvUnscriptedDialogHook Hook;
  // A count rather than a flag, so that nested TfvDialogDrivenByTest objects work: the hook
  // returns when the last one is gone.
  int Driven = 0;
};

TUnscriptedState& Unscripted()
{
  static TUnscriptedState state;
  return state;
}

bool IsCi(const QString& AText, const char* AWord)
{
  return AText.compare(QLatin1String(AWord), Qt::CaseInsensitive) == 0;
}

}  // namespace

TfvField TfvField::Text(const QString& ACaption, const QString& AValue) { return {ACaption, AValue, fkText, {}}; }
TfvField TfvField::Password(const QString& ACaption) { return {ACaption, {}, fkPassword, {}}; }
TfvField TfvField::Memo(const QString& ACaption, const QString& AValue) { return {ACaption, AValue, fkMemo, {}}; }
TfvField TfvField::Choice(const QString& ACaption, const QStringList& AChoices, const QString& AValue)
{
  return {ACaption, AValue, fkChoice, AChoices};
}
TfvField TfvField::Folder(const QString& ACaption, const QString& AValue, const QString& ADefault)
{
  // The default folder travels as the single item of Choices.
  return {ACaption, AValue, fkFolder, {ADefault}};
}

void FvScriptAnswer(const QStringList& AValues)
{
  Script().Active = true;
  Script().Queue.push_back({false, AValues});
}

void FvScriptCancel()
{
  Script().Active = true;
  Script().Queue.push_back({true, {}});
}

void FvSetUnscriptedDialogHook(TfvUnscriptedDialogHook AHook) { Unscripted().Hook = std::move(AHook); }

// The pointer leads to the stored hook itself, so it should be used at once: a later
// FvSetUnscriptedDialogHook changes what it points to.
const TfvUnscriptedDialogHook* FvUnscriptedDialogHook()
{
  const auto& u = Unscripted();
  return u.Hook && u.Driven == 0 ? &u.Hook : nullptr;
}

TfvDialogDrivenByTest::TfvDialogDrivenByTest() { ++Unscripted().Driven; }
TfvDialogDrivenByTest::~TfvDialogDrivenByTest() { --Unscripted().Driven; }

void FvScriptClear() { Script().Queue.clear(); }
bool FvScriptActive() { return Script().Active; }
bool FvScriptPending() { return Script().Active && !Script().Queue.empty(); }
QStringList& FvScriptMessages() { return Script().Messages; }

bool FvScriptNext(TScriptEntry& AEntry)
{
  auto& s = Script();
  if (!s.Active) return false;
  if (s.Queue.empty())
    throw EfvScriptError(QStringLiteral("Selbsttest: keine vorbereitete Antwort für eine Rückfrage."));
  AEntry = std::move(s.Queue.front());
  s.Queue.pop_front();
  return true;
}

// Hook and Driven live in the other state and survive this reset.
void FvScriptResetForTests() { Script() = TScriptState(); }

bool FvScriptedAsk(const TScriptEntry& AEntry, std::vector<TfvField>& AFields)
{
  if (AEntry.Cancel) return false;
  // Values are matched to fields by position, whatever the field's kind. With three fields and one
  // value, only the first field changes; surplus values are ignored.
  for (size_t i = 0; i < AFields.size() && i < size_t(AEntry.Values.size()); ++i) AFields[i].Value = AEntry.Values[qsizetype(i)];
  return true;
}

bool FvScriptedOpenFile(const TScriptEntry& AEntry, QString& AFiles)
{
  AFiles.clear();
  if (AEntry.Cancel || AEntry.Values.isEmpty()) return false;
  // Several files are returned as one string, one name per line.
  AFiles = AEntry.Values.join(u'\n');
  return true;
}

bool FvScriptedSaveFile(const TScriptEntry& AEntry, QString& AFileName)
{
  AFileName.clear();
  if (AEntry.Cancel || AEntry.Values.isEmpty()) return false;
  AFileName = AEntry.Values.first();
  return true;
}

bool FvScriptedSelectFolder(const TScriptEntry& AEntry, QString& AFolder)
{
  // An empty folder name counts as a cancel. AFolder then keeps its old value, whereas the open
  // and save variants clear theirs first.
  if (AEntry.Cancel || AEntry.Values.isEmpty() || AEntry.Values.first().isEmpty()) return false;
  AFolder = AEntry.Values.first();
  return true;
}

bool FvScriptedPickColor(const TScriptEntry& AEntry, uint32_t& AColor)
{
  if (AEntry.Cancel) return false;
  if (!AEntry.Values.isEmpty()) {
    // Text that is no colour leaves AColor as it was, and the dialog still counts as confirmed.
    if (const auto c = FvParseHexColor(AEntry.Values.first())) AColor = *c;
  }
  return true;
}

bool FvScriptedConfirm(const TScriptEntry& AEntry)
{
  // Without a value the answer is yes, but any value other than "ja" is a no.
  // FvScriptedConfirmCancel leans the other way: there only "nein" is a no, so "x" gives false
  // here and mrYes there.
  return !AEntry.Cancel && (AEntry.Values.isEmpty() || IsCi(AEntry.Values.first(), "ja"));
}

TfvModalResult FvScriptedConfirmCancel(const TScriptEntry& AEntry)
{
  if (AEntry.Cancel) return mrCancel;
  return !AEntry.Values.isEmpty() && IsCi(AEntry.Values.first(), "nein") ? mrNo : mrYes;
}

bool FvScriptedConfirmQuit(const TScriptEntry& AEntry, bool& ADontAskAgain)
{
  // A script cannot tick the box; the answer is always given without it.
  ADontAskAgain = false;
  if (AEntry.Cancel) return false;
  return AEntry.Values.isEmpty() || !IsCi(AEntry.Values.first(), "nein");
}

std::optional<uint32_t> FvParseHexColor(const QString& AText)
{
  QString digits = AText;
  while (digits.startsWith(u'#')) digits.remove(0, 1);
  // Eight hexadecimal digits are the most that 32 bits hold.
  if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
  for (QChar ch : digits) {
    // Checked by hand because toUInt would also accept a "0x" prefix.
    if (!ch.isDigit() && !(ch.toLower() >= u'a' && ch.toLower() <= u'f')) return std::nullopt;
  }
  bool ok = false;
  const uint32_t v = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // The top byte is forced to opaque: "#336699" gives 0xFF336699, and so does "80336699", whose
  // own top byte is overwritten.
  return v | 0xFF000000u;
}

QString FvSaveFileResult(const QString& AChosen, const QString& AProposed)
{
  const QString ext = QFileInfo(AProposed).suffix();
  // Any suffix of the chosen name is kept: with the proposal "a.pdf", "bericht" becomes
  // "bericht.pdf" while "bericht.txt" stays.
  if (!ext.isEmpty() && QFileInfo(AChosen).suffix().isEmpty()) return AChosen + u'.' + ext;
  return AChosen;
}

QString FvFilterPdf() { return FvTr(QStringLiteral("PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*")); }

QString FvFilterOpen()
{
  return FvTr(QStringLiteral("PDF und E-Rechnungen (*.pdf;*.xml;*.xsig;*.p7m)|*.pdf;*.xml;*.xsig;*.p7m|"
                             "PDF-Dateien (*.pdf)|*.pdf|XML-Rechnungen (*.xml;*.xsig;*.p7m)|*.xml;*.xsig;*.p7m|"
                             "Alle Dateien (*.*)|*.*")) +
         u'|' + FvTr(QStringLiteral("Bilder, Text, Office und HTML (in PDF umwandeln)")) +
         QStringLiteral(" (*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.txt;*.docx;*.xlsx;*.pptx;*.html;*.htm)|"
                        "*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.txt;*.docx;*.xlsx;*.pptx;*.html;*.htm");
}

QString FvFilterXml() { return FvTr(QStringLiteral("XML-Dateien (*.xml)|*.xml|Alle Dateien (*.*)|*.*")); }
QString FvFilterImage() { return FvTr(QStringLiteral("Bilder (*.png;*.jpg;*.jpeg)|*.png;*.jpg;*.jpeg")); }
QString FvFilterAll() { return FvTr(QStringLiteral("Alle Dateien (*.*)|*.*")); }
QString FvFilterHtml() { return FvTr(QStringLiteral("HTML-Bericht (*.html)|*.html|Text (*.txt)|*.txt")); }

QString FvFilterToQt(const QString& AFilter)
{
  const QStringList parts = AFilter.split(u'|');
  QStringList out;
  // Parts are read in pairs, and a last part without a partner is dropped. "Alle Dateien
  // (*.*)|*.*" becomes "Alle Dateien (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i];
    // The last bracket is the pattern list; searching from the end keeps an earlier one such as
    // "(in PDF umwandeln)" in the description.
    const qsizetype open = desc.lastIndexOf(u'(');
    if (open > 0) desc = desc.left(open).trimmed();
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    // "*" also matches names without a dot.
    if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
    out.append(QStringLiteral("%1 (%2)").arg(desc, patterns));
  }
  return out.join(QStringLiteral(";;"));
}
