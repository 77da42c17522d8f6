/*
 * Registers one lasting receiver with Qt for three link schemes on the first call; later calls
 * only swap the function it passes URLs to.
 */
#include "vcl/DesktopLinks.h"

#include "vcl/Controls.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace vcl {

namespace {

// Receives the links Qt's desktop services are asked to open.
class DesktopLinkReceiver : public QObject {
    Q_OBJECT
public:
    TDesktopLinkHandler handler;
public slots:
    // Qt finds this slot by the string "open" given to setUrlHandler; rename both together.
    void open(const QUrl& url)
    {
        // With an empty handler the link is dropped, as Qt does not fall back to the desktop.
        if (handler)
            handler(FromQString(url.toString()));
    }
};

} // namespace

void RouteDesktopLinks(TDesktopLinkHandler Handler)
{
    static DesktopLinkReceiver* receiver = nullptr;
    if (!receiver) {
        receiver = new DesktopLinkReceiver;
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), receiver, "open");
    }
    receiver->handler = std::move(Handler);
}

} // namespace vcl

#include "DesktopLinks.moc"
