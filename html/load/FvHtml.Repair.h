#pragma once
// The repair of tag soup (mail bodies, office HTML, truncated and mis-nested markup) into HTML the
// DOM parser and the layout take: clean-ups by pattern, three passes over the tags with an
// open-element stack (anchors carried across tables, stray content in tables, tag balancing),
// and a final collapse of white space. Tags are found by the HTML engine's tokenizer; no DOM is
// built. Pure function: any thread.

#include <QString>

// AKeepForms keeps form tags (the generic profile); mail drops them and keeps their text.
QString RepairHtml(const QString& AHtml, bool AKeepForms);
