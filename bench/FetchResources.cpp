// deps: fv_html_load
// Fetches every URL of a list through the HTML resource loader on a few threads, as a page's
// resources are fetched. "cold" fetches each once; "cached" fetches all once untimed, then
// times a second pass served from the response cache and prints its seconds.
// Usage: FetchResources cold|cached <url list> [threads]
#include "bench/FvBench.h"
#include "html/load/FvHtml.BrowserResources.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

int FetchAll(THtmlBrowserResourceLoader& ALoader, const QStringList& AUrls, int AThreads)
{
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < AThreads; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < AUrls.size(); i = next++) {
        QByteArray bytes;
        QString finalUrl, mime;
        try {
          if (!ALoader.FetchBytes(AUrls[i], bytes, finalUrl, mime, hbrkImage)) ++failed;
        } catch (const Exception&) {
          ++failed;
        }
      }
    });
  for (auto& t : threads) t.join();
  return failed;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: FetchResources cold|cached <url list> [threads]\n");
    return 2;
  }
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QStringList urls = QString::fromUtf8(FvBenchReadFile(argv[2])).split(u'\n', Qt::SkipEmptyParts);
  const int threads = argc > 3 ? std::atoi(argv[3]) : 8;
  THtmlBrowserResourceLoader loader(4096, 1024LL * 1024 * 1024);
  if (FetchAll(loader, urls, threads) != 0) {
    std::fprintf(stderr, "some fetches failed\n");
    return 1;
  }
  if (mode == u"cached") {
    QElapsedTimer timer;
    timer.start();
    if (FetchAll(loader, urls, threads) != 0) return 1;
    std::printf("%.4f\n", double(timer.nsecsElapsed()) / 1e9);
  }
  return 0;
}
