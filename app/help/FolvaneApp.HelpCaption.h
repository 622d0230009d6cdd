#pragma once
// The help topic of a dialog, found by the beginning of its caption: F1 in a dialog opens the
// help there. Headless; nothing raises. UI thread only (it reads the current language).

#include <QString>

#include <vector>

struct TfvHelpCaptionRow {
  const char* Caption;  // the German beginning; "%s" stands for the product name
  const char* Topic;
};

// The rows in the order they are searched.
const std::vector<TfvHelpCaptionRow>& FvHelpCaptionTable();

// The topic of the first row whose beginning (translated, or else German) starts the trimmed
// caption, compared without case and independently of the locale; empty when none matches or
// the caption is blank.
QString FvHelpTopicForCaption(const QString& ACaption);
