// The desktop application's native window: GTK 3 with a WebKitGTK view of
// the service's page, and the script bridge that gives the page native file
// dialogs.
//
// The page finds the bridge as `window.<kBridgeObjectName>.api`, an object
// whose five members (the FileDialogApi operations of engine/gui_app.h) each
// return a Promise of the chosen path, or null when the dialog is cancelled.
// The bridge is given only to pages of the launcher's own origin, in the top
// frame.
//
// run_gtk_window runs on the thread that called it (the main thread) until
// the window is closed, by the user or by SIGTERM. It throws WindowUnavailable
// when GTK cannot open a display. It may be called once per process.
//
// Test hooks, read from the environment: ONDRAVA_DESKTOP_TEST_SCRIPT names a
// script file injected into the page after it has loaded, whose messages to
// `window.webkit.messageHandlers.ondravaTest` are written to standard output
// as lines "TEST-REPORT <json>"; ONDRAVA_DESKTOP_TEST_DIALOG_ANSWER makes the
// dialogs answer by themselves, shortly after they are shown, with its lines
// in turn (the last one repeated; an empty line cancels).
#pragma once

#include "engine/gui_app.h"

namespace ondrava {

inline constexpr const char* kBridgeObjectName = "pywebview";

void run_gtk_window(const WindowSetup& setup);

}  // namespace ondrava
