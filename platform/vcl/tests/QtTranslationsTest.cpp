// Qt's own texts in the language chosen: a file picker's labels, buttons
// and columns in French, and English again after going back.
#include "vcl/QtTranslations.h"
#include "vcl/testing/VclTesting.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// What Qt's own file picker (not the desktop's) shows: its labels, its
// buttons and the titles of its columns.
std::vector<std::string> pickerTexts(QFileDialog::AcceptMode mode)
{
    // A new dialog for each call, so that its texts are made in the language in force at that
    // moment.
    QFileDialog dialog;
    // The desktop's own picker would have no Qt widgets to search, so this has to come before the
    // lookups below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // Filled in a fixed order the expected lists must follow: three labels, the buttons, then the
    // column titles. A widget not found adds nothing, which shows up as a shorter list.
    QStringList texts;
    for (const char* label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        if (auto* shown = dialog.findChild<QLabel*>(QString::fromLatin1(label)))
            texts << shown->text();
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        for (QAbstractButton* button : buttons->buttons())
            texts << button->text();
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 0; column < list->model()->columnCount(); ++column)
            texts << list->model()->headerData(column, Qt::Horizontal).toString();
    // UTF-8 strings compare directly with the literals of the test, accents included.
    std::vector<std::string> utf8;
    for (const QString& text : texts)
        utf8.push_back(text.toStdString());
    return utf8;
}

class QtLanguage : public ::testing::Test {
protected:
    // The language outlasts a test, so it is put back here, where a failed expectation cannot skip
    // it.
    ~QtLanguage() override { UseQtLanguage(u""); }
};

TEST_F(QtLanguage, AFilePickerSpeaksTheLanguageAndComesBackEnglish)
{
    // The two modes differ only in the fourth text, the button that accepts: "&Open" or "&Save".
    const struct {
        QFileDialog::AcceptMode mode;
        std::vector<std::string> english, french;
    } pickers[] = {
        {QFileDialog::AcceptOpen,
         {"Look in:", "File &name:", "Files of type:", "&Open", "Cancel", "Name", "Size", "Type", "Date Modified"},
         {"Voir dans :", "&Nom de fichier :", "Fichiers de type :", "&Ouvrir", "Annuler", "Nom", "Taille", "Type",
          "Dernière modification"}},
        {QFileDialog::AcceptSave,
         {"Look in:", "File &name:", "Files of type:", "&Save", "Cancel", "Name", "Size", "Type", "Date Modified"},
         {"Voir dans :", "&Nom de fichier :", "Fichiers de type :", "&Enregistrer", "Annuler", "Nom", "Taille", "Type",
          "Dernière modification"}},
    };
    for (const auto& picker : pickers) {
        SCOPED_TRACE(int(picker.mode));
        UseQtLanguage(u"fr");
        EXPECT_EQ(pickerTexts(picker.mode), picker.french);
        for (const char16_t* english : {u"", u"en"}) {
            // French again before each way back; otherwise "en" would start from the English that
            // "" had already restored and prove nothing.
            UseQtLanguage(u"fr");
            UseQtLanguage(english);
            EXPECT_EQ(pickerTexts(picker.mode), picker.english);
        }
    }
}

// A language Qt has no translation for leaves its texts English.
TEST_F(QtLanguage, AnUnknownLanguageLeavesQtEnglish)
{
    UseQtLanguage(u"fr");
    // Coming from French, the unknown language has to take the old translation away, not merely
    // fail to load a new one.
    UseQtLanguage(u"xx");
    // The first text is that of lookInLabel, by the order in which pickerTexts collects them.
    EXPECT_EQ(pickerTexts(QFileDialog::AcceptOpen).front(), "Look in:");
}

} // namespace
