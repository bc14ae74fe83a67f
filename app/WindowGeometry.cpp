/*
 * Carries a window's outer frame and state between a live TForm1 and one section of the settings
 * file. A snapshot from of is what save writes; restore reads the section and works on the window
 * directly, without building a WindowGeometry. Both go through configFilePath, so they meet in the
 * same file.
 */
#include "WindowGeometry.h"

#include "IniFile.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int kNormal = 0;
constexpr int kMinimised = 1;
constexpr int kMaximised = 2;

Qt::WindowStates toQt(int state)
{
    switch (state) {
    case kMinimised:
        return Qt::WindowMinimized;
    case kMaximised:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState; // unknown values count as normal
    }
}

QSize virtualDesktop()
{
    return QGuiApplication::primaryScreen()->virtualGeometry().size();
}

} // namespace

// Qt's window states are flags that can be set together; a window both minimised and maximised
// counts as minimised.
int WindowGeometry::stateOf(const TForm1& window)
{
    if (window.windowState() & Qt::WindowMinimized)
        return kMinimised;
    if (window.windowState() & Qt::WindowMaximized)
        return kMaximised;
    return kNormal;
}

WindowGeometry WindowGeometry::of(const TForm1& window)
{
    const QRect outer = window.outerGeometry();
    return {outer.top(), outer.left(), outer.width(), outer.height(), stateOf(window)};
}

void WindowGeometry::restore(TForm1& window, const QString& section)
{
    const TIniFile ini(configFilePath());
    window.setWindowState(toQt(ini.ReadInteger(section, QStringLiteral("windowState"), kNormal)));
    // Asks the window for its state instead of trusting the number read, so an unknown value such
    // as 9 goes on as normal.
    if (stateOf(window) != kNormal)
        return;

    QRect outer = window.outerGeometry();
    const QSize desktop = virtualDesktop();
    // Moving keeps the size, so the default centres the frame at its present height: 1080 and 550
    // give a top of 265.
    outer.moveTop(ini.ReadInteger(section, QStringLiteral("top"), (desktop.height() - outer.height()) / 2));
    window.setOuterGeometry(outer);
    outer.moveLeft(ini.ReadInteger(section, QStringLiteral("left"), (desktop.width() - outer.width()) / 2));
    window.setOuterGeometry(outer);
    outer.setWidth(ini.ReadInteger(section, QStringLiteral("width"), 788));
    window.setOuterGeometry(outer);
    outer.setHeight(ini.ReadInteger(section, QStringLiteral("height"), 550));
    window.setOuterGeometry(outer);
}

void WindowGeometry::save(const QString& section) const
{
    // Each call rewrites the file. If one throws, the values before it are already stored and the
    // later ones are not written.
    TIniFile ini(configFilePath());
    ini.WriteInteger(section, QStringLiteral("windowState"), state);
    ini.WriteInteger(section, QStringLiteral("top"), top);
    ini.WriteInteger(section, QStringLiteral("left"), left);
    ini.WriteInteger(section, QStringLiteral("width"), width);
    ini.WriteInteger(section, QStringLiteral("height"), height);
}
