#pragma once

#include <QtGlobal>

#include <memory>

class QProgressDialog;
class QWidget;

// Shows how far the store has come while opening the database takes long, as when an older
// database first gets the readings pinyin search needs: a dialog that appears only once the
// work has taken a second, and goes when it is done.
class OpenProgress
{
public:
    explicit OpenProgress(QWidget* owner);
    ~OpenProgress();
    Q_DISABLE_COPY_MOVE(OpenProgress)

    void step(qint64 done, qint64 total);

private:
    QWidget* m_owner;
    std::unique_ptr<QProgressDialog> m_dialog;
};
