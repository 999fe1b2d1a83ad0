// The window module: the application object, the window and its event loop, with Qt Gui, Qt Widgets and
// everything the window links; the window's services come from the network and iCalendar modules,
// loaded when first asked for.
#include "BuildConfig.h"
#include "modules/ModuleEntries.h"
#include "net/ReadFacility.h"
#include "services/WindowServices.h"
#include "system/DataLocation.h"
#include "system/LateModule.h"
#include "system/TerminationSignals.h"
#include "system/WindowPlatform.h"
#include "ui/common/Translations.h"
#include "ui/main/frmMain.h"
#include "ui/notify/ReminderCenter.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <mutex>
#include <vector>

using namespace memvela;

namespace {

const char* g_argv0 = nullptr; // set once, before the window exists

// A module's entry, loaded once whatever the thread; null with why when it cannot be.
class LateEntry {
public:
    constexpr LateEntry(const char* file, const char* symbol) : m_file(file), m_symbol(symbol) {}

    void* get(QString* why)
    {
        std::call_once(m_once, [this] {
            m_entry = LoadLateModule(ProgramDir(g_argv0), QString::fromLatin1(m_file), m_symbol, &m_error);
            // Said once, as a start without the module would say it; the window goes on without it.
            if (!m_entry)
                std::fprintf(stderr, "%s\n", m_error.toLocal8Bit().constData());
        });
        if (!m_entry && why)
            *why = m_error;
        return m_entry;
    }

private:
    const char* m_file;
    const char* m_symbol;
    std::once_flag m_once;
    void* m_entry = nullptr;
    QString m_error;
};

LateEntry g_net{kNetModule, kModuleEntry};
LateEntry g_ics{kIcsModule, kIcsExportEntry};

// The window's services as the modules give them.
class LateServices final : public WindowServices {
public:
    std::unique_ptr<ReadFacility> NewReadFacility() override
    {
        WindowServices* services = net();
        return services ? services->NewReadFacility() : nullptr;
    }

    std::unique_ptr<CalDavPublishing> NewCalDavPublishing(const Records& records, QSettings& settings,
                                                          std::function<void(const CalDavOutcome&)> finished,
                                                          QString* error) override
    {
        WindowServices* services = net(error);
        return services ? services->NewCalDavPublishing(records, settings, std::move(finished), error)
                        : nullptr;
    }

    QString CalDavAddressProblem(const QUrl& url, bool allowPlainHttp) override
    {
        QString error;
        WindowServices* services = net(&error);
        return services ? services->CalDavAddressProblem(url, allowPlainHttp) : error;
    }

    bool PasswordStoreBuiltIn() override
    {
        WindowServices* services = net();
        return services && services->PasswordStoreBuiltIn();
    }

    void StorePassword(const QString& address, const QString& user, const QString& password, QObject* context,
                       std::function<void(const QString& error)> done) override
    {
        QString error;
        if (WindowServices* services = net(&error))
            services->StorePassword(address, user, password, context, std::move(done));
        else if (done)
            done(error);
    }

    CalendarSearch FindCalendars(const QUrl& address, const QString& user) override
    {
        CalendarSearch search;
        if (WindowServices* services = net(&search.error))
            search = services->FindCalendars(address, user);
        return search;
    }

    bool ExportIcs(const Records& records, const Preferences& prefs, QByteArray* bytes, int* exported,
                   QString* error) override
    {
        const auto run = reinterpret_cast<IcsExportEntry>(g_ics.get(error));
        if (!run)
            return false;
        run(&records, &prefs, bytes, exported);
        return true;
    }

private:
    static WindowServices* net(QString* error = nullptr)
    {
        const auto entry = reinterpret_cast<ServicesModuleEntry>(g_net.get(error));
        return entry ? entry() : nullptr;
    }
};

// The application's icon, set once the first window (the main one, or a box that comes before it) has
// painted: decoded and handed to the window system before, it would delay that first frame, and no one
// sees the icon arrive a moment later. One size, read as what it is: QIcon would probe every image
// plugin for the format and decode each size. Window managers scale it; desktops take large icons from
// the launcher entry's theme icon.
class IconAfterFirstPaint : public QObject {
public:
    explicit IconAfterFirstPaint(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                QImageReader reader(QStringLiteral(":/icons/memvela-64.png"), "png");
                reader.setAutoDetectImageFormat(false);
                QApplication::setWindowIcon(QIcon(QPixmap::fromImage(reader.read())));
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

// The window's, in place of the built-in ones (see services/WindowServices.h).
WindowServices& memvela::Services()
{
    static LateServices services;
    return services;
}

MEMVELA_MODULE_ENTRY int memvela_module_main(int argc, char** argv, const CommandLine* cli)
{
    g_argv0 = argc > 0 ? argv[0] : nullptr;
    // Under Wayland the window goes through XWayland when it can, where placement and pinning work.
    std::vector<char*> qtArgv(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platform =
        PreferredPlatform(ArgumentList(argc, argv), QProcessEnvironment::systemEnvironment()).toLatin1();
    if (!platform.isEmpty()) {
        qtArgv.push_back(platformOption);
        qtArgv.push_back(platform.data());
    }
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("Memvela"));
    InstallQtTranslation(app);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileId));
    new IconAfterFirstPaint(&app);

    frmMain::Options options;
    options.dataFilePath = DataFilePath(cli->dataFile);
    if (const QString refusal = DataFileRefusal(options.dataFilePath); !refusal.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Memvela"), refusal);
        return 1;
    }
    frmMain window(options);
    if (!window.Load())
        return 0;
    CloseOnTerminationSignals([&window] {
        if (window.reminders())
            window.reminders()->Quit();
        else
            window.close();
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}

static_assert(std::is_same_v<decltype(&memvela_module_main), WindowModuleEntry>);
