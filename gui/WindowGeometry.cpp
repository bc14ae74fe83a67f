#include "WindowGeometry.h"

#include "AppWindow.h"
#include "IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

int WindowGeometry::stateOf(const TAppWindow& window)
{
    const Qt::WindowStates states = window.widget()->windowState();
    if (states & Qt::WindowMinimized)
        return kMinimised;
    if (states & Qt::WindowMaximized)
        return kMaximised;
    return kNormal;
}

WindowGeometry WindowGeometry::of(const TAppWindow& window)
{
    const QRect outer = window.outerGeometry();
    return {outer.top(), outer.left(), outer.width(), outer.height(), stateOf(window)};
}

void WindowGeometry::restore(TAppWindow& window, const QString& section)
{
    const TIniFile ini(configFilePath());
    window.widget()->setWindowState(toQt(ini.ReadInteger(section, QStringLiteral("windowState"), kNormal)));
    if (stateOf(window) != kNormal)
        return;

    QRect outer = window.outerGeometry();
    const QSize desktop = virtualDesktop();
    outer.moveTop(ini.ReadInteger(section, QStringLiteral("top"), (desktop.height() - outer.height()) / 2));
    window.setOuterGeometry(outer);
    outer.moveLeft(ini.ReadInteger(section, QStringLiteral("left"), (desktop.width() - outer.width()) / 2));
    window.setOuterGeometry(outer);
    outer.setWidth(ini.ReadInteger(section, QStringLiteral("width"), kDefaultWindowSize.width()));
    window.setOuterGeometry(outer);
    outer.setHeight(ini.ReadInteger(section, QStringLiteral("height"), kDefaultWindowSize.height()));
    window.setOuterGeometry(outer);
}

void WindowGeometry::save(const QString& section) const
{
    TIniFile ini(configFilePath());
    ini.WriteInteger(section, QStringLiteral("windowState"), state);
    ini.WriteInteger(section, QStringLiteral("top"), top);
    ini.WriteInteger(section, QStringLiteral("left"), left);
    ini.WriteInteger(section, QStringLiteral("width"), width);
    ini.WriteInteger(section, QStringLiteral("height"), height);
}
