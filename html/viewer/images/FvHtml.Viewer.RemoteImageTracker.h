#pragma once
// The bookkeeping of one viewport's batch of remote image loads (a LoadRemoteImages request):
// the image keys still expected and how many of them succeeded. The viewport owns one tracker
// for its life and feeds it the results of the load queue one key at a time; the result that
// empties the batch gives its outcome, once. Keys compare exactly. UI thread only; no lock.
#include <QSet>
#include <QString>
#include <QStringList>

enum THtmlRemoteImageLoadOutcome {
  hriloNone,       // the batch goes on, or the result did not belong to it
  hriloSucceeded,  // the batch ended and at least one key succeeded
  hriloFailed      // the batch ended and no key succeeded
};

class THtmlRemoteImageLoadTracker {
public:
  bool Active() const { return FActive; }
  int PendingCount() const { return int(FPending.size()); }
  int SucceededCount() const { return FSucceededCount; }

  // Starts a batch expecting the given keys (blank ones skipped); an empty list starts an
  // active batch that expects nothing yet.
  void BeginLoad(const QStringList& ACacheKeys = {});
  // Only while active, and only a key that is not blank.
  void AddExpected(const QString& ACacheKey);
  // Ends the batch without an outcome.
  void Cancel();
  THtmlRemoteImageLoadOutcome ApplyResult(const QString& ACacheKey, bool ASucceeded);

private:
  bool FActive = false;
  QSet<QString> FPending;
  int FSucceededCount = 0;
};
