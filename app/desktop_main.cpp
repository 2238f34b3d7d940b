// The desktop application: the launcher with the native window when this
// build has one, the browser otherwise.
#include "engine/gui_app.h"
#ifdef ONDRAVA_HAVE_DESKTOP_WINDOW
#include "app/desktop_window.h"
#endif

int main(int argc, char** argv) {
#ifdef ONDRAVA_HAVE_DESKTOP_WINDOW
  return ondrava::launcher_main(argc, argv, ondrava::run_gtk_window);
#else
  return ondrava::launcher_main(argc, argv, {});
#endif
}
