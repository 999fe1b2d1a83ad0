// CalDavGroup: the fields, the test on a worker thread, and the choice among the calendars found.
#include "ui/publish/CalDavGroup.h"

#include "prefs/Preferences.h"
#include "services/WindowServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <utility>

namespace memvela {

namespace {

// Returns the widget it was given, so that creating a control and naming it fit in one assignment.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The list's entry for a calendar of the program's own; it carries no address as its data, which
// calendarChosen reads as the server's address.
const QString kNewCalendar = QStringLiteral("新建日历 Memvela");

} // namespace

// The fields are filled from the preferences before any signal is connected, so loading the stored
// values neither writes them back nor emits accountChanged.
CalDavGroup::CalDavGroup(Preferences& prefs, QWidget* parent)
    : QGroupBox(QStringLiteral("同步到日历"), parent), m_prefs(prefs)
{
    setObjectName(QStringLiteral("grpCalDav"));
    chkCalDav = named(new QCheckBox(QStringLiteral("开启同步"), this), "chkCalDav");
    chkCalDav->setToolTip(QStringLiteral("把列表发布到这个 CalDAV 日历，手机和网页日历上都能看到"));
    txtCalDavUrl = named(new QLineEdit(this), "txtCalDavUrl");
    txtCalDavUrl->setPlaceholderText(QStringLiteral("https://服务器/dav/"));
    txtCalDavUser = named(new QLineEdit(this), "txtCalDavUser");
    txtCalDavPassword = named(new QLineEdit(this), "txtCalDavPassword");
    txtCalDavPassword->setEchoMode(QLineEdit::Password);
    cmdCalDavTest = named(new QPushButton(QStringLiteral("测试连接"), this), "cmdCalDavTest");
    cmdCalDavTest->setAutoDefault(false);
    cmbCalDavCalendar = named(new QComboBox(this), "cmbCalDavCalendar");
    // Hidden until a test of a server's address finds calendars to choose among; showTest shows it
    // and storeAddress hides it again.
    cmbCalDavCalendar->setVisible(false);
    lblCalDavStatus = named(new QLabel(this), "lblCalDavStatus");
    lblCalDavStatus->setWordWrap(true);
    lblCalDavStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Three rows, so that the dialog still fits a small screen: address; login; switch, status and test.
    // The calendars a server's address led to take a row of their own when there are some. The lines of
    // text take the width the other groups give the dialog instead of widening it; their text scrolls.
    const int letter = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    // The minimum widths are counted in letters: with an 'x' 7 pixels wide, the address and the
    // calendar list get at least 140 pixels, the user and the password 56.
    for (const auto& [widget, letters] : {std::pair<QWidget*, int>{txtCalDavUrl, 20},
                                          {txtCalDavUser, 8},
                                          {txtCalDavPassword, 8},
                                          {cmbCalDavCalendar, 20}}) {
        widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
        widget->setMinimumWidth(letter * letters);
    }
    auto* grid = m_grid = new QGridLayout(this);
    auto* urlLabel = new QLabel(QStringLiteral("日历地址："), this);
    urlLabel->setBuddy(txtCalDavUrl);
    auto* userLabel = new QLabel(QStringLiteral("用户名："), this);
    userLabel->setBuddy(txtCalDavUser);
    auto* passwordLabel = new QLabel(QStringLiteral("密码："), this);
    passwordLabel->setBuddy(txtCalDavPassword);
    m_calendarLabel = new QLabel(QStringLiteral("日历："), this);
    m_calendarLabel->setBuddy(cmbCalDavCalendar);
    m_calendarLabel->setVisible(false);
    grid->addWidget(urlLabel, 0, 0);
    grid->addWidget(txtCalDavUrl, 0, 1, 1, 3);
    grid->addWidget(userLabel, 1, 0);
    grid->addWidget(txtCalDavUser, 1, 1);
    grid->addWidget(passwordLabel, 1, 2);
    grid->addWidget(txtCalDavPassword, 1, 3);
    grid->addWidget(m_calendarLabel, 2, 0);
    grid->addWidget(cmbCalDavCalendar, 2, 1, 1, 3);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(chkCalDav);
    switchRow->addWidget(lblCalDavStatus, 1);
    switchRow->addWidget(cmdCalDavTest);
    // The switch row spans all four columns below the calendar row, which stays empty while the
    // list is hidden.
    grid->addLayout(switchRow, 3, 0, 1, 4);
    // Columns 1 and 3 stretch equally, so the user and the password fields share any extra width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Only the order inside the group; the dialog links the chain's ends to its own controls.
    const QList<QWidget*> chain = TabChain();
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    chkCalDav->setChecked(m_prefs.CalDav());
    txtCalDavUrl->setText(m_prefs.CalDavUrl());
    txtCalDavUser->setText(m_prefs.CalDavUser());
    // Not read here: a locked secret store would ask for its own password just to fill a placeholder.
    if (!m_prefs.CalDavUrl().isEmpty())
        txtCalDavPassword->setPlaceholderText(QStringLiteral("（已保存）"));
    // A status stored by the last publish is shown as it is, never as a warning.
    showStatus(m_prefs.CalDavStatus().isEmpty() ? QStringLiteral("尚未同步") : m_prefs.CalDavStatus());
    // Without a built-in store the tooltip says the password is kept only until the program exits.
    if (!Services().PasswordStoreBuiltIn())
        txtCalDavPassword->setToolTip(QStringLiteral("这个版本没有系统密码库：密码只保留到程序退出"));
    // With an empty address the test button starts disabled.
    updateEnabled();

    connect(chkCalDav, &QCheckBox::toggled, this, [this](bool on) {
        m_prefs.SetCalDav(on);
        updateEnabled();
        emit accountChanged();
    });
    connect(txtCalDavUrl, &QLineEdit::editingFinished, this, &CalDavGroup::storeAddress);
    connect(txtCalDavUser, &QLineEdit::editingFinished, this, [this] {
        // Compared trimmed with the stored user, so leaving the field unchanged stores nothing and
        // triggers no new publish.
        if (txtCalDavUser->text().trimmed() == m_prefs.CalDavUser())
            return;
        m_prefs.SetCalDavUser(txtCalDavUser->text().trimmed());
        emit accountChanged();
    });
    connect(txtCalDavPassword, &QLineEdit::editingFinished, this, &CalDavGroup::storePassword);
    connect(cmdCalDavTest, &QPushButton::clicked, this, &CalDavGroup::startTest);
    // activated fires only on the user's choice, so showTest's own setCurrentIndex does not store
    // an address.
    connect(cmbCalDavCalendar, &QComboBox::activated, this, &CalDavGroup::calendarChosen);
}

// The worker checks for interruption only after the search returns, so wait blocks until it ends;
// the interruption then keeps it from posting a result to a group being destroyed.
CalDavGroup::~CalDavGroup()
{
    if (m_test) {
        m_test->requestInterruption();
        m_test->wait();
        delete m_test;
    }
}

QList<QWidget*> CalDavGroup::TabChain() const
{
    return {txtCalDavUrl, txtCalDavUser, txtCalDavPassword, cmbCalDavCalendar, chkCalDav, cmdCalDavTest};
}

void CalDavGroup::updateEnabled()
{
    // One test at a time: the button stays disabled while m_test is set, and whenever the address
    // is blank.
    cmdCalDavTest->setEnabled(!m_test && !txtCalDavUrl->text().trimmed().isEmpty());
}

void CalDavGroup::showStatus(const QString& text, bool warning)
{
    lblCalDavStatus->setText(text);
    // An empty style sheet restores the label's normal colour.
    lblCalDavStatus->setStyleSheet(warning ? QStringLiteral("color: #b00000;") : QString());
}

void CalDavGroup::storeAddress()
{
    // Typed without a scheme, the address is https.
    const QString typed = txtCalDavUrl->text().trimmed();
    // A blank address stays blank instead of being turned into an address with only a scheme.
    const QString text = typed.isEmpty() ? QString() : CalDavClient::AddressFrom(typed).toString();
    // The field is rewritten only when normalising changed it.
    if (text != typed)
        txtCalDavUrl->setText(text);
    updateEnabled();
    // An unchanged address stores nothing, so startTest can call this every time.
    if (text == m_prefs.CalDavUrl())
        return;
    // A password typed before the address goes with the address.
    const QString password = txtCalDavPassword->text();
    m_prefs.SetCalDavUrl(text);
    // A new address makes the calendars found from the old one meaningless; rowsChanged lets the
    // dialog shrink.
    if (cmbCalDavCalendar->isVisible()) {
        cmbCalDavCalendar->setVisible(false);
        m_calendarLabel->setVisible(false);
        emit rowsChanged();
    }
    if (!text.isEmpty()) {
        const QUrl url = CalDavClient::AddressFrom(text);
        // The first check's finding is shown as it is; the second is looked at only when the first
        // finds none, and is shown marked 注意.
        if (const QString problem = Services().CalDavAddressProblem(url, true); !problem.isEmpty())
            showStatus(problem, true);
        else if (const QString warning = Services().CalDavAddressProblem(url, false); !warning.isEmpty())
            showStatus(QStringLiteral("注意：") + warning, true);
        else
            showStatus(QStringLiteral("地址已保存，可按“测试连接”试一试"));
    }
    // storePassword returns early without an address, so a password typed first waits in its field
    // until now.
    if (!password.isEmpty())
        storePassword();
    emit accountChanged();
}

void CalDavGroup::storePassword()
{
    const QString password = txtCalDavPassword->text();
    // The password is stored under the address and the user, so without an address there is
    // nothing to store it under.
    if (password.isEmpty() || m_prefs.CalDavUrl().isEmpty())
        return;
    // Not waited for: the store may take its time (or ask to be unlocked) while the dialog goes on.
    Services().StorePassword(m_prefs.CalDavUrl(), m_prefs.CalDavUser(), password, this,
                             [this](const QString& error) {
                                 // Only a failure changes the status; a successful store leaves it
                                 // as it was.
                                 if (!error.isEmpty())
                                     showStatus(error, true);
                             });
    // Cleared at once, before the store answers; the placeholder shows that a password is held.
    txtCalDavPassword->clear();
    txtCalDavPassword->setPlaceholderText(QStringLiteral("（已保存）"));
    emit accountChanged();
}

void CalDavGroup::startTest()
{
    // The typed fields are stored first, so the test uses the same stored values a publish would.
    storeAddress();
    storePassword();
    if (m_test)
        return;
    const QUrl address = CalDavClient::AddressFrom(m_prefs.CalDavUrl());
    const QString user = m_prefs.CalDavUser();
    // Remembered for showTest and calendarChosen: the address the search started from, even after
    // a calendar's own address replaces it.
    m_rootAddress = m_prefs.CalDavUrl();
    showStatus(QStringLiteral("正在连接…"));
    // The group is the context of the queued call, so the result is handled on the group's thread.
    QPointer<CalDavGroup> self(this);
    WindowServices* services = &Services();
    // The worker gets copies of the address and the user and touches no widget.
    m_test = QThread::create([self, services, address, user] {
        const CalendarSearch found = services->FindCalendars(address, user);
        // Interruption is requested only by the destructor; then no result is posted.
        if (!QThread::currentThread()->isInterruptionRequested())
            QMetaObject::invokeMethod(
                self, [self, found] { self->showTest(found.ok, found.calendars, found.home, found.error); },
                Qt::QueuedConnection);
    });
    // m_test is now set, so the button stays disabled until showTest clears it.
    updateEnabled();
    m_test->start();
}

void CalDavGroup::showTest(bool ok, const std::vector<CalDavCalendar>& calendars, const QUrl& home,
                           const QString& error)
{
    // The worker posted this call as its last step, so wait returns at once or shortly.
    m_test->wait();
    delete m_test;
    m_test = nullptr;
    updateEnabled();
    if (!ok) {
        showStatus(error, true);
        emit testFinished();
        return;
    }
    const QUrl given = QUrl(m_rootAddress).adjusted(QUrl::StripTrailingSlash);
    // A single calendar at the address given, ignoring a trailing slash: the address already names
    // a calendar, so no choice is offered.
    if (calendars.size() == 1 && calendars.front().url.adjusted(QUrl::StripTrailingSlash) == given) {
        showStatus(QStringLiteral("连接成功：日历「%1」").arg(calendars.front().name));
        emit testFinished();
        return;
    }
    // A server's address: offer what it holds, and a calendar of Memvela's own.
    cmbCalDavCalendar->clear();
    for (const CalDavCalendar& c : calendars)
        cmbCalDavCalendar->addItem(c.name, c.url.toString());
    // Offered only when the server reported a calendar home to make a new calendar in.
    if (!home.isEmpty())
        cmbCalDavCalendar->addItem(kNewCalendar, QString());
    // findText matches the whole name, so only a calendar named exactly Memvela is preferred.
    const int memvela = cmbCalDavCalendar->findText(QStringLiteral("Memvela"));
    // Otherwise the last entry: with calendars Work and Memvela index 1 is chosen; with Work alone
    // and a home, index 1 is 新建日历 Memvela. Nothing is stored until the user picks an entry.
    cmbCalDavCalendar->setCurrentIndex(memvela >= 0 ? memvela : cmbCalDavCalendar->count() - 1);
    cmbCalDavCalendar->setVisible(true);
    m_calendarLabel->setVisible(true);
    emit rowsChanged();
    showStatus(
        calendars.empty()
            ? QStringLiteral("连接成功：还没有日历，同步时会新建日历 Memvela")
            : QStringLiteral("连接成功：找到 %1 个日历").arg(calendars.size()));
    emit testFinished();
}

void CalDavGroup::calendarChosen(int index)
{
    // A found calendar's data is its address; the new-calendar entry has none.
    const QString url = cmbCalDavCalendar->itemData(index).toString();
    // A calendar found: its own address from now on. A new one: the server's address, from which the
    // publish makes it.
    const QString address = url.isEmpty() ? m_rootAddress : url;
    // Picking the entry already in use stores nothing and triggers no new publish.
    if (address == m_prefs.CalDavUrl())
        return;
    // The password stays: it is kept per server and user, not per calendar.
    m_prefs.SetCalDavUrl(address);
    // setText does not emit editingFinished, so storeAddress does not run again and the calendar
    // list stays shown.
    txtCalDavUrl->setText(address);
    emit accountChanged();
}

} // namespace memvela
