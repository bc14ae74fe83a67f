#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "创建通讯录": asked on the first start, when there is no database file yet. Makes the book
// with its first user and, ticked by default, the common fields and categories. Accepted once
// the file exists; rejected (nothing made) when the user cancels.
class FirstStartDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstStartDialog(QString databasePath, QWidget* parent = nullptr);

    QLineEdit* UserName;
    QLineEdit* UserPass;
    QLineEdit* UserPassAgain;
    QCheckBox* CommonFields;
    QPushButton* CreateBtn;
    QPushButton* CancelBtn;

private:
    void CreateBtnClick();
    // Refuses an empty name or two different passwords with a message; true when all is well.
    bool checkInput();
    // The settings a book with the common fields starts with, beside the book.
    void writeStarterSettingsFor(const QString& databasePath);

    QString m_databasePath;
};
