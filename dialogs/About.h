#pragma once

#include "RuntimeLayout.h"

#include <QDialog>

class QPushButton;
class TAppWindow;

// The About box "青禾通讯录": shapes and texts, where the user's files are, and a button that
// opens the address book's folder; closed by the title bar.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(TAppWindow* owner, const RuntimeLayout& layout = RuntimeLayout());
    Q_DISABLE_COPY_MOVE(TForm3)

    QPushButton* OpenDataFolderBtn;
};
