#pragma once
// What every part of the docking manager shares: dock positions and split orientations with
// their fixed text names, the id rule for panels, groups and sites, the two error classes and
// the interface of an outside store for named layouts. No state; callable from any thread.

#include "platform/rtl/FvRtl.Exception.h"

#include <QString>
#include <QStringList>
#include <cstdint>

enum TombDockPosition : uint8_t { dkLeft, dkTop, dkRight, dkBottom, dkCenter, dkFloat };

enum TombDockOrientation : uint8_t { doHorizontal, doVertical };

// Every refused operation of the docking manager.
FV_DECLARE_EXCEPTION(EombDockError, Exception);
// A layout text that cannot be read or does not fit the registered panels.
FV_DECLARE_EXCEPTION(EombDockLayoutError, EombDockError);

// Keeps named layouts somewhere other than in files; an embedding application may supply one.
class IombDockLayoutStore {
public:
  virtual ~IombDockLayoutStore() = default;
  virtual bool TryLoad(const QString& AName, QString& AText) = 0;
  virtual void Save(const QString& AName, const QString& AText) = 0;
  virtual void Delete(const QString& AName) = 0;
  virtual QStringList Names() = 0;
};

inline constexpr int kDockIdMaxLength = 128;

// Lower-case text names, the words the layout JSON writes for sides and orientations.
QString DockPositionName(TombDockPosition APosition);
QString DockOrientationName(TombDockOrientation AOrientation);
// True for "horizontal" or "vertical" in any ASCII case; otherwise false and doHorizontal.
bool TryParseDockOrientation(const QString& AText, TombDockOrientation& AOrientation);
// The new part is stacked above or below the target.
bool IsTopOrBottom(TombDockPosition APosition);
// The new part comes before the target among the split's children.
bool IsLeftOrTop(TombDockPosition APosition);

bool IsValidDockId(const QString& AId);
// Raises EombDockError naming the id when it breaks the id rule.
void CheckDockId(const QString& AId);
