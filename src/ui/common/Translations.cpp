// Translations: loads qtbase_<locale>.qm from Qt's translations folder for a Chinese locale.
#include "ui/common/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace memvela {

bool InstallQtTranslation(QCoreApplication& app)
{
    return InstallQtTranslation(app, QLocale::system());
}

bool InstallQtTranslation(QCoreApplication& app, const QLocale& locale)
{
    if (locale.language() != QLocale::Chinese)
        return false;
    auto* translator = new QTranslator(&app);
    // Loading by locale finds the closest file (zh_CN, zh_TW, ...) that the system has.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace memvela
