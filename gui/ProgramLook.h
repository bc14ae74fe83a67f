#pragma once

#include <QFont>

// One sans CJK face, with Latin letters of its own, for every widget of the program, so a line
// never mixes a Latin face with a CJK one and no window turns serif.
QFont programFont(int pixelSize);

// Qt's own Chinese translations and the program's face for the whole application, whatever
// the locale. Called once, right after the application object is made.
void applyProgramLook();
