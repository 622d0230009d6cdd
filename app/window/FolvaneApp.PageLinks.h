#pragma once
// Following a link clicked in a page view: a destination inside the document moves the view; an
// address is opened only after the user agreed, and only a web or mail address ever reaches
// the system (file:, javascript: and everything else is refused with a message).
//
// UI thread only; nothing raises (refusals are shown with FvError).

#include "pdf/navigate/Folvane.Outline.h"

#include <QString>

class TfvPageView;

// Opens AUri through FvOpenExternalUrl; its refusal is shown, not raised.
void FvOpenLink(const QString& AUri);
// With an address: asks "Verknüpfung im Browser öffnen?" and on yes FvOpenLink. Without one:
// AView (when given) goes to the destination.
void FvFollowLink(TfvPageView* AView, const TpdfDestination& ADest, const QString& AUri);
