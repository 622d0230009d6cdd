#pragma once

// A long cache key by two independent 64-bit hashes of its text under seeds drawn per process:
// a lookup then touches no key text, and a table of 100,000 cell keys stays a few MB. The keys
// already digest their content, so a clash of 128 bits is as unlikely as one of the digests.

#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <utility>

struct THtmlKeyPrint {
  quint64 A = 0, B = 0;
  friend bool operator==(const THtmlKeyPrint&, const THtmlKeyPrint&) = default;
};

inline size_t qHash(const THtmlKeyPrint& AKey, size_t ASeed) noexcept { return size_t(AKey.A) ^ ASeed; }

inline THtmlKeyPrint HtmlKeyPrintOf(const QString& AKey)
{
  static const std::pair<size_t, size_t> seeds = [] {
    QRandomGenerator* g = QRandomGenerator::system();
    return std::pair<size_t, size_t>(size_t(g->generate64()), size_t(g->generate64()));
  }();
  const size_t bytes = size_t(AKey.size()) * sizeof(char16_t);
  return {quint64(qHashBits(AKey.constData(), bytes, seeds.first)), quint64(qHashBits(AKey.constData(), bytes, seeds.second))};
}
