/*
 * Offers a fixed list of export formats and a choice of contact range, then reports what was
 * picked. The constructor fills the combo box from a table, and the getters read the widgets at
 * the moment they are called, so no copy of the choice can go stale. Format, encoding flag and
 * file filter all derive from the same combo row and therefore agree with each other.
 */
#include "ExportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct FormatChoice
{
    const char* text;
    transfer::ExportFormat format;
    bool gb18030;
};

// Row order is combo box order: format() and gb18030() use the current index directly in this
// table, so an entry added or moved here needs no other change to stay matched. Both CSV rows
// share one ExportFormat and differ only in the flag; index 3 gives Csv with gb18030 true.
const FormatChoice kFormats[] = {
    {"vCard 3.0（.vcf，多数手机和邮件程序）", transfer::ExportFormat::VCard3, false},
    {"vCard 4.0（.vcf）", transfer::ExportFormat::VCard4, false},
    {"CSV，UTF-8（.csv，电子表格）", transfer::ExportFormat::Csv, false},
    {"CSV，GB18030（.csv，旧版中文程序）", transfer::ExportFormat::Csv, true},
};

} // namespace

ExportDialog::ExportDialog(QWidget* owner, const QString& friendType, bool searching)
    : QDialog(owner), m_format(new QComboBox(this)),
      m_noFormulas(new QCheckBox(QStringLiteral("防止表格软件执行公式"), this)),
      m_all(new QRadioButton(QStringLiteral("全部联系人"), this)),
      m_category(new QRadioButton(friendType.isEmpty()
                                      ? QStringLiteral("当前联系人类别（页面显示“全部”）")
                                      : QStringLiteral("当前联系人类别“%1”").arg(friendType),
                                  this)),
      m_search(new QRadioButton(QStringLiteral("当前搜索结果"), this))
{
    setWindowTitle(QStringLiteral("导出联系人"));
    for (const FormatChoice& choice : kFormats)
        m_format->addItem(QString::fromUtf8(choice.text));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("格式："), m_format);
    m_noFormulas->setChecked(true);
    form->addRow(QString(), m_noFormulas);

    auto* scope = new QGroupBox(QStringLiteral("导出哪些联系人"), this);
    auto* scopeLayout = new QVBoxLayout(scope);
    scopeLayout->addWidget(m_all);
    scopeLayout->addWidget(m_category);
    scopeLayout->addWidget(m_search);
    // Ranges that do not apply stay visible but disabled. The button checked at the start is never
    // a disabled one, because the search button is checked only when searching has enabled it.
    m_category->setEnabled(!friendType.isEmpty());
    m_search->setEnabled(searching);
    (searching ? m_search : m_all)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导出…"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(scope);
    layout->addWidget(buttons);
}

transfer::ExportFormat ExportDialog::format() const
{
    return kFormats[m_format->currentIndex()].format;
}

bool ExportDialog::gb18030() const
{
    return kFormats[m_format->currentIndex()].gb18030;
}

bool ExportDialog::rawCsv() const
{
    return !m_noFormulas->isChecked();
}

ExportDialog::Scope ExportDialog::scope() const
{
    // The buttons share one parent and so exclude each other, which leaves All as the remaining
    // case.
    return m_search->isChecked()     ? Scope::Search
           : m_category->isChecked() ? Scope::Category
                                     : Scope::All;
}

QString ExportDialog::fileFilter() const
{
    return format() == transfer::ExportFormat::Csv ? QStringLiteral("CSV 文件 (*.csv)")
                                                   : QStringLiteral("vCard 文件 (*.vcf)");
}

QRadioButton* ExportDialog::scopeButton(Scope scope) const
{
    return scope == Scope::All ? m_all : scope == Scope::Category ? m_category : m_search;
}
