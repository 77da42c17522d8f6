#include "vcl/EventLoop.h"

#include "vcl/Forms.h"

#include "win32/InputIdle.h"
#include "win32/MainThreadHook.h"
#include "win32/WinUser.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <utility>

namespace vcl {

namespace {

const QEvent::Type wakeEventType = QEvent::Type(QEvent::registerEventType());

// Depth of the message calls of the main thread that are processing Qt's
// events right now; only then does the caller run the messages itself.
int messageCallDepth = 0;

class QtMainThreadHook : public QObject, public win32::MainThreadHook {
public:
    void wake() override
    {
        // Sticky: a wake before the wait ends the wait. One event in flight
        // is enough to wake Qt.
        if (!woken_.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(wakeEventType));
    }

    void processEvents(win32::DWORD waitMs) override
    {
        ++messageCallDepth;
        struct Leave {
            ~Leave() { --messageCallDepth; }
        } leave;
        if (woken_.exchange(false) || waitMs == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        QTimer timeout;
        if (waitMs != WaitForever) {
            timeout.setSingleShot(true);
            timeout.start(int(std::min<win32::DWORD>(waitMs, 0x7FFFFFFF)));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != wakeEventType)
            return QObject::event(event);
        woken_ = false;
        // Outside a message call Qt runs a loop of its own: run the
        // messages from here, or they would wait for it to end.
        if (messageCallDepth == 0 && !draining_) {
            draining_ = true;
            Application->ProcessMessages();
            draining_ = false;
        }
        return true;
    }

private:
    std::atomic<bool> woken_{false};
    bool draining_ = false;
};

QtMainThreadHook* hook = nullptr;

} // namespace

void InstallQtEventLoop()
{
    if (hook)
        return;
    hook = new QtMainThreadHook;
    hook->moveToThread(QCoreApplication::instance()->thread());
    win32::SetMainThreadHook(hook);
}

namespace {

void (*displayEndHandler)() = nullptr;
QtMessageHandler previousMessageHandler = nullptr;

// Qt says so in a warning right before it calls exit().
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")) ||
        !win32::IsMainThread())
        return;
    if (void (*handler)() = std::exchange(displayEndHandler, nullptr)) {
        win32::SetMainThreadHook(nullptr);
        hook = nullptr;
        handler();
    }
}

} // namespace

void WatchDisplayEnd(void (*handler)())
{
    static const QtMessageHandler previous = qInstallMessageHandler(watchMessages);
    previousMessageHandler = previous;
    displayEndHandler = handler;
}

void WaitForInput()
{
    if (hook) {
        // Qt waits here, not the message queue, which would tell a starter
        // that the program is ready.
        win32::ReportInputIdle();
        hook->processEvents(win32::MainThreadHook::WaitForever);
    } else {
        win32::WaitMessage();
    }
}

QtOwnLoop::QtOwnLoop() : savedDepth_(messageCallDepth)
{
    messageCallDepth = 0;
    if (Application)
        ++Application->modalLevel_;
}

QtOwnLoop::~QtOwnLoop()
{
    messageCallDepth = savedDepth_;
    if (Application)
        --Application->modalLevel_;
}

} // namespace vcl
