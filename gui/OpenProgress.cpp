#include "OpenProgress.h"

#include <QProgressDialog>

#include <limits>

namespace {

constexpr int kShowAfterMs = 1000;

} // namespace

OpenProgress::OpenProgress(QWidget* owner) : m_owner(owner) {}

OpenProgress::~OpenProgress() = default;

void OpenProgress::step(qint64 done, qint64 total)
{
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_owner);
        m_dialog->setWindowTitle(QStringLiteral("青禾通讯录"));
        m_dialog->setLabelText(QStringLiteral("正在为拼音搜索整理联系人，请稍候……"));
        // The work cannot stop half-way: the database keeps all of it or none.
        m_dialog->setCancelButton(nullptr);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(kShowAfterMs);
    }
    // The dialog counts in int; a count beyond it only makes the bar stand still.
    const auto inRange = [](qint64 n) {
        return int(qMin<qint64>(n, std::numeric_limits<int>::max()));
    };
    m_dialog->setMaximum(inRange(total));
    m_dialog->setValue(inRange(done));
    if (done >= total)
        m_dialog.reset();
}
