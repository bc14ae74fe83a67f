#pragma once

#include "ContactExport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QRadioButton;

// "导出联系人": the format, and which contacts: all, those of the contact category the page
// shows, or the current search result.
class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    // friendType: the category the page shows, empty for "全部"; searching: the page shows a
    // search result.
    ExportDialog(QWidget* owner, const QString& friendType, bool searching);
    Q_DISABLE_COPY_MOVE(ExportDialog)

    enum class Scope { All, Category, Search };

    transfer::ExportFormat format() const;
    bool gb18030() const;
    Scope scope() const;
    // CSV cells exactly as stored, without the "'" against spreadsheet formulas.
    bool rawCsv() const;
    // "*.vcf" or "*.csv" with its name, for the file dialog.
    QString fileFilter() const;

    QComboBox* formatBox() const { return m_format; }
    QCheckBox* noFormulasBox() const { return m_noFormulas; }
    QRadioButton* scopeButton(Scope scope) const;

private:
    QComboBox* m_format;
    QCheckBox* m_noFormulas;
    QRadioButton* m_all;
    QRadioButton* m_category;
    QRadioButton* m_search;
};
