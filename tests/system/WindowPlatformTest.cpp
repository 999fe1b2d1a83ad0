// Which window-system platform the program asks for in a Wayland session.
#include "system/WindowPlatform.h"

#include <gtest/gtest.h>

namespace memvela {
namespace {

// Table-driven: "xcb;wayland" is expected only when WAYLAND_DISPLAY and DISPLAY are both non-empty
// and neither QT_QPA_PLATFORM, "-platform" nor "--platform=" names a platform; every other case
// expects an empty string.
TEST(WindowPlatform, XWaylandOnlyWhenTheUserChoseNothingAndAnXServerIsThere)
{
    const QString xcb = QStringLiteral("xcb;wayland");
    const struct {
        const char* what;
        // Each item is split at its first '=', so "DISPLAY=" yields the name DISPLAY with an empty
        // value, which counts as no X server.
        QStringList environment; // NAME=value
        QStringList arguments;
        QString platform;
    } cases[] = {
        {"Wayland with XWayland", {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"}, {}, xcb},
        {"the user's data option is no platform",
         {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"},
         {"--data", "x"},
         xcb},
        {"no X server beside it", {"WAYLAND_DISPLAY=wayland-0"}, {}, QString()},
        {"an empty DISPLAY", {"WAYLAND_DISPLAY=wayland-0", "DISPLAY="}, {}, QString()},
        {"an X session", {"DISPLAY=:0"}, {}, QString()},
        {"an empty WAYLAND_DISPLAY", {"WAYLAND_DISPLAY=", "DISPLAY=:0"}, {}, QString()},
        {"QT_QPA_PLATFORM chosen",
         {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0", "QT_QPA_PLATFORM=wayland"},
         {},
         QString()},
        {"-platform chosen",
         {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"},
         {"-platform", "wayland"},
         QString()},
        {"--platform= chosen",
         {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"},
         {"--platform=wayland"},
         QString()},
    };
    for (const auto& c : cases) {
        // Names the failing case in the message, since all cases share one EXPECT_EQ.
        SCOPED_TRACE(c.what);
        // An empty environment rather than the process's own, so the session the tests run in
        // cannot change the outcome.
        QProcessEnvironment environment;
        // section(u'=', 1) keeps everything after the first '=', so "DISPLAY=:0" gives ":0".
        for (const QString& pair : c.environment)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        // A program name is put in front so the arguments have the shape of a real command line;
        // "--data x" checks that an option naming no platform leaves the choice open.
        EXPECT_EQ(PreferredPlatform(QStringList{QStringLiteral("memvela")} + c.arguments, environment),
                  c.platform);
    }
}

} // namespace
} // namespace memvela
