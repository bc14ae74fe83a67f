#pragma once

#include "KuEventHandle.h"

#include <QString>

#include <memory>

enum class TPageEvent;

namespace KUWEB {
class TKuWeb;
}

namespace WEB_ELEMENT {

inline const QString E_GETSELECTEDFAILED = QStringLiteral("E_GETSELECTEDFAILED");

// Wrappers are bound to an element id, not to an element: every operation looks the
// element up in the page loaded at that moment, so one wrapper serves every reload.
//
// Ownership: a wrapper ends only through dispose(); its destructor is not public. A
// controller holds it in TOwned (made by create<T>), whose reset() or destruction calls
// dispose(). A wrapper owns its sinks; an event arriving after it ended reaches nothing.
class TWebUIElement
{
public:
    // web must outlive the wrapper.
    TWebUIElement(const QString& id, KUWEB::TKuWeb* web);
    TWebUIElement(const TWebUIElement&) = delete;
    TWebUIElement& operator=(const TWebUIElement&) = delete;

    const QString& id() const { return m_id; }

    virtual bool setFocus();
    // Attaches the stored handlers to the element of the current page.
    virtual void refresh();
    // Writes input into "IN_PARAM", runs script in the page and reads "OUT_PARAM" into
    // result; result is left alone when the command cannot run.
    virtual void execCommand(const QString& script, const QString& input, QString& result);

    virtual TWebNotifyHandler getOnKeyPress() const;
    virtual void setOnKeyPress(TWebNotifyHandler handler);
    virtual TWebNotifyHandler getOnClick() const;
    virtual void setOnClick(TWebNotifyHandler handler);
    // A select list's choice, or an input's text once the user leaves it changed.
    TWebNotifyHandler getOnChange() const;
    void setOnChange(TWebNotifyHandler handler);
    virtual void setText(const QString& text);
    virtual QString getText() const;
    virtual bool getDisabled() const;
    virtual bool setEnabled(bool enabled);
    // Ends this wrapper (deletes it).
    virtual void dispose() = 0;

protected:
    virtual ~TWebUIElement();

    // The script of a tagged block of the command file; empty when there is none.
    static QString getCommandScript(const QString& tag);
    // Runs the command of tag with input; nothing when its script is empty.
    void runTagged(const QString& tag, const QString& input, QString& result);
    // The same for a command whose output is not read: sent without waiting for it.
    void sendTagged(const QString& tag, const QString& input);
    using SinkPtr = std::unique_ptr<KU_EVENT_HANDLE::TKuEventHandle>;
    void attach(SinkPtr& sink, TPageEvent event, TWebNotifyHandler handler);
    static TWebNotifyHandler handlerOf(const SinkPtr& sink);

    KUWEB::TKuWeb* web() const { return m_web; }

private:
    SinkPtr m_keyPressSink;
    SinkPtr m_clickSink;
    SinkPtr m_changeSink;
    QString m_id;
    KUWEB::TKuWeb* m_web;
};

struct TDisposer
{
    void operator()(TWebUIElement* element) const { element->dispose(); }
};

template <typename T> using TOwned = std::unique_ptr<T, TDisposer>;

template <typename T> TOwned<T> create(const QString& id, KUWEB::TKuWeb* web)
{
    return TOwned<T>(new T(id, web));
}

// A text, password or hidden input.
class TWebEdit : public TWebUIElement
{
public:
    using TWebUIElement::TWebUIElement;
    void dispose() override;
    // The hint the input shows while empty, also its tooltip (page command "setPlaceholder").
    void setPlaceholder(const QString& text);

protected:
    ~TWebEdit() override = default;
};

// A plain element: button, link, cell.
class TElement : public TWebUIElement
{
public:
    using TWebUIElement::TWebUIElement;
    void dispose() override;

protected:
    ~TElement() override = default;
};

// A select list. Indexes are 0-based.
class TWebComboBox : public TWebUIElement
{
public:
    using TWebUIElement::TWebUIElement;

    void dispose() override;

    // Runs "[appendItem]" with id + "," + text; several items may be joined by ",".
    void appendItem(const QString& text);
    QString getItemText(int index);
    void setItemText(int index, const QString& text);
    QString getSelectedText();
    void setSelectedText(const QString& text);
    int getSelectedIndex();
    void setSelectedIndex(int index);
    int getCount();
    void setCount(int count);

protected:
    ~TWebComboBox() override;
};

// A table filled through page commands; rows and columns are 0-based, row first. Also
// serves any element that needs only the base operations.
class TWebTable : public TWebUIElement
{
public:
    using TWebUIElement::TWebUIElement;

    // Runs "[refreshTable]" only; click and key-press handlers are not attached again.
    void refresh() override { refreshTable(); }
    void dispose() override;

    // The row number the script leaves in "OUT_PARAM"; -1 when nothing ran or the
    // result is not a number.
    int append_row(int count);
    // append_row for a caller that does not read the row number: sent without waiting.
    void appendRows(int count);
    void setCellText(int row, int col, const QString& text);
    // The cell's HTML; "-1" when nothing ran.
    QString getCellHTMLText(int row, int col);
    void setCellHTMLText(int row, int col, const QString& html);
    void refreshTable();

protected:
    ~TWebTable() override = default;
};

} // namespace WEB_ELEMENT
