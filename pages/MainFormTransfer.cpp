// Importing and exporting contacts from the main page: choosing the file and the mapping, running
// the transfer under a progress dialog and showing its summary; the chosen mapping is remembered.
#include "MainForm.h"

#include "AppWindow.h"
#include "ContactExport.h"
#include "ContactImport.h"
#include "DataModule.h"
#include "ExportDialog.h"
#include "FileChooser.h"
#include "ImportDialog.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "StoreError.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>

#include <functional>

namespace {

const QString kMappingSection = QStringLiteral("导入映射");
// Long lists of skipped cards end after this many lines in the summary box.
constexpr int kListedSkipped = 20;

// Runs work that reports progress under a progress dialog whose cancel button stops it.
template <typename Work> auto withProgress(QWidget* owner, const QString& label, Work&& work)
{
    QProgressDialog progress(label, QStringLiteral("取消"), 0, 1000, owner);
    progress.setWindowTitle(QStringLiteral("青禾通讯录"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    return work([&progress](qint64 done, qint64 total) {
        progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
}

// Keys of the settings file are ASCII: vCard kinds and CSV columns by position, never the
// names of fields of our own. Remembering is a convenience: what the file cannot hold is left
// out, never a reason to stop the import.
bool rememberable(const QString& key, const QString& target = QString())
{
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; }) &&
           TIniFile::canWrite(kMappingSection, key, target);
}

QMap<QString, QString> rememberedTargets(const transfer::ImportScan& scan)
{
    // A text no line of the file can hold tells a missing key from an empty one (not imported).
    const QString missing = QStringLiteral("\n");
    const TIniFile ini(configFilePath());
    QMap<QString, QString> targets;
    for (const transfer::SourceInfo& source : scan.sources) {
        if (!rememberable(source.key))
            continue;
        const QString target = ini.ReadString(kMappingSection, source.key, missing);
        if (target != missing)
            targets.insert(source.key, target);
    }
    return targets;
}

void rememberTargets(const transfer::ImportSettings& settings)
{
    TIniFile ini(configFilePath());
    for (auto target = settings.targets.begin(); target != settings.targets.end(); ++target)
        if (rememberable(target.key(), target.value()))
            ini.WriteString(kMappingSection, target.key(), target.value());
}

// A titled list of at most kListedSkipped lines, with the count when it is longer.
QString listed(const QString& title, const QStringList& lines)
{
    if (lines.isEmpty())
        return {};
    QString text =
        QStringLiteral("\n\n") + title + u'\n' + lines.mid(0, kListedSkipped).join(u'\n');
    if (lines.size() > kListedSkipped)
        text += QStringLiteral("\n……共 %1 个").arg(lines.size());
    return text;
}

QString summaryText(const transfer::ImportSummary& summary)
{
    return summary.line() + listed(QStringLiteral("跳过的联系人："), summary.skippedRecords) +
           listed(QStringLiteral("没有导入的值："), summary.leftOutValues);
}

void showFailure(QWidget* owner, const QString& text)
{
    MsgBox::show(owner, text, QStringLiteral("操作失败"), MsgBox::Icon::Error);
}

void showCancelled(QWidget* owner, const transfer::TransferCancelled& cancelled)
{
    MsgBox::show(owner, cancelled.message(), QStringLiteral("操作取消"), MsgBox::Icon::Information);
}

// Where the category of that id stands in its list, "全部" (after the names) for id 0 or a
// category gone meanwhile.
int keptIndex(const QStringList& names, int id, const std::function<int(const QString&)>& idOf)
{
    for (int i = 0; id != 0 && i < names.size(); ++i)
        if (idOf(names.at(i)) == id)
            return i;
    return int(names.size());
}

// The counts of the mapping dialog, asked again from its lists' signals: a failure is shown
// there and counts nothing.
transfer::ImportCounts countCards(QWidget* owner, transfer::ImportCounter& counter,
                                  const transfer::ImportSettings& settings)
{
    try {
        return counter.count(settings);
    } catch (const transfer::TransferError& error) {
        showFailure(owner, error.message());
    } catch (const StoreError& error) {
        showFailure(owner, error.message());
    }
    return {};
}

} // namespace

// An import may add categories, which moves "全部" down the lists: the lists show what the cards
// show only when they select the kept ids again.
void TMainForm::selectKeptCategories()
{
    QStringList msgTypes;
    QStringList friendTypes;
    DM->GetMsgTypeList(&msgTypes);
    DM->GetFriendTypeList(&friendTypes);
    MsgTypeIndex =
        keptIndex(msgTypes, MsgTypeId, [](const QString& name) { return DM->GetMsgTypeId(name); });
    if (MsgTypeIndex == msgTypes.size())
        MsgTypeId = 0;
    listFriendTypeOptions(friendTypes);
    FriendTypeIndex = int(FriendTypeOptionIds.indexOf(FriendTypeId));
    if (FriendTypeIndex < 0) {
        FriendTypeId = 0;
        FriendTypeIndex = int(FriendTypeOptionIds.indexOf(0));
    }
}

QString TMainForm::shownFriendType()
{
    // "未分类" is no category an import could fill.
    return FriendTypeId > 0 ? FriendTypeBox->getSelectedText() : QString();
}

void TMainForm::onImportClick()
{
    QWidget* owner = window()->widget();
    const QString path = FileChooser::openFileName(
        owner, QStringLiteral("导入联系人"),
        QStringLiteral("通讯录文件 (*.vcf *.vcard *.csv);;vCard 文件 (*.vcf *.vcard);;"
                       "CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    try {
        const transfer::ImportScan scan = withProgress(
            owner, QStringLiteral("正在读取 %1 …").arg(QDir::toNativeSeparators(path)),
            [&](const transfer::Progress& progress) { return transfer::scanFile(path, progress); });
        QStringList msgTypes;
        QStringList friendTypes;
        DM->GetMsgTypeList(&msgTypes);
        DM->GetFriendTypeList(&friendTypes);
        // The dialog counts again at each change of its choices; the book is read again only
        // when it changed meanwhile.
        transfer::ImportCounter counter(*DM, scan);
        ImportDialog dialog(owner, scan, transfer::bookFields(*DM), msgTypes, friendTypes,
                            shownFriendType(), rememberedTargets(scan),
                            [&](const transfer::ImportSettings& settings) {
                                return countCards(owner, counter, settings);
                            });
        if (dialog.exec() != QDialog::Accepted)
            return;
        transfer::ImportSettings settings = dialog.settings();
        rememberTargets(settings);
        const auto run = [&] {
            return withProgress(owner, QStringLiteral("正在导入联系人…"),
                                [&](const transfer::Progress& progress) {
                                    return transfer::importFile(*DM, scan, settings, progress);
                                });
        };
        // Each question is asked once; 确定 runs the import again with that choice.
        const auto agreed = [&](const QString& question) {
            return MsgBox::show(owner, question, QStringLiteral("询问"), MsgBox::Icon::Question,
                                MsgBox::Buttons::OkCancel) == MsgBox::Answer::Ok;
        };
        transfer::ImportSummary summary;
        for (bool done = false; !done;) {
            try {
                summary = run();
                done = true;
            } catch (const transfer::BadRecordError& bad) {
                // The same choice as --skip-bad on the command line.
                if (settings.skipBad ||
                    !agreed(bad.message() +
                            QStringLiteral("\n\n通讯录没有改变。跳过有问题的联系人，"
                                           "导入其余的吗？")))
                    return;
                settings.skipBad = true;
            } catch (const transfer::ManyFieldsError& many) {
                // The same choice as --many-fields.
                if (settings.manyFields ||
                    !agreed(many.message() + QStringLiteral("。\n\n确实要新建这么多字段吗？")))
                    return;
                settings.manyFields = true;
            }
        }
        MsgBox::show(owner, summaryText(summary), QStringLiteral("完成"),
                     MsgBox::Icon::Information);
        selectKeptCategories();
        reloadPage();
    } catch (const transfer::TransferCancelled& cancelled) {
        showCancelled(owner, cancelled);
    } catch (const transfer::TransferError& error) {
        showFailure(owner, error.message());
    } catch (const StoreError& error) {
        showFailure(owner, error.message());
    }
}

void TMainForm::onExportClick()
{
    QWidget* owner = window()->widget();
    ExportDialog dialog(owner, shownFriendType(), Searching);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool csv = dialog.format() == transfer::ExportFormat::Csv;
    const QString path = FileChooser::saveFileName(
        owner, QStringLiteral("导出联系人"), dialog.fileFilter(),
        QDir::home().filePath(csv ? QStringLiteral("通讯录.csv") : QStringLiteral("通讯录.vcf")));
    if (path.isEmpty())
        return;
    transfer::ExportSettings settings;
    settings.format = dialog.format();
    settings.gb18030 = dialog.gb18030();
    settings.rawCsv = dialog.rawCsv();
    if (dialog.scope() != ExportDialog::Scope::All)
        settings.friendTypeId = FriendTypeId;
    if (dialog.scope() == ExportDialog::Scope::Search) {
        settings.condition = Condition;
        settings.pinyin = Pinyin;
    }
    try {
        const transfer::ExportSummary summary = withProgress(
            owner, QStringLiteral("正在导出联系人…"), [&](const transfer::Progress& progress) {
                return transfer::exportFile(*DM, path, settings, progress);
            });
        MsgBox::show(owner, summary.line() + QStringLiteral("\n") + QDir::toNativeSeparators(path),
                     QStringLiteral("完成"), MsgBox::Icon::Information);
    } catch (const transfer::TransferCancelled& cancelled) {
        showCancelled(owner, cancelled);
    } catch (const transfer::TransferError& error) {
        showFailure(owner, error.message());
    }
}
