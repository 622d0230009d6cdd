/*
 * Runs a closure on the global thread pool, or on the waiting thread if no worker has taken it.
 */
#include "html/dom/FvHtml.PoolTask.h"

#include <QThreadPool>

#include <utility>

THtmlPoolTask::THtmlPoolTask(std::function<void()> AWork) : FWork(std::move(AWork))
{
  setAutoDelete(false);
  QThreadPool::globalInstance()->start(this);
}

THtmlPoolTask::~THtmlPoolTask() { Wait(); }

void THtmlPoolTask::run()
{
  try {
    FWork();
  } catch (...) {
    FError = std::current_exception();
  }
  FDone.release();
}

void THtmlPoolTask::Wait()
{
  if (FJoined) return;
  // A still-queued task runs here, so waiting needs no free worker.
  if (QThreadPool::globalInstance()->tryTake(this)) run();
  FDone.acquire();
  FJoined = true;
}

void THtmlPoolTask::Join()
{
  Wait();
  // Clears the error as it throws: a later Succeeded returns true.
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

bool THtmlPoolTask::Succeeded()
{
  Wait();
  return !FError;
}
