#pragma once

class QString;
class QWidget;

// Shows the folder in the desktop's file manager, made first when it is missing; a folder
// that cannot be shown is said so in a box owned by owner.
void openFolder(QWidget* owner, const QString& folder);
