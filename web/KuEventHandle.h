#pragma once

#include <QtGlobal>

#include <functional>

class TAppWindow;

// A page event handler; it receives the main window as sender and learns nothing else
// about the event.
using TWebNotifyHandler = std::function<void(TAppWindow* sender)>;

namespace KU_EVENT_HANDLE {

// The sink of one element's event of one kind. The page routes the event to the sink's
// number; a number whose sink is gone is ignored, so an event arriving after the owning
// wrapper ended reaches nothing. Owned by the wrapper that made it.
class TKuEventHandle
{
public:
    TKuEventHandle(TAppWindow* sender, TWebNotifyHandler handler);
    ~TKuEventHandle();
    Q_DISABLE_COPY_MOVE(TKuEventHandle)

    quint64 number() const { return m_number; }
    const TWebNotifyHandler& handler() const { return m_handler; }
    void setHandler(TWebNotifyHandler handler) { m_handler = std::move(handler); }

    // Calls the handler with the sender. The handler may end this sink: nothing of it is
    // touched after the call. An error the handler raises goes to the standard error box.
    void Invoke();

    // Invokes the live sink with this number; false when there is none.
    static bool invokeNumber(quint64 number);

private:
    quint64 m_number;
    TAppWindow* m_sender;
    TWebNotifyHandler m_handler;
};

} // namespace KU_EVENT_HANDLE
