/*
 * Holds the expected keys in a set and removes each as its result arrives, so repeated or unknown
 * results change nothing and the last removal decides the outcome.
 */
#include "html/viewer/images/FvHtml.Viewer.RemoteImageTracker.h"

void THtmlRemoteImageLoadTracker::BeginLoad(const QStringList& ACacheKeys)
{
  FPending.clear();
  FSucceededCount = 0;
  for (const QString& key : ACacheKeys)
    if (!key.trimmed().isEmpty()) FPending.insert(key);
  FActive = true;
}

void THtmlRemoteImageLoadTracker::AddExpected(const QString& ACacheKey)
{
  if (FActive && !ACacheKey.trimmed().isEmpty()) FPending.insert(ACacheKey);
}

void THtmlRemoteImageLoadTracker::Cancel()
{
  FActive = false;
  FPending.clear();
  FSucceededCount = 0;
}

THtmlRemoteImageLoadOutcome THtmlRemoteImageLoadTracker::ApplyResult(const QString& ACacheKey, bool ASucceeded)
{
  if (!FActive || !FPending.contains(ACacheKey)) return hriloNone;
  if (ASucceeded) ++FSucceededCount;
  FPending.remove(ACacheKey);
  if (!FPending.isEmpty()) return hriloNone;
  // Saved first, because Cancel sets the counter to 0.
  const int succeeded = FSucceededCount;
  Cancel();
  // One success among several failures is enough.
  return succeeded > 0 ? hriloSucceeded : hriloFailed;
}
