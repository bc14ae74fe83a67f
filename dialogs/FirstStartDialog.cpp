/*
 * Collects a user name and password and creates the address book file at the path given to the
 * constructor. The create button runs checkInput(), then store::createAddressBook(), then, if the
 * common fields are ticked, the starter settings, and only then accepts the dialog. A refused
 * input or a failed creation returns early and leaves the dialog open with a message, so the user
 * can try again. A failure to write the settings is only a warning, since the book exists by then.
 */
#include "FirstStartDialog.h"

#include "IniFile.h"
#include "MessageBoxes.h"
#include "NewAddressBook.h"
#include "StarterSettings.h"
#include "StoreError.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FirstStartDialog::FirstStartDialog(QString databasePath, QWidget* parent)
    : QDialog(parent), UserName(new QLineEdit(this)), UserPass(new QLineEdit(this)),
      UserPassAgain(new QLineEdit(this)),
      CommonFields(new QCheckBox(QStringLiteral("使用常用字段"), this)),
      m_databasePath(std::move(databasePath))
{
    setWindowTitle(QStringLiteral("创建通讯录"));

    // The text uses the member, not the databasePath parameter, which has already been moved from
    // in the initialiser list.
    auto* intro = new QLabel(
        QStringLiteral("欢迎使用青禾通讯录。还没有通讯录，请设定登录用的用户名和密码。\n通讯录将保存在：%1")
            .arg(m_databasePath),
        this);
    intro->setWordWrap(true);
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse);

    UserPass->setEchoMode(QLineEdit::Password);
    UserPassAgain->setEchoMode(QLineEdit::Password);
    CommonFields->setChecked(true);
    CommonFields->setToolTip(QStringLiteral(
        "资料分类“基本资料”“详细资料”及姓名、手机、电话、电子邮件等字段，联系人类别家人、朋友、同事、同学。"
        "以后可在“选项设置”中修改。"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), UserName);
    form->addRow(QStringLiteral("密码："), UserPass);
    form->addRow(QStringLiteral("再次输入密码："), UserPassAgain);
    form->addRow(QString(), CommonFields);

    auto* buttons = new QDialogButtonBox(this);
    CreateBtn = buttons->addButton(QStringLiteral("创建(&C)"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // The button is connected to CreateBtnClick() and not to accept(), so that the dialog closes
    // only after the book has been created.
    connect(CreateBtn, &QPushButton::clicked, this, &FirstStartDialog::CreateBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(intro->fontMetrics().averageCharWidth() * 60);
}

bool FirstStartDialog::checkInput()
{
    // Returns false after showing the message and moving the focus, so each failed check can
    // return its result directly.
    const auto refuse = [this](const QString& text, QLineEdit* field) {
        MsgBox::show(this, text, QStringLiteral("操作取消"), MsgBox::Icon::Warning);
        field->setFocus();
        return false;
    };
    if (UserName->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请输入用户名。"), UserName);
    // Passwords are compared exactly as typed, so leading or trailing spaces count. Both fields
    // are cleared on a mismatch because the masked text does not show which one was mistyped.
    if (UserPass->text() != UserPassAgain->text()) {
        UserPass->clear();
        UserPassAgain->clear();
        return refuse(QStringLiteral("两次输入的密码不一致，请重新输入。"), UserPass);
    }
    return true;
}

void FirstStartDialog::CreateBtnClick()
{
    if (!checkInput())
        return;
    const bool common = CommonFields->isChecked();
    try {
        // The name is trimmed here just as in checkInput(): "  li " passes the check and is stored
        // as "li".
        store::createAddressBook(m_databasePath, UserName->text().trimmed(), UserPass->text(),
                                 common ? store::StarterContent::CommonFields
                                        : store::StarterContent::None);
    } catch (const StoreError& error) {
        MsgBox::show(this, QStringLiteral("无法建立通讯录，原因：") + error.message(),
                     QStringLiteral("操作失败"), MsgBox::Icon::Error);
        return;
    }
    // The settings must come after the book: if creation fails, the return above keeps them from
    // being written for a book that was not made.
    if (common)
        writeStarterSettingsFor(m_databasePath);
    accept();
}

// Catches IniWriteError itself, so the caller goes on to accept() whether or not the settings
// could be written.
void FirstStartDialog::writeStarterSettingsFor(const QString& databasePath)
{
    try {
        writeStarterSettings(databasePath);
    } catch (const IniWriteError& error) {
        // The book is made and usable; only the search fields are left to choose by hand.
        MsgBox::show(this,
                     QStringLiteral("通讯录已建立，但无法写入常用的设置：%1\n"
                                    "搜索字段可在“选项设置”→“其它设置”中选择。")
                         .arg(QString::fromStdString(error.what())),
                     QStringLiteral("警告"), MsgBox::Icon::Warning);
    }
}
