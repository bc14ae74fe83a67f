#pragma once

#include <QSize>
#include <QString>

class TAppWindow;

// The main window's outer size at the first start and wherever a section has none.
inline constexpr QSize kDefaultWindowSize(788, 550);

// The main window's outer frame and state as a page controller records it, restores it
// from its section of the settings file and writes it back when it ends.
struct WindowGeometry
{
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    int state = 0; // 0 normal, 1 minimised, 2 maximised

    static WindowGeometry of(const TAppWindow& window);
    static int stateOf(const TAppWindow& window);

    // Applies the section's values: the state first, then top, left, width and height,
    // each as soon as it is read, and those four only in the normal state.
    static void restore(TAppWindow& window, const QString& section);
    // Writes windowState, top, left, width and height, in this order.
    void save(const QString& section) const;
};
