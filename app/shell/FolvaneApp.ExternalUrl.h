#pragma once
// The one door through which the program hands an address to the desktop: web and mail
// addresses only, given to xdg-open as a single argument (never through a shell).
//
// UI thread only.

#include <QString>

#include <functional>

// Opens AUrl with the desktop's handler when it begins with "http://", "https://" or
// "mailto:" (case ignored, not trimmed); raises Exception("Nur Web- und E-Mail-Verknüpfungen
// werden geöffnet.") for anything else. A mail address keeps only its recipients and the
// fields to, cc, bcc, subject and body. A handler that cannot be started fails silently.
void FvOpenExternalUrl(const QString& AUrl);

// The address as it is handed over: a mail address without other fields (attach=, …);
// every other address unchanged.
QString FvExternalUrlForHandOver(const QString& AUrl);

// Takes the checked address in place of xdg-open; an empty function restores xdg-open.
using TfvExternalUrlOpener = std::function<void(const QString& AUrl)>;
void FvSetExternalUrlOpener(TfvExternalUrlOpener AOpener);
