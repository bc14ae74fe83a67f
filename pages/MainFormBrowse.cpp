// The letter index and the go-to-page box: two ways to a page far from the one shown.

#include "MainForm.h"

#include "AppWindow.h"
#include "DataModule.h"
#include "KuWeb.h"
#include "MessageBoxes.h"

using WEB_ELEMENT::create;
using WEB_ELEMENT::TElement;
using WEB_ELEMENT::TWebEdit;

namespace {

// Index 0 gives A, 25 gives Z, and 26 or more gives '#', which letterId spells as Other in the
// element id.
QChar letterOf(std::size_t index)
{
    return index < 26 ? QChar(u'A' + char16_t(index)) : QChar(u'#');
}

QString letterId(QChar letter)
{
    return QStringLiteral("KU_Letter_") +
           (letter == u'#' ? QStringLiteral("Other") : QString(letter));
}

} // namespace

void TMainForm::bindIndexAndGoTo()
{
    for (std::size_t i = 0; i < LetterBtns.size(); ++i) {
        const QChar letter = letterOf(i);
        LetterBtns[i] = create<TElement>(letterId(letter), Web);
        // The letter is captured by value, as the loop variable is gone when the click comes.
        LetterBtns[i]->setOnClick([this, letter](TAppWindow*) { onLetterClick(letter); });
    }
    GoPageEd = create<TWebEdit>(QStringLiteral("KU_GoPageEd"), Web);
    // Enter in the box moves on like Tab, which ends the typing and so goes to the page.
    GoPageEd->setOnChange([this](TAppWindow*) { onGoPageClick(); });
    GoPageBtn = create<TElement>(QStringLiteral("KU_GoPageBtn"), Web);
    GoPageBtn->setOnClick([this](TAppWindow*) { onGoPageClick(); });
}

// Search and browsing keep separate page numbers, so moving in one leaves the other where it was.
void TMainForm::showPage(int page)
{
    (Searching ? SearchPage : Page) = page;
    // A text refused earlier is judged afresh after a move, when it may be valid.
    RefusedPageText.clear();
    reloadPage();
}

void TMainForm::onLetterClick(QChar letter)
{
    if (Entering || EditCount > 0)
        return; // a reload would drop what is typed
    if (Order != BrowseOrder::Name) {
        MsgBox::show(window()->widget(),
                     QStringLiteral("字母索引按姓名查找联系人，只在按姓名浏览时可用。\n\n"
                                    "请在“选项设置”的“其它设置”中把浏览顺序选为“按姓名”。"),
                     QStringLiteral("提示"), MsgBox::Icon::Information);
        return;
    }
    // The page is counted within the list on show: a search passes its own condition and pinyin
    // setting, browsing an empty condition.
    const int page = Searching ? DM->PageOfLetter(letter, Condition, FriendTypeId, PageSize, Pinyin)
                               : DM->PageOfLetter(letter, {}, FriendTypeId, PageSize);
    if (page > 0)
        showPage(page);
}

void TMainForm::onGoPageClick()
{
    if (Entering || EditCount > 0)
        return;
    const QString text = GoPageEd->getText().trimmed();
    // Clicking the button after typing ends the typing first, so this runs twice; the refused text
    // is remembered to warn only once.
    if (text.isEmpty() || text == RefusedPageText)
        return;
    const int count = Searching ? SearchPageCount : PageCount;
    bool number = false;
    const int page = text.toInt(&number);
    // With 2 pages, "3", "0" and "一" are refused alike; toInt also clears the flag for a number
    // too large for int.
    if (!number || page < 1 || page > count) {
        RefusedPageText = text;
        MsgBox::show(
            window()->widget(),
            QStringLiteral("页码“%1”无效：请输入 1 到 %2 之间的整数。").arg(text).arg(count),
            QStringLiteral("警告"), MsgBox::Icon::Warning);
        return;
    }
    showPage(page);
}
