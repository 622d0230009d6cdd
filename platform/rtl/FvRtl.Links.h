#pragma once
// The one rule for links the program hands to the system or turns into link annotations:
// web and mail addresses only. Everything else (file:, javascript:, data:, relative paths)
// stays text or is refused.

#include <QString>

// Begins with "http://", "https://" or "mailto:" (case ignored) and holds no control character.
bool FvIsWebOrMailLink(const QString& AUri);
