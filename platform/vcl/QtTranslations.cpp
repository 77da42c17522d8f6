#include "vcl/QtTranslations.h"

#include "vcl/Controls.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace vcl {

namespace {

// Installed once and never taken out, it answers from Qt's translation of
// the language chosen, or not at all in English. A switch thus installs
// nothing: installing a translator makes every widget of the program
// repaint, though only dialogs still to come show Qt's texts.
class QtLanguageTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        return loaded_ ? loaded_->translate(context, source, disambiguation, n) : QString();
    }
    bool isEmpty() const override { return false; }

    // qtbase holds every text of Qt's widgets; the meta catalogue "qt" would
    // also ask for modules this program does not use.
    void use(const QString& language)
    {
        loaded_.reset();
        if (language.isEmpty() || language == u"en")
            return;
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            loaded_ = std::move(translator);
    }

private:
    std::unique_ptr<QTranslator> loaded_;
};

QString chosen;
QPointer<QtLanguageTexts> texts;

} // namespace

void ApplyQtLanguage()
{
    if (!QCoreApplication::instance())
        return;
    if (!texts) {
        texts = new QtLanguageTexts(QCoreApplication::instance());
        QCoreApplication::installTranslator(texts);
    }
    texts->use(chosen);
}

void UseQtLanguage(const rtl::UnicodeString& language)
{
    chosen = ToQString(language);
    ApplyQtLanguage();
}

} // namespace vcl
