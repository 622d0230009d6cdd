#pragma once

#include "html/dom/FvHtml.PoolTask.h"

#include <QString>

// HtmlMd5Hex of a text, worked out on the process's default thread pool while the caller goes on:
// for cache keys whose digest is only needed once the work they key is done. The task holds its
// own reference to the text and is joined on every way out (see THtmlPoolTask).
class THtmlMd5Task {
public:
  explicit THtmlMd5Task(const QString& AText);
  // The 32 hex digits; an exception the digest raised is raised here. Once only.
  QString Take();

private:
  const QString FText;
  QString FDigest;
  THtmlPoolTask FTask;  // last: joined before what it reads and writes goes
};

// Texts shorter than this are digested on the calling thread: handing them over costs more.
inline constexpr qsizetype kHtmlMd5TaskMinLength = 8192;
