#include "KuEventHandle.h"

#include "ErrorDisplay.h"

#include <unordered_map>

namespace KU_EVENT_HANDLE {

namespace {

// Live sinks by number. Numbers are never reused, so a page element still holding the
// number of an ended sink reaches nothing.
std::unordered_map<quint64, TKuEventHandle*>& liveSinks()
{
    static std::unordered_map<quint64, TKuEventHandle*> sinks;
    return sinks;
}

quint64 nextNumber()
{
    static quint64 last = 0;
    return ++last;
}

} // namespace

TKuEventHandle::TKuEventHandle(TAppWindow* sender, TWebNotifyHandler handler)
    : m_number(nextNumber()), m_sender(sender), m_handler(std::move(handler))
{
    liveSinks().emplace(m_number, this);
}

TKuEventHandle::~TKuEventHandle()
{
    liveSinks().erase(m_number);
}

void TKuEventHandle::Invoke()
{
    if (!m_handler)
        return;
    // Copies: the handler may end this sink, or replace its own handler.
    const TWebNotifyHandler handler = m_handler;
    TAppWindow* const sender = m_sender;
    guarded([&] { handler(sender); });
}

bool TKuEventHandle::invokeNumber(quint64 number)
{
    const auto found = liveSinks().find(number);
    if (found == liveSinks().end())
        return false;
    found->second->Invoke();
    return true;
}

} // namespace KU_EVENT_HANDLE
