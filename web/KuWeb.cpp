/*
 * Forwards element operations to the browser control and maps a null browser or a nullopt answer
 * to the failure texts, false or nullopt.
 */
#include "KuWeb.h"

#include "CppWebBrowser.h"

namespace KUWEB {

TKuWeb::TKuWeb(TCppWebBrowser* browser, TAppWindow* owner) : m_browser(browser), m_owner(owner) {}

TKuWeb::~TKuWeb() = default;

void TKuWeb::navigate(const QString& url)
{
    if (m_browser)
        m_browser->Navigate(url);
}

std::optional<TElementRef> TKuWeb::getElement(const QString& id) const
{
    if (!m_browser)
        return std::nullopt;
    const std::optional<QString> tag = m_browser->elementTag(id);
    if (!tag)
        return std::nullopt;
    return TElementRef{id, *tag};
}

std::optional<TElementRef> TKuWeb::getInputElement(const QString& id) const
{
    std::optional<TElementRef> element = getElement(id);
    // The comparison is case-sensitive, so it relies on the tag arriving in upper case.
    if (element && element->tagName != QLatin1String("INPUT"))
        return std::nullopt;
    return element;
}

QString TKuWeb::getElementText(const QString& id) const
{
    if (!m_browser)
        return E_NOTINIT;
    // Only nullopt becomes the failure text; an input that is present but empty gives an empty
    // string.
    return m_browser->inputValue(id).value_or(E_GETELEMENTTEXTFAIL);
}

bool TKuWeb::setElementText(const QString& id, const QString& text) const
{
    return m_browser && m_browser->setInputValue(id, text);
}

bool TKuWeb::focusElement(const QString& id) const
{
    return m_browser && m_browser->focusElement(id);
}

// False also stands for no browser, no such input and a call that timed out, so it does not prove
// the input is enabled.
bool TKuWeb::getElementDisabled(const QString& id) const
{
    return m_browser && m_browser->inputDisabled(id).value_or(false);
}

bool TKuWeb::setElementEnabled(const QString& id, bool enabled) const
{
    return m_browser && m_browser->setInputDisabled(id, !enabled);
}

} // namespace KUWEB
