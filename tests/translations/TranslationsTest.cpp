// Qt's own strings in a Chinese window: the standard buttons of a message box.
#include "ui/common/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <gtest/gtest.h>

namespace memvela {
namespace {

// The box is built anew on each call, so its button texts reflect whichever translators are
// installed at that moment. The '&' mnemonic markers are stripped, so "&Yes" compares as "Yes".
QStringList buttonTexts()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Memvela"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    return {box.button(QMessageBox::Yes)->text().remove(u'&'),
            box.button(QMessageBox::No)->text().remove(u'&'),
            box.button(QMessageBox::Ok)->text().remove(u'&')};
}

TEST(TranslationsTest, OnlyAChineseLocaleGetsQtsChineseButtons)
{
    auto& app = *QCoreApplication::instance();
    // An English locale installs nothing and reports false, so the buttons keep Qt's built-in
    // English.
    EXPECT_FALSE(InstallQtTranslation(app, QLocale(QLocale::English, QLocale::UnitedStates)));
    EXPECT_EQ(buttonTexts(), (QStringList{"Yes", "No", "OK"}));

    ASSERT_TRUE(InstallQtTranslation(app, QLocale(QLocale::Chinese, QLocale::China)));
    const QStringList texts = buttonTexts();
    // startsWith allows text after the Chinese word; the streamed text makes a failure readable.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("是"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("否"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("确定"))) << texts[2].toStdString();

    // Removes every translator that is a child of the application object, so later tests in the
    // same process see untranslated strings; translators not parented to the application are not
    // found here.
    for (QTranslator* t : app.findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(t);
}

} // namespace
} // namespace memvela
