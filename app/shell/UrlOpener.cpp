#include "shell/UrlOpener.h"

#include "vcl/Controls.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace {

TUrlOpener& currentOpener()
{
    static TUrlOpener opener = OpenUrlWithXdgOpen;
    return opener;
}

// Receives the links Qt's desktop services are asked to open.
class DesktopLinkHandler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { OpenUrl(vcl::FromQString(url.toString())); }
};

} // namespace

bool OpenUrl(const rtl::UnicodeString& Url)
{
    return currentOpener()(Url);
}

TUrlOpener SetUrlOpener(TUrlOpener Opener)
{
    TUrlOpener previous = std::move(currentOpener());
    currentOpener() = std::move(Opener);
    return previous;
}

void RouteDesktopLinks()
{
    static DesktopLinkHandler* handler = nullptr;
    if (handler)
        return;
    handler = new DesktopLinkHandler;
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), handler, "open");
}

#include "UrlOpener.moc"
