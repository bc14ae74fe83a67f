/*
 * Replaces the view's context menu with one built on each right-click from what the engine
 * reported about the clicked spot. The request decides the case: an editable spot gets the whole
 * action table, selected text gets the copy entry, and anything else gets no menu. A chosen entry
 * is run by the view's page.
 */
#include "PageContextMenu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace {

struct EditAction
{
    const char16_t* text;
    QWebEnginePage::WebAction action;
    QWebEngineContextMenuRequest::EditFlag allowed;
};

const EditAction kInputActions[] = {
    {u"剪切", QWebEnginePage::Cut, QWebEngineContextMenuRequest::CanCut},
    {u"复制", QWebEnginePage::Copy, QWebEngineContextMenuRequest::CanCopy},
    {u"粘贴", QWebEnginePage::Paste, QWebEngineContextMenuRequest::CanPaste},
    {u"全选", QWebEnginePage::SelectAll, QWebEngineContextMenuRequest::CanSelectAll},
};

void addAction(QMenu* menu, QWebEngineView* view, const EditAction& edit, bool enabled)
{
    QAction* action = menu->addAction(QString::fromUtf16(edit.text));
    action->setEnabled(enabled);
    // The page is looked up when the entry is chosen, not when the menu is built.
    QObject::connect(action, &QAction::triggered, view,
                     [view, which = edit.action] { view->page()->triggerAction(which); });
}

void showMenu(QWebEngineView* view, const QPoint& position)
{
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    if (!request)
        return;
    auto* menu = new QMenu(view);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (request->isContentEditable()) {
        for (const EditAction& edit : kInputActions)
            addAction(menu, view, edit, request->editFlags().testFlag(edit.allowed));
    } else if (!request->selectedText().isEmpty()) {
        // Index 1 is the copy entry, so reordering the table changes what this offers.
        addAction(menu, view, kInputActions[1], true);
    } else {
        // A menu that was never shown never closes, so delete-on-close would not free it.
        delete menu;
        return;
    }
    menu->popup(view->mapToGlobal(position));
}

} // namespace

void useChinesePageMenu(QWebEngineView* view)
{
    // The view emits customContextMenuRequested only under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWebEngineView::customContextMenuRequested, view,
                     [view](const QPoint& position) { showMenu(view, position); });
}
