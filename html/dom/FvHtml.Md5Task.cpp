#include "html/dom/FvHtml.Md5Task.h"

#include "html/dom/FvHtml.Text.h"

#include <QRunnable>
#include <QThreadPool>

#include <semaphore>

class THtmlMd5Task::TRunnable : public QRunnable {
public:
  explicit TRunnable(const QString& AText) : FText(AText) { setAutoDelete(false); }
  void run() override
  {
    try {
      Digest = HtmlMd5Hex(FText);
    } catch (...) {
      Error = std::current_exception();
    }
    Done.release();
  }
  QString Digest;
  std::exception_ptr Error;
  std::binary_semaphore Done{0};
  bool Joined = false;

private:
  const QString FText;
};

THtmlMd5Task::THtmlMd5Task(const QString& AText) : FTask(std::make_unique<TRunnable>(AText))
{
  QThreadPool::globalInstance()->start(FTask.get());
}

THtmlMd5Task::~THtmlMd5Task() { Join(); }

void THtmlMd5Task::Join()
{
  if (FTask->Joined) return;
  if (QThreadPool::globalInstance()->tryTake(FTask.get())) FTask->run();
  FTask->Done.acquire();
  FTask->Joined = true;
}

QString THtmlMd5Task::Take()
{
  Join();
  if (FTask->Error) std::rethrow_exception(FTask->Error);
  return std::move(FTask->Digest);
}
