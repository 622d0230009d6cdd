#pragma once
// The style engine's screen size follows the primary screen: set now, again whenever that screen
// changes size or another screen becomes the primary one. UI thread; does nothing without a
// QGuiApplication. Installing twice replaces the first installation.

void FvInstallHtmlScreenSize();
