#pragma once

#include <QString>

#include <exception>
#include <memory>

// HtmlMd5Hex of a text, worked out on the process's default thread pool while the caller goes on:
// for cache keys whose digest is only needed once the work they key is done. The task holds its
// own reference to the text. Take() waits for it, or runs it on the calling thread when no pool
// thread has started it yet; the destructor does the same, so the task never outlives the object,
// whatever way the caller leaves.
class THtmlMd5Task {
public:
  explicit THtmlMd5Task(const QString& AText);
  ~THtmlMd5Task();
  THtmlMd5Task(const THtmlMd5Task&) = delete;
  THtmlMd5Task& operator=(const THtmlMd5Task&) = delete;
  // The 32 hex digits; an exception the digest raised is raised here. Once only.
  QString Take();

private:
  class TRunnable;
  void Join();
  std::unique_ptr<TRunnable> FTask;
};

// Texts shorter than this are digested on the calling thread: handing them over costs more.
inline constexpr qsizetype kHtmlMd5TaskMinLength = 8192;
