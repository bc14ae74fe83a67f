#pragma once

#include <QString>

#include <optional>

class TCppWebBrowser;
class TAppWindow;

namespace KUWEB {

// An element of the current document, found by id at the time of the call. Nothing is
// held across calls: every operation looks the element up again.
struct TElementRef
{
    QString id;
    QString tagName; // upper case, as the document reports it
};

// The page bridge: loads page files and reads and writes elements of the current document
// by id. Never throws; failures give the failure texts, false or nothing. Neither the
// browser nor the owner window is owned.
class TKuWeb
{
public:
    TKuWeb(TCppWebBrowser* browser, TAppWindow* owner);
    virtual ~TKuWeb();
    TKuWeb(const TKuWeb&) = delete;
    TKuWeb& operator=(const TKuWeb&) = delete;

    TCppWebBrowser* browser() const { return m_browser; }
    TAppWindow* ownerWindow() const { return m_owner; }

    void navigate(const QString& url);

    std::optional<TElementRef> getElement(const QString& id) const;
    // The element when it is an <input>.
    std::optional<TElementRef> getInputElement(const QString& id) const;

    // "E_NOTINIT" without a browser, "E_GETELEMENTTEXTFAIL" without such an input.
    QString getElementText(const QString& id) const;
    bool setElementText(const QString& id, const QString& text) const;
    bool focusElement(const QString& id) const;
    bool getElementDisabled(const QString& id) const;
    bool setElementEnabled(const QString& id, bool enabled) const;

private:
    TCppWebBrowser* m_browser;
    TAppWindow* m_owner;
};

inline const QString E_NOTINIT = QStringLiteral("E_NOTINIT");
inline const QString E_GETELEMENTTEXTFAIL = QStringLiteral("E_GETELEMENTTEXTFAIL");

} // namespace KUWEB
