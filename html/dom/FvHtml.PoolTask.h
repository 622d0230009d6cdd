#pragma once

#include <QRunnable>

#include <exception>
#include <functional>
#include <semaphore>

// A piece of work on the process's default thread pool while the caller goes on. Join() runs it on
// the calling thread when no pool thread has started it yet (so work queued behind a full pool
// never waits on itself), or waits for it, and then raises what the work raised. The destructor
// joins too, so the work never outlives the object, whatever way the caller leaves; whatever the
// work reads must be declared before the task.
class THtmlPoolTask final : private QRunnable {
public:
  explicit THtmlPoolTask(std::function<void()> AWork);
  ~THtmlPoolTask() override;
  THtmlPoolTask(const THtmlPoolTask&) = delete;
  THtmlPoolTask& operator=(const THtmlPoolTask&) = delete;
  void Join();
  // Join() without the raise: whether the work ended without an exception.
  bool Succeeded();

private:
  void run() override;
  void Wait();
  std::function<void()> FWork;
  std::exception_ptr FError;
  std::binary_semaphore FDone{0};
  bool FJoined = false;
};
