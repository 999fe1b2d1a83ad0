// WindowPlatform: which of Qt's window-system platforms the program asks for, and what the one it runs on
// can do. Qt's native Wayland platform can neither place a window nor keep it below the others; under a
// Wayland session with XWayland, the X11 platform can.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace memvela {

// The platform to ask for ("xcb;wayland": X11 through XWayland, native Wayland when no X server answers),
// or nothing when the user chose one (QT_QPA_PLATFORM, -platform) or the session is no Wayland session
// with an X server beside it. `arguments` starts with the program name.
QString PreferredPlatform(const QStringList& arguments, const QProcessEnvironment& environment);

// Whether the running platform lets the program place its window and keep it below the others.
bool PlatformPlacesWindows();

} // namespace memvela
