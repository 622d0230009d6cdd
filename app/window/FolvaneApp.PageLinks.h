#pragma once
// Following a link clicked in a page view: a destination inside the document moves the view; an
// address is opened only after the user agreed, and only a web or mail address ever reaches
// the system (file:, javascript: and everything else is refused with a message).
//
// UI thread only; nothing raises (refusals are shown with FvError).

#include "pdf/navigate/Folvane.Outline.h"

#include <QString>

#include <functional>

class TfvPageView;

// Hands a checked address to the system; the default opens it with the desktop's handler.
using TfvUrlOpener = std::function<void(const QString& AUri)>;

// Opens AUri when it is a web or mail address, else shows the refusal.
void FvOpenLink(const QString& AUri, const TfvUrlOpener& AOpener = {});
// With an address: asks "Verknüpfung im Browser öffnen?" and on yes FvOpenLink. Without one:
// AView (when given) goes to the destination.
void FvFollowLink(TfvPageView* AView, const TpdfDestination& ADest, const QString& AUri,
                  const TfvUrlOpener& AOpener = {});
