/*
 * Gives page elements a C++ face: a wrapper keeps an element id and turns calls into work for the
 * browser behind its TKuWeb. Plain operations go straight to TKuWeb or the browser. Tagged ones
 * first look up their script in the shared command list, then pass it one comma-joined input
 * string. Writes are sent without an answer, while reads wait and fall back to an error text or
 * -1. Event handlers live in sinks the wrapper owns, and the page is told just the sink's number.
 * The list is loaded when the first wrapper is built, so tagged commands need a live wrapper.
 */
#include "TKuWebControl.h"

#include "AppWindow.h"
#include "CommandFile.h"
#include "CppWebBrowser.h"
#include "KuWeb.h"
#include "MessageBoxes.h"
#include "RuntimeLayout.h"

#include <optional>

namespace WEB_ELEMENT {

namespace {

// Shared by every wrapper of every class: read by the first wrapper of a generation and
// dropped with the last, so the next generation sees edits to the file.
std::optional<QStringList> commandList;
int liveWrappers = 0;

// Found beside the skins, never in the current folder: started from a desktop menu, that is
// the home folder.
QStringList loadCommandList(TAppWindow* owner)
{
    const RuntimeLayout layout;
    const QString path = layout.findResource(kCommandFileName);
    if (std::optional<QStringList> lines = readCommandLines(path))
        return *lines;
    // An empty path means the file was found in none of the searched folders, so the message lists
    // them. Otherwise the file was located but could not be read.
    const QString problem =
        path.isEmpty()
            ? QStringLiteral("找不到页面脚本命令文件“%1”。查找过的文件夹：\n%2")
                  .arg(kCommandFileName, layout.resourceFolders().join(u'\n'))
            : QStringLiteral("无法读取页面脚本命令文件“%1”，请检查它的读取权限。").arg(path);
    MsgBox::show(ownerWidget(owner), problem + QStringLiteral("\n页面上的列表和表格将不会填写。"),
                 QStringLiteral("警告"), MsgBox::Icon::Warning);
    // The empty list still fills commandList, so later wrappers see it as loaded and do not repeat
    // the warning.
    return {};
}

// Input fields are joined by ","; the last one may itself hold commas.
QString commandInput(const QString& id, std::initializer_list<QString> fields)
{
    QStringList all{id};
    all.append(QStringList(fields));
    return all.join(u',');
}

} // namespace

TWebUIElement::TWebUIElement(const QString& id, KUWEB::TKuWeb* web) : m_id(id), m_web(web)
{
    // Tests whether a list was loaded, not whether it has lines.
    if (!commandList)
        commandList = loadCommandList(web->ownerWindow());
    // Counted last: if loading throws, no destructor runs for this object, and a count raised
    // earlier would keep the list from being dropped.
    ++liveWrappers;
}

TWebUIElement::~TWebUIElement()
{
    if (--liveWrappers == 0)
        commandList.reset();
}

bool TWebUIElement::setFocus()
{
    return m_web->focusElement(m_id);
}

void TWebUIElement::refresh()
{
    // Setting a handler to itself goes through attach, which keeps the sink and sends the
    // attachment again for the page now loaded. If no handler was set, this still creates a sink
    // with an empty one.
    setOnKeyPress(getOnKeyPress());
    setOnClick(getOnClick());
    // Unlike the two above, a change sink is not created here: the event is attached again only if
    // setOnChange was called before.
    if (m_changeSink)
        setOnChange(getOnChange());
}

void TWebUIElement::execCommand(const QString& script, const QString& input, QString& result)
{
    TCppWebBrowser* browser = m_web->browser();
    if (!browser)
        return;
    // Two levels of optional: without the outer value the command did not run and result keeps
    // what the caller put there, such as "-1". With it but without the inner value, result becomes
    // the error text.
    if (const auto ran = browser->runCommand(script, input))
        result = ran->value_or(KUWEB::E_GETELEMENTTEXTFAIL);
}

TWebNotifyHandler TWebUIElement::getOnKeyPress() const
{
    return handlerOf(m_keyPressSink);
}

void TWebUIElement::setOnKeyPress(TWebNotifyHandler handler)
{
    attach(m_keyPressSink, TPageEvent::KeyPress, std::move(handler));
}

TWebNotifyHandler TWebUIElement::getOnClick() const
{
    return handlerOf(m_clickSink);
}

void TWebUIElement::setOnClick(TWebNotifyHandler handler)
{
    attach(m_clickSink, TPageEvent::Click, std::move(handler));
}

void TWebUIElement::setText(const QString& text)
{
    if (TCppWebBrowser* browser = m_web->browser())
        browser->sendInputValue(m_id, text);
}

QString TWebUIElement::getText() const
{
    return m_web->getElementText(m_id);
}

bool TWebUIElement::getDisabled() const
{
    return m_web->getElementDisabled(m_id);
}

bool TWebUIElement::setEnabled(bool enabled)
{
    return m_web->setElementEnabled(m_id, enabled);
}

QString TWebUIElement::getCommandScript(const QString& tag)
{
    return commandList ? commandScript(*commandList, tag) : QString();
}

void TWebUIElement::runTagged(const QString& tag, const QString& input, QString& result)
{
    const QString script = getCommandScript(tag);
    if (!script.isEmpty())
        execCommand(script, input, result);
}

void TWebUIElement::sendTagged(const QString& tag, const QString& input)
{
    const QString script = getCommandScript(tag);
    TCppWebBrowser* browser = m_web->browser();
    if (!script.isEmpty() && browser)
        browser->sendCommand(script, input);
}

void TWebUIElement::attach(SinkPtr& sink, TPageEvent event, TWebNotifyHandler handler)
{
    // The sink object stays and just its handler is swapped, so the wrapper holds one sink per
    // event however often the handler changes.
    if (sink)
        sink->setHandler(std::move(handler));
    else
        sink = std::make_unique<KU_EVENT_HANDLE::TKuEventHandle>(m_web->ownerWindow(),
                                                                 std::move(handler));
    // A missing element keeps the sink with the wrapper; refresh attaches it later.
    if (TCppWebBrowser* browser = m_web->browser())
        browser->sendAttachEvent(m_id, event, sink->number());
}

TWebNotifyHandler TWebUIElement::handlerOf(const SinkPtr& sink)
{
    return sink ? sink->handler() : TWebNotifyHandler();
}

void TWebEdit::dispose()
{
    // The destructor is protected, so the deletion has to happen in a member. The wrapper must
    // come from new, as in create<T>, and must not be touched after this call.
    delete this;
}

void TWebEdit::setPlaceholder(const QString& text)
{
    sendTagged(QStringLiteral("[setPlaceholder]"), commandInput(id(), {text}));
}

void TElement::dispose()
{
    delete this;
}

TWebComboBox::~TWebComboBox() = default;

void TWebComboBox::dispose()
{
    delete this;
}

void TWebComboBox::appendItem(const QString& text)
{
    sendTagged(QStringLiteral("[appendItem]"), commandInput(id(), {text}));
}

TWebNotifyHandler TWebUIElement::getOnChange() const
{
    return handlerOf(m_changeSink);
}

void TWebUIElement::setOnChange(TWebNotifyHandler handler)
{
    attach(m_changeSink, TPageEvent::Change, std::move(handler));
}

QString TWebComboBox::getItemText(int index)
{
    TCppWebBrowser* browser = web()->browser();
    if (!browser)
        return E_GETSELECTEDFAILED;
    return browser->optionText(id(), index).value_or(E_GETSELECTEDFAILED);
}

void TWebComboBox::setItemText(int index, const QString& text)
{
    if (TCppWebBrowser* browser = web()->browser())
        browser->sendOptionText(id(), index, text);
}

QString TWebComboBox::getSelectedText()
{
    // Two page calls: the index, then the text at it. Without a browser the first gives -1 and the
    // second E_GETSELECTEDFAILED, which is what the caller receives.
    return getItemText(getSelectedIndex());
}

void TWebComboBox::setSelectedText(const QString& text)
{
    // Rewrites the text of the option now selected; it does not search for an option with that
    // text. Reading the index waits for the page, unlike the other setters here.
    setItemText(getSelectedIndex(), text);
}

int TWebComboBox::getSelectedIndex()
{
    TCppWebBrowser* browser = web()->browser();
    return browser ? browser->selectedIndex(id()).value_or(-1) : -1;
}

void TWebComboBox::setSelectedIndex(int index)
{
    if (TCppWebBrowser* browser = web()->browser())
        browser->sendSelectedIndex(id(), index);
}

int TWebComboBox::getCount()
{
    TCppWebBrowser* browser = web()->browser();
    // -1 keeps a count that could not be read apart from the 0 of an empty list.
    return browser ? browser->optionCount(id()).value_or(-1) : -1;
}

void TWebComboBox::setCount(int count)
{
    if (TCppWebBrowser* browser = web()->browser())
        browser->sendOptionCount(id(), count);
}

void TWebTable::dispose()
{
    delete this;
}

int TWebTable::append_row(int count)
{
    // Stays "-1" when there is no script or no browser. An output of " 12 " gives 12, while an
    // empty or non-numeric one fails the conversion and gives -1.
    QString result = QStringLiteral("-1");
    runTagged(QStringLiteral("[append_row]"), commandInput(id(), {QString::number(count)}), result);
    bool ok = false;
    const int row = result.trimmed().toInt(&ok);
    return ok ? row : -1;
}

void TWebTable::appendRows(int count)
{
    sendTagged(QStringLiteral("[append_row]"), commandInput(id(), {QString::number(count)}));
}

void TWebTable::setCellText(int row, int col, const QString& text)
{
    // The text goes last because commas in it are not escaped: row 2, column 0 and "a,b" on id
    // "T1" become "T1,2,0,a,b".
    sendTagged(QStringLiteral("[setCellText]"),
               commandInput(id(), {QString::number(row), QString::number(col), text}));
}

QString TWebTable::getCellHTMLText(int row, int col)
{
    // A command that ran but left no output replaces this with the E_GETELEMENTTEXTFAIL text, so
    // "-1" is not the sole sign of failure.
    QString result = QStringLiteral("-1");
    runTagged(QStringLiteral("[getCellHTMLText]"),
              commandInput(id(), {QString::number(row), QString::number(col)}), result);
    return result;
}

void TWebTable::setCellHTMLText(int row, int col, const QString& html)
{
    sendTagged(QStringLiteral("[setCellHTMLText]"),
               commandInput(id(), {QString::number(row), QString::number(col), html}));
}

void TWebTable::refreshTable()
{
    sendTagged(QStringLiteral("[refreshTable]"), id());
}

} // namespace WEB_ELEMENT
