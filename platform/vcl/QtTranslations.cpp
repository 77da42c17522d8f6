#include "vcl/QtTranslations.h"

#include "vcl/Controls.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace vcl {

namespace {

QString chosen;
// Installed while a language other than English is in use.
std::unique_ptr<QTranslator> installed;

bool english(const QString& language) { return language.isEmpty() || language == u"en"; }

} // namespace

void ApplyQtLanguage()
{
    if (!QCoreApplication::instance())
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (english(chosen))
        return;
    // qtbase holds every text of Qt's widgets; the meta catalogue "qt" would
    // also ask for modules this program does not use.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(chosen), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        installed = std::move(translator);
}

void UseQtLanguage(const rtl::UnicodeString& language)
{
    chosen = ToQString(language);
    ApplyQtLanguage();
}

} // namespace vcl
