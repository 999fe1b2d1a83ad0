// Translations: Qt's own strings (the standard buttons of message boxes and dialogs) in the user's
// language, so that a Chinese window does not offer "Yes" and "No".
#pragma once

class QCoreApplication;
class QLocale;

namespace memvela {

// Installs Qt's translation for a Chinese locale (the system's when none is given); true when one was
// installed. Other locales keep Qt's own strings.
bool InstallQtTranslation(QCoreApplication& app);
bool InstallQtTranslation(QCoreApplication& app, const QLocale& locale);

} // namespace memvela
