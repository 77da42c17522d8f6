// The Qt side of the one event loop.
#pragma once

namespace vcl {

// Joins Qt's event loop and the main thread's message queue (once; needs a
// running QApplication): a message arriving from any thread wakes Qt, the
// main thread's message calls process Qt's events, and while Qt runs a
// loop of its own (a native dialog) the queue is drained from Qt.
void InstallQtEventLoop();

// Runs handler on the main thread when Qt finds that the display's
// connection ended, just before Qt ends the process: the last moment to do
// what a close does. The main thread's queue is parted from Qt's loop by
// then, since processing Qt's events would end the process at once.
void WatchDisplayEnd(void (*handler)());

// Waits until Qt has handled an event (input, a Qt timer) or the main
// thread's queue got something. win32's WaitMessage would go on waiting
// after Qt's events, which are no messages.
void WaitForInput();

// Marks a stretch in which Qt runs its own loop (a native modal dialog), so
// the messages that arrive meanwhile are run from Qt.
class QtOwnLoop {
public:
    QtOwnLoop();
    ~QtOwnLoop();
    QtOwnLoop(const QtOwnLoop&) = delete;
    QtOwnLoop& operator=(const QtOwnLoop&) = delete;

private:
    int savedDepth_;
};

} // namespace vcl
