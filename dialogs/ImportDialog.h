#pragma once

#include "ContactImport.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QTableWidget;

// "导入联系人": the first cards of the file, and for every source of the file (a vCard kind,
// a CSV column) the field its values go to, "新建字段" or "不导入"; the information category
// of new fields and the contact category of new contacts. Existing text fields too small for
// the values going to them are listed together, with a box that widens them.
class ImportDialog : public QDialog
{
    Q_OBJECT
public:
    // What the file's cards are to the book under the settings chosen.
    using CardCounter = std::function<transfer::ImportCounts(const transfer::ImportSettings&)>;

    // remembered: targets chosen last time, by source key; they win over the defaults.
    // countCards, when given, counts the cards again whenever the mapping or the category
    // of new contacts changes.
    ImportDialog(QWidget* owner, const transfer::ImportScan& scan,
                 const QList<transfer::BookField>& fields, const QStringList& msgTypes,
                 const QStringList& friendTypes, const QString& friendType,
                 const QMap<QString, QString>& remembered, CardCounter countCards = {});
    Q_DISABLE_COPY_MOVE(ImportDialog)

    // The chosen targets by source key, and the two categories.
    transfer::ImportSettings settings() const;

    QTableWidget* previewTable() const { return m_preview; }
    QTableWidget* mappingTable() const { return m_mapping; }
    QCheckBox* prefixedBox() const { return m_prefixed; }
    QLabel* tooSmallLabel() const { return m_tooSmall; }
    QCheckBox* widenBox() const { return m_widen; }
    // How many cards are new, update a contact or look like duplicates.
    QLabel* countsLabel() const { return m_counts; }
    // What becomes of cards whose UID a contact of the book has or that look like one; shown
    // only for such a file.
    QComboBox* existingBox() const { return m_existing; }

private:
    void fillPreview();
    void fillMapping(const QMap<QString, QString>& remembered);
    void showTooSmallFields();
    void showCounts();

    const transfer::ImportScan& m_scan;
    QList<transfer::BookField> m_fields;
    QTableWidget* m_preview;
    QTableWidget* m_mapping;
    QComboBox* m_msgType;
    QComboBox* m_friendType;
    QCheckBox* m_prefixed;
    QLabel* m_tooSmall;
    QCheckBox* m_widen;
    QComboBox* m_existing;
    QLabel* m_counts;
    QFormLayout* m_choices;
    CardCounter m_countCards;
};
