/*
 * Shows a scanned import file and turns the user's choices into transfer::ImportSettings. The
 * constructor builds the widgets, then fills the preview and one mapping row per source, each row
 * with its own target combo box. settings() reads those boxes back by row, and both the check for
 * too small fields and the card counts are worked out from its result. Changing a target runs both
 * again, while changing the contact category runs only the counts. The mapping rows must therefore
 * exist before settings() is first called.
 */
#include "ImportDialog.h"

#include "PropertyKinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using transfer::kCategoryTarget;

namespace {

const QString kNotImported = QStringLiteral("不导入");

// One line of a value, for a table cell.
QString shortened(const QString& text)
{
    // Cuts at the first line break and then at 40 characters, adding the ellipsis only if
    // something was lost. "a\nb" becomes "a…", a line of 50 characters becomes its first 40 plus
    // "…", and an empty text stays empty.
    const QString line = text.section(u'\n', 0, 0).left(40);
    return line == text ? line : line + QStringLiteral("…");
}

} // namespace

// Only a reference to scan is kept, so the caller's object must outlive the dialog; the field list
// is copied.
ImportDialog::ImportDialog(QWidget* owner, const transfer::ImportScan& scan,
                           const QList<transfer::BookField>& fields, const QStringList& msgTypes,
                           const QStringList& friendTypes, const QString& friendType,
                           const QMap<QString, QString>& remembered, CardCounter countCards)
    : QDialog(owner), m_scan(scan), m_fields(fields), m_preview(new QTableWidget(this)),
      m_mapping(new QTableWidget(this)), m_msgType(new QComboBox(this)),
      m_friendType(new QComboBox(this)),
      m_prefixed(
          new QCheckBox(QStringLiteral("文件由本程序防公式导出（去掉单元格前加的“'”）"), this)),
      m_tooSmall(new QLabel(this)),
      m_widen(new QCheckBox(QStringLiteral("导入时加宽这些字段（先自动备份通讯录）"), this)),
      m_existing(new QComboBox(this)), m_counts(new QLabel(this)), m_choices(new QFormLayout),
      m_countCards(std::move(countCards))
{
    setWindowTitle(QStringLiteral("导入联系人"));
    auto* layout = new QVBoxLayout(this);
    QString notes;
    if (scan.photos > 0)
        notes += QStringLiteral("，照片 %1 张不导入").arg(scan.photos);
    layout->addWidget(new QLabel(QStringLiteral("文件 %1：%2 个联系人%3")
                                     .arg(QFileInfo(scan.path).fileName())
                                     .arg(scan.records)
                                     .arg(notes),
                                 this));
    m_counts->setWordWrap(true);
    layout->addWidget(m_counts);
    layout->addWidget(new QLabel(QStringLiteral("前几个联系人："), this));
    layout->addWidget(m_preview);
    layout->addWidget(new QLabel(QStringLiteral("导入到哪个字段："), this));
    layout->addWidget(m_mapping, 1);
    m_tooSmall->setWordWrap(true);
    layout->addWidget(m_tooSmall);
    layout->addWidget(m_widen);

    m_msgType->setEditable(true);
    // The box is editable, so a category not in the list can be typed. The fallback entry keeps it
    // from starting empty when the book has no information categories.
    m_msgType->addItems(msgTypes.isEmpty() ? QStringList{QStringLiteral("基本资料")} : msgTypes);
    m_choices->addRow(QStringLiteral("新建字段放在资料分类："), m_msgType);
    m_friendType->addItem(QStringLiteral("（不分类）"));
    m_friendType->addItems(friendTypes);
    // findText() gives -1 for a category that is not listed, and max() turns that into row 0, the
    // uncategorised entry.
    m_friendType->setCurrentIndex(std::max(0, m_friendType->findText(friendType)));
    m_choices->addRow(QStringLiteral("新联系人的联系人类别："), m_friendType);
    m_existing->addItem(QStringLiteral("更新那个联系人"), int(transfer::ExistingContacts::Update));
    m_existing->addItem(QStringLiteral("另建一个联系人"),
                        int(transfer::ExistingContacts::KeepBoth));
    m_existing->addItem(QStringLiteral("不导入"), int(transfer::ExistingContacts::Skip));
    m_choices->addRow(QStringLiteral("已在通讯录里或可能重复的联系人："), m_existing);
    // Connected only after the box is filled and set: an earlier signal would call settings()
    // while the mapping table has no combo boxes yet, and it would dereference a null cell widget.
    connect(m_friendType, &QComboBox::currentIndexChanged, this, &ImportDialog::showCounts);
    layout->addLayout(m_choices);
    m_prefixed->setVisible(scan.format == transfer::FileFormat::Csv);
    layout->addWidget(m_prefixed);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // fillMapping() has to run before the two calls after it, because both go through settings().
    fillPreview();
    fillMapping(remembered);
    showTooSmallFields();
    showCounts();
    resize(720, 560);
}

void ImportDialog::showCounts()
{
    // Without a counter the label is hidden, and default counts stand in so that the rest of the
    // method needs no special case.
    const transfer::ImportCounts counts =
        m_countCards ? m_countCards(settings()) : transfer::ImportCounts{};
    m_counts->setText(counts.text());
    m_counts->setVisible(bool(m_countCards));
    // Hides the label together with the box. settings() still reads the hidden box, whose first
    // entry is Update.
    m_choices->setRowVisible(m_existing, counts.existing() > 0);
}

void ImportDialog::showTooSmallFields()
{
    // Builds a plan from the current choices just to learn which fields are too small; the rest of
    // the plan is dropped.
    const QList<transfer::TooSmallField> tooSmall =
        transfer::makePlan(m_scan, settings(), m_fields, {}).tooSmall;
    m_tooSmall->setText(
        QStringLiteral("这些字段放不下文件里的值，不加宽时放不下的联系人不能导入：%1")
            .arg(transfer::tooSmallText(tooSmall)));
    m_tooSmall->setVisible(!tooSmall.isEmpty());
    m_widen->setVisible(!tooSmall.isEmpty());
}

void ImportDialog::fillPreview()
{
    const QList<transfer::SourceInfo>& sources = m_scan.sources;
    m_preview->setColumnCount(int(sources.size()));
    m_preview->setRowCount(int(m_scan.preview.size()));
    QStringList labels;
    for (const transfer::SourceInfo& source : sources)
        labels << source.label;
    m_preview->setHorizontalHeaderLabels(labels);
    for (int row = 0; row < m_scan.preview.size(); ++row) {
        const transfer::SourceRecord& record = m_scan.preview.at(row);
        for (const transfer::SourceValue& value : record.values) {
            // Columns follow the order of the scan's sources, so each value is placed by key, not
            // by its position in the record. A value whose key is no source is left out, and if a
            // key occurs twice in a record, the later value replaces the earlier one in the cell.
            const auto column = std::find_if(sources.begin(), sources.end(),
                                             [&](const auto& s) { return s.key == value.key; });
            if (column != sources.end())
                m_preview->setItem(row, int(column - sources.begin()),
                                   new QTableWidgetItem(shortened(value.text)));
        }
    }
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setMaximumHeight(160);
    m_preview->resizeColumnsToContents();
}

// Builds the target boxes in a fixed order: not imported, new field, the book's fields, contact
// category. With three fields these are indexes 0, 1, 2 to 4, and 5. The item data, not the shown
// text, is the target that settings() returns, and empty data means not imported.
void ImportDialog::fillMapping(const QMap<QString, QString>& remembered)
{
    m_mapping->setColumnCount(3);
    m_mapping->setHorizontalHeaderLabels(
        {QStringLiteral("来源"), QStringLiteral("示例"), QStringLiteral("导入到")});
    m_mapping->setRowCount(int(m_scan.sources.size()));
    m_mapping->verticalHeader()->hide();
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < m_scan.sources.size(); ++row) {
        const transfer::SourceInfo& source = m_scan.sources.at(row);
        m_mapping->setItem(row, 0, new QTableWidgetItem(source.label));
        m_mapping->setItem(row, 1, new QTableWidgetItem(shortened(source.sample)));
        auto* target = new QComboBox(m_mapping);
        target->addItem(kNotImported, QString());
        const QString newName = transfer::newFieldName(source, m_fields);
        target->addItem(QStringLiteral("新建字段“%1”").arg(newName), newName);
        for (const transfer::BookField& field : m_fields)
            target->addItem(field.name, field.name);
        target->addItem(kCategoryTarget, kCategoryTarget);
        const QString wanted = remembered.contains(source.key)
                                   ? remembered.value(source.key)
                                   : transfer::defaultTarget(source, m_fields);
        // A remembered or default name the book has not got yet is the new field's name.
        if (target->findData(wanted) < 0) {
            // Relies on the new field entry being index 1. If "Fax" was remembered but the book
            // has no such field, this entry becomes the new field "Fax". The data must change
            // along with the text, so that the findData() call below finds a row instead of
            // returning -1.
            target->setItemData(1, wanted);
            target->setItemText(1, QStringLiteral("新建字段“%1”").arg(wanted));
        }
        target->setCurrentIndex(target->findData(wanted));
        // Connected after the initial index is set, because at this point the row has no cell
        // widget and the later rows have no box, so a signal would make settings() read null
        // pointers.
        connect(target, &QComboBox::currentIndexChanged, this, &ImportDialog::showTooSmallFields);
        connect(target, &QComboBox::currentIndexChanged, this, &ImportDialog::showCounts);
        m_mapping->setCellWidget(row, 2, target);
    }
    m_mapping->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_mapping->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_mapping->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

transfer::ImportSettings ImportDialog::settings() const
{
    transfer::ImportSettings settings;
    for (int row = 0; row < m_scan.sources.size(); ++row) {
        // The cast relies on fillMapping() having put a QComboBox in column 2 of every row. Rows
        // and sources share their index, which is how a box finds its source key.
        const auto* target = static_cast<QComboBox*>(m_mapping->cellWidget(row, 2));
        settings.targets.insert(m_scan.sources.at(row).key, target->currentData().toString());
    }
    settings.msgTypeName = m_msgType->currentText();
    // The format is tested as well as the box, so the flag is false for a vCard file whatever the
    // hidden box holds.
    settings.csvPrefixed = m_scan.format == transfer::FileFormat::Csv && m_prefixed->isChecked();
    settings.widen = m_widen->isChecked();
    // Row 0 is a label, not a category name, so it is returned as empty text.
    settings.friendTypeName =
        m_friendType->currentIndex() > 0 ? m_friendType->currentText() : QString();
    settings.existing = transfer::ExistingContacts(m_existing->currentData().toInt());
    return settings;
}
