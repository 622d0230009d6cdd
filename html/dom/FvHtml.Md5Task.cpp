/*
 * Hashes a text on a pool thread and joins the task before handing over the digest.
 */
#include "html/dom/FvHtml.Md5Task.h"

#include "html/dom/FvHtml.Text.h"

#include <utility>

THtmlMd5Task::THtmlMd5Task(const QString& AText) : FText(AText), FTask([this] { FDigest = HtmlMd5Hex(FText); }) {}

QString THtmlMd5Task::Take()
{
  FTask.Join();
  return std::move(FDigest);
}
