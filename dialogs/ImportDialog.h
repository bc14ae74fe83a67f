#pragma once

#include "ContactImport.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QTableWidget;

// "导入联系人": the first cards of the file, and for every source of the file (a vCard kind,
// a CSV column) the field its values go to, "新建字段" or "不导入"; the information category
// of new fields and the contact category of new contacts.
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    // remembered: targets chosen last time, by source key; they win over the defaults.
    ImportDialog(QWidget* owner, const transfer::ImportScan& scan,
                 const QList<transfer::BookField>& fields, const QStringList& msgTypes,
                 const QStringList& friendTypes, const QString& friendType,
                 const QMap<QString, QString>& remembered, int contactsInBook = 0);
    Q_DISABLE_COPY_MOVE(ImportDialog)

    // The chosen targets by source key, and the two categories.
    transfer::ImportSettings settings() const;

    QTableWidget* previewTable() const { return m_preview; }
    QTableWidget* mappingTable() const { return m_mapping; }
    QCheckBox* prefixedBox() const { return m_prefixed; }
    // What becomes of cards whose UID a contact of the book has; shown only for such a file.
    QComboBox* existingBox() const { return m_existing; }

private:
    void fillPreview();
    void fillMapping(const QMap<QString, QString>& remembered);

    const transfer::ImportScan& m_scan;
    QList<transfer::BookField> m_fields;
    QTableWidget* m_preview;
    QTableWidget* m_mapping;
    QComboBox* m_msgType;
    QComboBox* m_friendType;
    QCheckBox* m_prefixed;
    QComboBox* m_existing;
};
