// Every shipped help page as the help window shows it (prepared: help style sheet and pictures
// inline), German and English, and a few in the dark theme, rendered by `fvhtml render` and by
// headless Chromium at the window's page width, compared by ImageMagick's PSNR after both are
// scaled down 4x. Pages must reach 20 dB; those that fall short have floors that may only rise.
// The pictures stay in the build tree (html-viewer-pictures/help) for a person to look at.
#include "app/help/FolvaneApp.Help.h"
#include "app/shell/FolvaneApp.Modules.h"
#include "app/shell/FolvaneApp.Theme.h"
#include "html/viewer/control/tests/FvHtml.Viewer.Oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <map>
#include <vector>

namespace {

constexpr int kFactor = 4;
constexpr int kWidth = 760;  // the page's part of the help window at its usual width
constexpr int kMaxHeight = 3000;
constexpr double kPass = 20;

// Pages short of kPass with the figure they must keep (dB); may only rise, and a page whose
// floor reaches kPass leaves the list.
const std::map<QString, double> kFloors = {};

struct TPreparedPage {
  QString Name;  // "<language>/<id>[-dark]"
  QString File;
};

// The pages of one language, prepared in the current theme and written to ADir.
void AddPages(const QString& ALanguage, const QString& ASuffix, const QStringList& AOnly, const QString& ADir,
              std::vector<TPreparedPage>& AOut)
{
  for (const TfvHelpPage& p : FvHelpPagesOf(ALanguage)) {
    if (!AOnly.isEmpty() && !AOnly.contains(p.Id)) continue;
    const QString name = ALanguage + u'/' + p.Id + ASuffix;
    const QString file = ADir + u'/' + QString(name).replace(u'/', u'_') + QStringLiteral(".html");
    if (FvTestWriteFile(file, FvHelpPrepareHtml(p.Html).toUtf8())) AOut.push_back({name, file});
  }
}

TEST(HelpPagesOracle, PreparedPagesLikeChromium)
{
  FV_REQUIRE_TOOL("chromium");
  FV_REQUIRE_TOOL("convert");
  FV_REQUIRE_TOOL("compare");
  if (!QFileInfo::exists(FvViewerOracleTool())) FV_TEST_MISSING("fvhtml not built at " << FvViewerOracleTool().toStdString());
  static TfvLibraryBinder binder{QStringLiteral(FV_BINARY_DIR)};
  if (binder.File(lkLanguages).isEmpty()) FV_TEST_MISSING("language library not built: " << binder.Probe(lkLanguages).toStdString());
  FvHelpSetLibraryReader([](TfvLibraryKind AKind, const QString& AName, QByteArray& ABytes) {
    return binder.Read(AKind, AName, ABytes);
  });
  FvHelpResetCache();

  const QString dir = FvTestTempDir() + QStringLiteral("/help-pages");
  QDir().mkpath(dir);
  std::vector<TPreparedPage> pages;
  const TfvVisualStyle before = FvThemeAktuell();
  FvThemeSetAktuell(vsHell);
  AddPages(QStringLiteral("de"), QString(), {}, dir, pages);
  AddPages(QStringLiteral("en"), QString(), {}, dir, pages);
  FvThemeSetAktuell(vsDunkel);
  AddPages(QStringLiteral("de"), QStringLiteral("-dark"), {QStringLiteral("start"), QStringLiteral("drucken"), QStringLiteral("pdfa")},
           dir, pages);
  FvThemeSetAktuell(before);
  FvHelpSetLibraryReader({});
  FvHelpResetCache();
  ASSERT_GT(pages.size(), 60u);

  const QString keep = FvViewerOraclePictureDir(QStringLiteral("help"));
  auto stem = [&](const TPreparedPage& APage) { return keep + u'/' + QString(APage.Name).replace(u'/', u'_'); };
  std::vector<std::future<TFvViewerPicture>> running(pages.size());
  auto start = [&](size_t I) {
    running[I] = std::async(std::launch::async, FvViewerComparePage, pages[I].File, kWidth, kFactor, kMaxHeight, stem(pages[I]),
                            false);
  };
  const size_t ahead = 4;
  for (size_t i = 0; i < pages.size() && i < ahead; ++i) start(i);
  std::printf("prepared help pages against chromium at %d px (PSNR after %dx down-scaling):\n", kWidth, kFactor);
  int passed = 0;
  double lowest = 99;
  QSet<QString> seen;
  for (size_t i = 0; i < pages.size(); ++i) {
    const TFvViewerPicture p = running[i].get();
    if (i + ahead < pages.size()) start(i + ahead);
    const TPreparedPage& page = pages[i];
    seen.insert(page.Name);
    ASSERT_TRUE(p.Error.isEmpty()) << page.Name.toStdString() << ": " << p.Error.toStdString();
    const auto floor = kFloors.find(page.Name);
    std::printf("  %-32s %6.2f dB  height ours %d, chromium %d%s\n", qPrintable(page.Name), p.Psnr, p.OurHeight, p.TheirHeight,
                floor != kFloors.end() ? "  (floor)" : "");
    passed += p.Psnr >= kPass;
    lowest = std::min(lowest, p.Psnr);
    if (floor != kFloors.end()) {
      EXPECT_GE(p.Psnr, floor->second) << page.Name.toStdString() << " fell below its floor; see " << stem(page).toStdString()
                                       << "-ours.png and -chromium.png";
    } else {
      EXPECT_GE(p.Psnr, kPass) << page.Name.toStdString() << ": see " << stem(page).toStdString() << "-ours.png and -chromium.png";
    }
  }
  std::printf("%d of %zu prepared pages at %.0f dB or more, lowest %.2f dB\n", passed, pages.size(), kPass, lowest);
  std::fflush(stdout);
  for (const auto& [name, floor] : kFloors)
    EXPECT_TRUE(seen.contains(name)) << name.toStdString() << " has a floor but was not compared";
}

}  // namespace
