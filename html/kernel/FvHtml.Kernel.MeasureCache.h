#pragma once
// A table of measured values (widths, heights, flags stored as 0 or 1) that text measurement
// consults before measuring and fills after. The viewer implements it over its process-wide
// measure table; the kernel only borrows it. Implementations are safe on any thread and never
// raise.

#include <QString>

class IHtmlTextMeasureCache {
public:
  virtual ~IHtmlTextMeasureCache() = default;
  virtual bool TryGetValue(const QString& AKey, float& AValue) const = 0;
  // The first value stored under a key stays.
  virtual void StoreValue(const QString& AKey, float AValue) = 0;
};
