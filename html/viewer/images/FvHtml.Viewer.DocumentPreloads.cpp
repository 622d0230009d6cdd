#include "html/viewer/images/FvHtml.Viewer.DocumentPreloads.h"

#include "html/dom/FvHtml.RegexPool.h"
#include "html/load/FvHtml.BrowserResources.h"
#include "html/scene/FvHtml.Scene.ImageCache.h"
#include "html/viewer/images/FvHtml.Viewer.PersistentImageCache.h"
#include "html/viewer/images/FvHtml.Viewer.SharedState.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct TPreloadJob {
  std::vector<THtmlBrowserPreloadHint> Hints;
  bool AllowRemoteImages = false;
  QString RequesterBaseUrl;
  std::function<void()> Done;
  uint64_t Owner = 0;
  uint64_t Epoch = 0;
  std::atomic<bool> Cancelled{false};  // the owner moved on: the fetches end, the completion is dropped
  std::atomic<bool> Finished{false};
};

struct TPreloads {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::pair<std::thread, std::shared_ptr<TPreloadJob>>> Threads;
  std::atomic<uint64_t> Epoch{0};  // raised by a stop: running fetches of older epochs end
  int Finished = 0;
};

TPreloads& Preloads()
{
  static TPreloads* preloads = new TPreloads;  // threads are joined by the shutdown, never at exit
  return *preloads;
}

bool IsRemote(const QString& AUrl)
{
  return AUrl.startsWith(u"http://", Qt::CaseInsensitive) || AUrl.startsWith(u"https://", Qt::CaseInsensitive);
}

void RunPreload(const std::shared_ptr<TPreloadJob>& AJob)
{
  TPreloads& p = Preloads();
  const THtmlBrowserCancelQuery stopped = [&p, job = AJob.get()] {
    return job->Cancelled.load() || p.Epoch.load() != job->Epoch;
  };
  THtmlBrowserResourceLoader& loader = SharedBrowserResourceLoader();
  for (const THtmlBrowserPreloadHint& hint : AJob->Hints) {
    if (stopped()) break;
    const QString url = HtmlLoadTrim(hint.Url);
    if (url.isEmpty()) continue;
    try {
      QByteArray bytes;
      QString text, finalUrl, mime;
      // Remote sheets, fonts and scripts of a document whose remote content is blocked would tell
      // the sender that it was opened, as a remote image would; nothing else reads them.
      if (IsRemote(url) && !AJob->AllowRemoteImages) continue;
      if (hint.Kind == hbpkStylesheet) {
        loader.FetchText(url, text, hbrkStylesheet, stopped, AJob->RequesterBaseUrl);
      } else if (hint.Kind == hbpkImage) {
        // An image the disk cache holds is read from there by the image workers.
        if ((!IsRemote(url) || !HasPersistentImage(ImageCacheKey(url))) &&
            !url.startsWith(u"data:image/", Qt::CaseInsensitive))
          loader.FetchBytes(url, bytes, finalUrl, mime, hbrkImage, {}, stopped, AJob->RequesterBaseUrl);
      } else {
        loader.FetchBytes(url, bytes, finalUrl, mime, hbrkBinary, {}, stopped, AJob->RequesterBaseUrl);
      }
    } catch (const Exception& e) {
      ComponentLog(QStringLiteral("MAILHTML"), QStringLiteral("preload warmup failed kind=%1 url=%2 err=%3: %4")
                                                   .arg(int(hint.Kind))
                                                   .arg(url.left(180), QString::fromLatin1(e.ClassName()), e.Message()));
    }
  }
  // Checked again on the UI thread: a cancel that came after the post still drops it.
  if (!stopped())
    RunOnViewerUiThread(
        [AJob] {
          if (!AJob->Cancelled) AJob->Done();
        },
        true);
  {
    std::scoped_lock lock(p.Lock);
    ++p.Finished;
    AJob->Finished = true;
  }
  p.Changed.notify_all();
}

}  // namespace

bool StartDocumentPreloads(uint64_t AOwner, std::vector<THtmlBrowserPreloadHint> AHints, bool AAllowRemoteImages,
                           const QString& ARequesterBaseUrl, std::function<void()> ADone)
{
  if (!SharedViewerStateActive()) return false;
  CancelDocumentPreloads(AOwner);
  TPreloads& p = Preloads();
  auto job = std::make_shared<TPreloadJob>();
  job->Owner = AOwner;
  job->Hints = std::move(AHints);
  job->AllowRemoteImages = AAllowRemoteImages;
  job->RequesterBaseUrl = ARequesterBaseUrl;
  job->Done = std::move(ADone);
  job->Epoch = p.Epoch.load();
  std::vector<std::thread> done;
  {
    std::scoped_lock lock(p.Lock);
    // Threads that finished are joined here, so the list stays as long as the preloads running.
    for (auto it = p.Threads.begin(); it != p.Threads.end();) {
      if (it->second->Finished) {
        done.push_back(std::move(it->first));
        it = p.Threads.erase(it);
      } else {
        ++it;
      }
    }
    p.Threads.emplace_back(std::thread([job] { RunPreload(job); }), job);
  }
  for (std::thread& t : done) t.join();
  return true;
}

void CancelDocumentPreloads(uint64_t AOwner)
{
  if (AOwner == 0) return;
  TPreloads& p = Preloads();
  std::scoped_lock lock(p.Lock);
  for (const auto& t : p.Threads)
    if (t.second->Owner == AOwner) t.second->Cancelled = true;
}

void StopDocumentPreloads()
{
  TPreloads& p = Preloads();
  ++p.Epoch;
  std::vector<std::pair<std::thread, std::shared_ptr<TPreloadJob>>> threads;
  {
    std::scoped_lock lock(p.Lock);
    threads.swap(p.Threads);
  }
  for (auto& t : threads) t.first.join();
}

int FinishedDocumentPreloadCount()
{
  std::scoped_lock lock(Preloads().Lock);
  return Preloads().Finished;
}

void WaitForFinishedDocumentPreloads(int ACount)
{
  TPreloads& p = Preloads();
  std::unique_lock lock(p.Lock);
  p.Changed.wait(lock, [&] { return p.Finished >= ACount; });
}

void WaitForDocumentPreloadsIdle()
{
  TPreloads& p = Preloads();
  std::unique_lock lock(p.Lock);
  p.Changed.wait(lock, [&] {
    for (const auto& t : p.Threads)
      if (!t.second->Finished) return false;
    return true;
  });
}
