#pragma once
// One page of the backstage: its caption and glyph make the page's row, its children the
// page. Draws nothing itself; the backstage sizes it and shows only the active one.

#include <QWidget>

class TOmbRibbonBackstageSection : public QWidget {
public:
  explicit TOmbRibbonBackstageSection(QWidget* AParent = nullptr);

  const QString& Caption() const noexcept { return FCaption; }
  void SetCaption(const QString& AValue);
  const QString& Glyph() const noexcept { return FGlyph; }
  void SetGlyph(const QString& AValue);

protected:
  bool event(QEvent* AEvent) override;

private:
  QString FCaption, FGlyph;
};
