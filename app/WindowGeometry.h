#pragma once

#include <QString>

class TForm1;

// The main window's outer frame and state as a page controller records it, restores it
// from its section of the settings file and writes it back when it ends.
struct WindowGeometry
{
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    int state = 0; // 0 normal, 1 minimised, 2 maximised

    static WindowGeometry of(const TForm1& window);
    static int stateOf(const TForm1& window);

    // Applies the section's values: the state first, then top, left, width and height,
    // each as soon as it is read, and those four only in the normal state.
    static void restore(TForm1& window, const QString& section);
    // Writes windowState, top, left, width and height, in this order.
    void save(const QString& section) const;
};
