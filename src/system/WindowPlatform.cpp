// WindowPlatform: the platform choice under Wayland, made before the application object exists.
#include "system/WindowPlatform.h"

#include <QGuiApplication>

namespace memvela {

QString PreferredPlatform(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const auto given = [&](const char* name) {
        return !environment.value(QString::fromLatin1(name)).isEmpty();
    };
    // A preference only in a Wayland session with an X server beside it, where the user set no
    // QT_QPA_PLATFORM.
    if (!given("WAYLAND_DISPLAY") || given("QT_QPA_PLATFORM") || !given("DISPLAY"))
        return QString();
    // mid(1) skips the program name; a -platform option in either spelling, with or without "=",
    // is the user's choice.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"-platform" || argument == u"--platform" || argument.startsWith(u"-platform=") ||
            argument.startsWith(u"--platform="))
            return QString();
    }
    return QStringLiteral("xcb;wayland");
}

bool PlatformPlacesWindows()
{
    // Any platform name beginning with "wayland" is taken as native Wayland.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace memvela
