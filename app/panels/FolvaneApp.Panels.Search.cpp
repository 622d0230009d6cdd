// The search panel. The current document is searched at once; a folder is searched on the
// panel's own worker thread with progress and a cancel button, so a large folder never blocks
// the window. One run at a time; the worker is stopped and joined when the panel goes.
#include "app/panels/FolvaneApp.Panels.h"

#include "app/document/FolvaneApp.Document.h"
#include "app/shell/FolvaneApp.I18n.h"
#include "app/window/FolvaneApp.PageView.h"
#include "platform/rtl/FvRtl.Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString SourceCaption(TfvSearchSourceKind AKind)
{
  switch (AKind) {
    case ssComment: return FvTr("Kommentar");
    case ssBookmark: return FvTr("Lesezeichen");
    case ssAttachment: return FvTr("Anhang");
    case ssProperty: return FvTr("Eigenschaft");
    case ssText: break;
  }
  return QString();
}

// File names compared as the system does (case matters here), after making them absolute.
bool SameFile(const QString& A, const QString& B)
{
  // Two empty names never count as the same file, so a hit or document without a name cannot match
  // by accident.
  if (A.isEmpty() || B.isEmpty()) return false;
  return QDir::cleanPath(QFileInfo(A).absoluteFilePath()) == QDir::cleanPath(QFileInfo(B).absoluteFilePath());
}

// Enter in the query edit runs the search.
class TEnterFilter : public QObject {
public:
  // Passing the edit as parent ties the filter's life to it; the callback must stay valid as long
  // as the edit does.
  TEnterFilter(QObject* AParent, std::function<void()> ARun) : QObject(AParent), FRun(std::move(ARun)) {}
  bool eventFilter(QObject*, QEvent* AEvent) override
  {
    if (AEvent->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so both
    // are tested.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    FRun();
    // True consumes the key press, so the edit itself does not handle it as well.
    return true;
  }

private:
  std::function<void()> FRun;
};

}  // namespace

TfvSearchPanel::TfvSearchPanel(QWidget* AParent, TfvHost* AHost) : TfvPanel(AParent, AHost)
{
  AddToolButton(QStringLiteral("search"), FvTr("Suchen"), QStringLiteral("search.advanced"));
  AddToolButton(QStringLiteral("database_search"), FvTr("Index für einen Ordner erstellen"),
                QStringLiteral("search.index"));
  auto* options = new QWidget(this);
  options->setFixedHeight(128);
  auto* box = new QVBoxLayout(options);
  box->setContentsMargins(6, 6, 6, 2);
  box->setSpacing(0);
  FQuery = new QLineEdit(options);
  FQuery->setPlaceholderText(FvTr("Suchbegriff"));
  FQuery->installEventFilter(new TEnterFilter(FQuery, [this] { RunSearch(); }));
  FScope = new QComboBox(options);
  // The order of the entries is a contract: RunSearch takes index 0 as the current document and
  // treats the rest as a folder run, and BuildIndex selects index 1.
  FScope->addItem(FvTr("Aktuelles Dokument"));
  FScope->addItem(FvTr("Ordner …"));
  FScope->setCurrentIndex(0);
  FWhole = new QCheckBox(FvTr("Nur ganze Wörter"), options);
  FCase = new QCheckBox(FvTr("Groß-/Kleinschreibung beachten"), options);
  FMore = new QCheckBox(FvTr("Auch Kommentare, Lesezeichen und Anhänge"), options);
  FMore->setChecked(true);
  box->addWidget(FQuery);
  box->addSpacing(4);
  box->addWidget(FScope);
  box->addWidget(FWhole);
  box->addWidget(FCase);
  box->addWidget(FMore);
  Column()->addWidget(options);

  // Progress of a folder run with its cancel button; hidden otherwise.
  FRunBar = new QWidget(this);
  auto* run = new QHBoxLayout(FRunBar);
  run->setContentsMargins(6, 2, 6, 2);
  FProgress = new QLabel(FRunBar);
  FCancelButton = new QPushButton(FvTr("Abbrechen"), FRunBar);
  connect(FCancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
  run->addWidget(FProgress, 1);
  run->addWidget(FCancelButton);
  FRunBar->hide();
  Column()->addWidget(FRunBar);

  FInfo = new QLabel(this);
  FInfo->setFixedHeight(20 + 4);
  FInfo->setContentsMargins(6, 2, 6, 2);
  Column()->addWidget(FInfo);
  FList = new QListWidget(this);
  Column()->addWidget(FList, 1);
  // A row carries its index into FHits as user data, written by RebuildList, so the list and FHits
  // must always be replaced together.
  connect(FList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* AItem) { ActivateRow(AItem->data(Qt::UserRole).toInt()); });
  ApplyTheme(FvPalette());
}

TfvSearchPanel::~TfvSearchPanel()
{
  // The flag goes up before the join. The file loop tests it between two files, so closing the
  // panel waits for the file being searched but not for the rest of the folder.
  FCancel = true;
  if (FWorker.joinable()) FWorker.join();
}

void TfvSearchPanel::SetQuery(const QString& AText) { FQuery->setText(AText); }
void TfvSearchPanel::SetScope(int32_t AIndex) { FScope->setCurrentIndex(AIndex); }
int32_t TfvSearchPanel::Scope() const { return FScope->currentIndex(); }
QString TfvSearchPanel::InfoText() const { return FInfo->text(); }
// isHidden() is true only after an explicit hide(), so the text can be read even while the window
// around the panel is not shown.
QString TfvSearchPanel::ProgressText() const { return FRunBar->isHidden() ? QString() : FProgress->text(); }

void TfvSearchPanel::SetOptions(bool AWhole, bool ACase, bool AMore)
{
  FWhole->setChecked(AWhole);
  FCase->setChecked(ACase);
  FMore->setChecked(AMore);
}

TfvSearchOptions TfvSearchPanel::Options() const
{
  TfvSearchOptions o;
  o.WholeWords = FWhole->isChecked();
  o.CaseSensitive = FCase->isChecked();
  // One check box drives four kinds of source; page text has no switch here.
  o.Comments = o.Bookmarks = o.Attachments = o.Properties = FMore->isChecked();
  return o;
}

void TfvSearchPanel::RunSearch()
{
  const QString q = FQuery->text().trimmed();
  // A query of blanks is empty after trimming and starts nothing. Enter during a run is ignored as
  // well, because FWorker, FPending and the run bar serve a single run.
  if (q.isEmpty() || Running()) return;
  // The widgets are read here, on their own thread, and the values are copied into the worker's
  // lambda, which must not touch widgets.
  const TfvSearchOptions options = Options();
  const std::shared_ptr<IfvSearchSource> source = FvPanelSources().Search;
  if (FScope->currentIndex() == 0) {
    FHits.clear();
    // ActivateRow needs the query later to mark matches for hits without quads, when the edit may
    // already hold another text.
    FLastQuery = q;
    FFolderRun = false;
    TfvDocument* doc = FHost->ActiveDocument();
    if (!doc) return;
    FHits = source->SearchDocument(*doc, doc->FileName(), q, options);
    RebuildList();
    return;
  }
  // The dialog gets a copy that starts at the last folder, so declining it leaves FFolder as it
  // was.
  QString folder = FFolder;
  if (!Services().SelectFolder(FvTr("Ordner durchsuchen"), folder)) return;
  FFolder = folder;
  FHits.clear();
  FLastQuery = q;
  FFolderRun = true;
  RebuildList();
  // The work runs on the worker thread. Hits gather in a local vector and reach FPending once,
  // under FLock, at the end; FHits itself belongs to the window's thread and is filled by
  // Finished.
  StartWorker([this, source, folder, q, options] {
    std::vector<TfvPanelSearchHit> hits;
    // An existing index answers the query without opening the files one by one, so this branch
    // reports no progress.
    if (source->HasIndex(folder)) {
      hits = source->SearchIndex(folder, q, FCancel);
    } else {
      const QStringList files = source->ListPdfFiles(folder);
      const int32_t total = int32_t(files.size());
      Progress(0, total);
      for (int32_t i = 0; i < total && !FCancel; ++i) {
        for (TfvPanelSearchHit& hit : source->SearchFile(files[i], q, options)) {
          // MaxHits limits the whole run, not one file: with a limit of 100 and 95 hits collected,
          // a file with 8 hits adds 5.
          if (int32_t(hits.size()) >= options.MaxHits) break;
          hits.push_back(std::move(hit));
        }
        Progress(i + 1, total);
      }
    }
    const std::lock_guard lock(FLock);
    FPending = std::move(hits);
  });
}

void TfvSearchPanel::BuildIndex()
{
  if (Running()) return;
  QString folder = FFolder;
  if (!Services().SelectFolder(FvTr("Ordner für den Index wählen"), folder)) return;
  FFolder = folder;
  const std::shared_ptr<IfvSearchSource> source = FvPanelSources().Search;
  StartWorker([this, source, folder] {
    const TfvIndexStats stats =
        source->BuildIndex(folder, [this](int32_t ADone, int32_t ATotal) { Progress(ADone, ATotal); }, FCancel);
    const std::lock_guard lock(FLock);
    // A non-empty text here is what tells Finished that this run built an index: it then shows the
    // message and leaves the hits alone.
    FPendingInfo = FvTrFmt("Index erstellt: %d Dateien neu eingelesen, %d Dateien und %d Wörter im Index.",
                           {stats.FilesRead, stats.FileCount, stats.WordCount});
  });
  FScope->setCurrentIndex(1);
}

void TfvSearchPanel::StartWorker(std::function<void()> AWork)
{
  // Assigning to a std::thread that is still joinable ends the program, so a previous worker is
  // joined first. After a cancel this waits until that worker has noticed the flag.
  if (FWorker.joinable()) FWorker.join();
  // Reset only after the join; earlier, a cancelled worker still in its loop would see the flag
  // fall and carry on.
  FCancel = false;
  FDone = false;
  // Each run gets its own number, so queued calls left over from an earlier run can be recognised
  // and dropped.
  const uint64_t generation = ++FGeneration;
  {
    const std::lock_guard lock(FLock);
    FPending.clear();
    FPendingError.clear();
    FPendingInfo.clear();
  }
  FProgress->setText(QString());
  FRunBar->show();
  QPointer<TfvSearchPanel> self(this);
  FWorker = std::thread([this, self, generation, work = std::move(AWork)] {
    // An exception that leaves a thread function ends the program. Its text is stored instead, and
    // Finished shows it on the window's thread.
    try {
      work();
    } catch (const Exception& E) {
      const std::lock_guard lock(FLock);
      FPendingError = E.Message();
    } catch (const std::exception& E) {
      const std::lock_guard lock(FLock);
      FPendingError = QString::fromUtf8(E.what());
    }
    FDone = true;
    // The panel joins the worker before it goes, so it is alive while this is queued.
    QMetaObject::invokeMethod(this, [this, generation] { Finished(generation); }, Qt::QueuedConnection);
  });
}

void TfvSearchPanel::Progress(int32_t ADone, int32_t ATotal)
{
  // Called on the worker thread, while the label may only be touched on the window's thread, hence
  // the queued call.
  QMetaObject::invokeMethod(
      this,
      [this, ADone, ATotal, generation = FGeneration.load()] {
        // Drops reports of an earlier run and those still queued after Cancel has hidden the bar.
        if (generation != FGeneration || FRunBar->isHidden()) return;
        FProgress->setText(FvTrFmt("%d von %d Dateien durchsucht", {ADone, ATotal}));
      },
      Qt::QueuedConnection);
}

void TfvSearchPanel::Finished(uint64_t AGeneration)
{
  // Has to come before the join: when StartWorker has already begun a new run, FWorker is the new
  // thread and joining it would block the window until that run ends.
  if (AGeneration != FGeneration) return;
  // The worker queues this call as its last step, so the join is short.
  if (FWorker.joinable()) FWorker.join();
  FRunBar->hide();
  QString error, info;
  std::vector<TfvPanelSearchHit> hits;
  {
    const std::lock_guard lock(FLock);
    error = FPendingError;
    info = FPendingInfo;
    hits = std::move(FPending);
    // A moved-from vector has no guaranteed content; clearing it gives the next run a known state.
    FPending.clear();
  }
  // Tested after the join and the hiding of the bar, so a cancelled run is still tidied up. Hits
  // collected before the cancel are discarded.
  if (FCancel) return;  // a cancelled run shows nothing new
  if (!error.isEmpty()) {
    FHost->ShowError(error);
    return;
  }
  if (!info.isEmpty()) {
    Services().Info(info);
    return;
  }
  FHits = std::move(hits);
  RebuildList();
}

// Only raises the flag and hides the bar, without joining, so the button reacts at once. The
// worker ends at its next check, and its queued Finished does the join.
void TfvSearchPanel::Cancel()
{
  if (!FWorker.joinable()) return;
  FCancel = true;
  FRunBar->hide();
}

// Finished arrives through the event queue, so this has to run on the panel's thread and keep
// processing events; a plain join would leave Finished undone.
void TfvSearchPanel::WaitForRun()
{
  // Finished joins the worker of the current run.
  while (FWorker.joinable()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void TfvSearchPanel::RebuildList()
{
  FList->setUpdatesEnabled(false);
  FList->clear();
  for (int32_t i = 0; i < int32_t(FHits.size()); ++i) {
    const TfvPanelSearchHit& hit = FHits[i];
    QString text;
    if (FFolderRun && !hit.FileName.isEmpty()) text += QFileInfo(hit.FileName).fileName() + QStringLiteral(" – ");
    // Page indexes count from 0 and are shown from 1, so index 4 reads "S. 5". A negative index
    // means the hit has no page.
    if (hit.PageIndex >= 0) text += FvTrFmt("S. %d", {hit.PageIndex + 1});
    if (hit.Source != ssText) text += QStringLiteral(" (") + SourceCaption(hit.Source) + u')';
    if (!hit.Context.isEmpty()) text += QStringLiteral(": ") + hit.Context;
    auto* item = new QListWidgetItem(text, FList);
    item->setData(Qt::UserRole, i);
  }
  FList->setUpdatesEnabled(true);
  FInfo->setText(FvTrFmt("%d Treffer", {int32_t(FHits.size())}));
}

void TfvSearchPanel::ActivateRow(int32_t AIndex)
{
  if (AIndex < 0 || AIndex >= int32_t(FHits.size())) return;
  // A copy, because the command below may lead to code that replaces FHits.
  const TfvPanelSearchHit hit = FHits[AIndex];
  TfvDocument* doc = FHost->ActiveDocument();
  if (!hit.FileName.isEmpty() && (!doc || !SameFile(doc->FileName(), hit.FileName)))
    FHost->Execute(QStringLiteral("file.openpath:") + hit.FileName);
  // Asked for only after the file has been opened, since opening can change which view is active.
  TfvPageView* view = FHost->ActiveView();
  if (!view || hit.PageIndex < 0) return;
  if (!hit.Quads.empty()) {
    view->ShowHit(hit.PageIndex, hit.Quads);
    return;
  }
  // An index hit knows only its page: mark the query's matches there.
  view->GoToPage(hit.PageIndex);
  // Only text hits are searched again, as the words of a comment or bookmark need not occur in the
  // page text. If nothing is found, the view is sent to the hit's page once more.
  if (hit.Source == ssText && !FLastQuery.isEmpty() && view->Search(FLastQuery, FCase->isChecked()) == 0)
    view->GoToPage(hit.PageIndex);
}
