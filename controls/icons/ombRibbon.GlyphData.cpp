/*
 * Builds a process-wide table of SVG texts on the first lookup and serves all later lookups from
 * it without locking. The build runs numbered batches, which add their entries through
 * RegisterGlyphSvg. A finished table is not changed again; only the test hook discards it.
 */
#include "controls/icons/ombRibbon.GlyphData.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct TGlyphRegistry {
  QHash<QString, const char*> GlyphSvgs;  // key -> constant SVG text
  QStringList GlyphNames;                 // sorted by GlyphNameCompare, each name once
};

// The registry being filled by the running build; RegisterGlyphSvg adds to it.
TGlyphRegistry* gFilling = nullptr;
// Guards building and discarding. It is not recursive, so code run during a build must not look up
// glyphs or it would block on itself.
std::mutex gBuildLock;
std::unique_ptr<TGlyphRegistry> gOwned;
std::atomic<const TGlyphRegistry*> gRegistry{nullptr};
std::function<void()> gExtraForTest;

// The acquire load pairs with the release store at the end, so a reader that sees the pointer also
// sees the filled tables. The second check catches a thread that waited while another one built.
const TGlyphRegistry& EnsureGlyphRegistry() {
  if (const TGlyphRegistry* r = gRegistry.load(std::memory_order_acquire)) return *r;
  std::scoped_lock lock(gBuildLock);
  if (const TGlyphRegistry* r = gRegistry.load(std::memory_order_relaxed)) return *r;
  // Filled privately and published only when complete, so no caller ever sees half of it;
  // a failure drops the partial build with the exception.
  auto registry = std::make_unique<TGlyphRegistry>();
  registry->GlyphSvgs.reserve(GlyphRegistrationCount);
  registry->GlyphNames.reserve(GlyphRegistrationCount / 2);
  gFilling = registry.get();
  try {
    for (int k = 1; k <= GlyphBatchCount; ++k) RegisterGlyphBatch(k);
    // Runs after the regular batches, so a test can provoke a duplicate key against real entries.
    if (gExtraForTest) gExtraForTest();
  } catch (...) {
    // Leaves no pointer to the table about to be freed. gRegistry is still null, so the next
    // lookup tries the build again.
    gFilling = nullptr;
    throw;
  }
  gFilling = nullptr;
  gOwned = std::move(registry);
  gRegistry.store(gOwned.get(), std::memory_order_release);
  return *gOwned;
}

}  // namespace

// Folds only A to Z and compares other characters by code unit. A prefix sorts first: "Add" equals
// "ADD" and comes before "add2".
int GlyphNameCompare(const QString& A, const QString& B) {
  const qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t a = A[i].unicode(), b = B[i].unicode();
    if (a >= 'A' && a <= 'Z') a = char16_t(a + 32);
    if (b >= 'A' && b <= 'Z') b = char16_t(b + 32);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

void RegisterGlyphSvg(const char* AKey, const char* AName, const char* ASvg) {
  if (!gFilling) throw EInternalError(QStringLiteral("Symbol-Registrierung außerhalb des Aufbaus"));
  const QString key = QString::fromLatin1(AKey);
  // Keys are case-sensitive, unlike names. Without this check the insert would silently replace
  // the earlier text.
  if (gFilling->GlyphSvgs.contains(key))
    throw EGlyphDuplicateKey(QStringLiteral("Doppelter Schlüssel \"%1\"").arg(key));
  gFilling->GlyphSvgs.insert(key, ASvg);
  const QString name = QString::fromLatin1(AName);
  QStringList& names = gFilling->GlyphNames;
  // Inserting at the lower bound keeps the list sorted. Of names that differ only in letter case,
  // the first spelling registered stays.
  auto at = std::lower_bound(names.begin(), names.end(), name,
                             [](const QString& a, const QString& b) { return GlyphNameCompare(a, b) < 0; });
  if (at == names.end() || GlyphNameCompare(*at, name) != 0) names.insert(at, name);
}

// An unknown key gives an empty string, while a failed build throws through to the caller.
QString GetGlyphSvg(const QString& AKey) {
  if (AKey.isEmpty()) return {};
  const TGlyphRegistry& registry = EnsureGlyphRegistry();
  const auto it = registry.GlyphSvgs.constFind(AKey);
  return it == registry.GlyphSvgs.cend() ? QString() : QString::fromLatin1(it.value());
}

// Appends to the list without clearing it.
void GetGlyphNames(QStringList* AList) {
  if (!AList) return;
  const TGlyphRegistry& registry = EnsureGlyphRegistry();
  AList->append(registry.GlyphNames);
}

bool GlyphRegistryBuilt() { return gRegistry.load(std::memory_order_acquire) != nullptr; }

void SetGlyphRegistryExtraForTest(std::function<void()> AExtra) {
  std::scoped_lock lock(gBuildLock);
  gExtraForTest = std::move(AExtra);
  // The published pointer is cleared before the table is freed; no lookup may still be using the
  // old table at this point.
  gRegistry.store(nullptr, std::memory_order_release);
  gOwned.reset();
}
