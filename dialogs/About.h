#pragma once

#include <QDialog>

class TAppWindow;

// The About box "青禾通讯录": shapes and texts only, closed by the title bar.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(TAppWindow* owner);
    Q_DISABLE_COPY_MOVE(TForm3)
};
