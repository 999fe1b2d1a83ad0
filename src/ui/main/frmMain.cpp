// frmMain: start-up, layout, pinning, placement, and the list with its filter, delete and minute tick.
#include "ui/main/frmMain.h"

#include "BuildConfig.h"
#include "prefs/Preferences.h"
#include "records/EntryIdentity.h"
#include "records/EntryKind.h"
#include "records/ListText.h"
#include "services/WindowServices.h"
#include "system/DataLocation.h"
#include "system/SingleInstance.h"
#include "system/WindowPlatform.h"
#include "ui/common/UiCommon.h"
#include "ui/editor/frmAdd.h"
#include "ui/listview/SysListView32.h"
#include "ui/main/DataFileFollower.h"
#include "ui/main/EntryRows.h"
#include "ui/main/ExchangeActions.h"
#include "ui/notify/ReminderCenter.h"
#include "ui/publish/CalDavGroup.h"
#include "ui/settings/frmSet.h"
#include "update/ReleaseCheck.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace memvela {

namespace {

// Design size of the window, in twips; also the size the placement bounds are measured with.
constexpr int kDesignWidth = 4395;
constexpr int kDesignHeight = 5055;
constexpr int kListTop = 360;      // pLV's top, twips
constexpr int kFooterHeight = 255; // lblTip's height, twips
constexpr int kDayColumn = 2;
constexpr int kAgeColumn = 3;

int RoundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// The footer shows where the keyboard is when it has the focus; a label alone would not.
class FooterLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // A focusable label gets a rich-text control when polished, whose empty document is laid out in the
    // application's font first: two more font engines and a fallback search before the first paint. The
    // plain text draws the same without it, and the focus stays.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::Polish)
            return QLabel::event(event);
        const Qt::FocusPolicy policy = focusPolicy();
        setFocusPolicy(Qt::NoFocus);
        const bool handled = QLabel::event(event);
        setFocusPolicy(policy);
        return handled;
    }

    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = contentsRect().adjusted(1, 1, -1, -1);
        option.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

// A message box put with its centre on a given point once it knows its size, before it is mapped.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& title, const QString& text)
        : QMessageBox(icon, title, text, QMessageBox::Ok)
    {
    }
    QPoint centre;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (centre.isNull())
            return;
        QRect frame = frameGeometry();
        frame.moveCenter(centre);
        if (const QScreen* at = QGuiApplication::screenAt(centre)) {
            // Whole on the screen, even over a window that is partly off it.
            const QRect area = at->availableGeometry();
            frame.moveLeft(std::clamp(frame.left(), area.left(),
                                      std::max(area.left(), area.x() + area.width() - frame.width())));
            frame.moveTop(std::clamp(frame.top(), area.top(),
                                     std::max(area.top(), area.y() + area.height() - frame.height())));
        }
        move(frame.topLeft());
    }
};

// The window is a plain widget, which accessibility reads as a filler: say it is the program's window.
QAccessibleInterface* frameRole(const QString& className, QObject* object)
{
    if (className == QLatin1String("memvela::frmMain") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

const QString frmMain::kPinnedTip = QStringLiteral("已钉在桌面");
const QString frmMain::kUnpinnedTip = QStringLiteral("总在其他窗口下面");

QString frmMain::DefaultDataFilePath()
{
    return DataFilePath(QString());
}

frmMain::frmMain() : frmMain(Options{}) {}

frmMain::frmMain(Options options, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_options(std::move(options))
{
    if (m_options.dataFilePath.isEmpty())
        m_options.dataFilePath = DefaultDataFilePath();
    if (m_options.releaseUrl.isEmpty())
        m_options.releaseUrl = QString::fromUtf8(kReleaseUrl);
    if (!m_options.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_options.clock = m_ownClock.get();
    }
    m_settings = Preferences::OpenStore(m_options.settingsPath);
    m_records = std::make_unique<Records>(m_options.dataFilePath, *m_options.clock);

    static const bool roleInstalled = (QAccessible::installFactory(frameRole), true);
    (void)roleInstalled;
    setWindowTitle(kProgramTitle);
    // The designed faces, larger where the desktop's font is (DesktopFontScale), and the places with them.
    setFont(SongFont(ScaledPoints(9), QStringLiteral("宋体")));
    setAttribute(Qt::WA_QuitOnClose, false); // closing quits explicitly, see closeEvent

    cmdAdd = new QPushButton(QStringLiteral("＋"), this);
    cmdAdd->setGeometry(ScaledTwipsRect(60, 60, 375, 255));
    cmdAdd->setToolTip(QStringLiteral("添加"));
    cmdDel = new QPushButton(QStringLiteral("－"), this);
    cmdDel->setGeometry(ScaledTwipsRect(420, 60, 375, 255));
    cmdDel->setToolTip(QStringLiteral("删除选中的项目"));
    chkDing = new QPushButton(QStringLiteral("钉在桌面"), this);
    chkDing->setCheckable(true);
    chkDing->setGeometry(ScaledTwipsRect(1740, 60, 1035, 255));
    cmdSet = new QPushButton(QStringLiteral("※"), this);
    cmdSet->setToolTip(QStringLiteral("设置"));
    cmdSet->setGeometry(ScaledTwipsRect(2760, 60, 375, 255));
    // The symbols on the buttons say nothing when read aloud.
    cmdAdd->setAccessibleName(QStringLiteral("添加"));
    cmdDel->setAccessibleName(QStringLiteral("删除"));
    chkDing->setAccessibleName(QStringLiteral("钉在桌面"));
    cmdSet->setAccessibleName(QStringLiteral("设置"));
    for (QPushButton* b : {cmdAdd, cmdDel, chkDing, cmdSet})
        b->setFocusPolicy(Qt::TabFocus);
    connect(chkDing, &QPushButton::toggled, this, [this] { ShowPinState(); });
    ShowPinState();

    cmbType = new QComboBox(this);
    cmbType->setEditable(false);
    cmbType->setGeometry(ScaledTwipsRect(3120, 37, 1275, 300));
    cmbType->addItem(QStringLiteral("【倒数日】"), 0);
    cmbType->addItem(QStringLiteral("【正数日】"), kCountUp);
    cmbType->addItem(QStringLiteral("　生　日"), kBirthday);
    cmbType->addItem(QStringLiteral("　纪念日"), kMemorialDay);
    cmbType->addItem(QStringLiteral("　节　日"), kFestival);
    cmbType->setCurrentIndex(-1);
    cmbType->setAccessibleName(QStringLiteral("显示的日子"));

    pLV = new QWidget(this);
    pLV->setGeometry(ScaledTwipsRect(0, kListTop, 4335, 4275));
    pLV->setFont(SongFont(ScaledPoints(12)));

    lblTip = new FooterLabel(this);
    lblTip->setGeometry(TwipsRect(0, 4800, 4155, kFooterHeight));
    ReleaseCheck::PrepareFooter(lblTip);
    // A click opens the page whether or not the check runs.
    m_releaseCheck = new ReleaseCheck(lblTip, m_options.releaseUrl, ReleaseCheck::Deferred{}, this);
    connect(m_releaseCheck, &ReleaseCheck::OpenFailed, this, [this](const QString& url) {
        QMessageBox::warning(this, kProgramTitle, QStringLiteral("无法打开发布页面") + u'\n' + url);
    });

    lblNotice = new QLabel(this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblNotice->setAutoFillBackground(true);
    lblNotice->setStyleSheet(QStringLiteral("QLabel { background: #fff6bf; color: #000; padding: 2px; }"));
    lblNotice->hide();
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(30000);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        lblNotice->hide();
        m_undoEntries.clear(); // the offer to undo lasts as long as the notice
    });
    connect(lblNotice, &QLabel::linkActivated, this, [this] { UndoDelete(); });
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] { UndoDelete(); });

    timAutoUpdate = new QTimer(this);
    timAutoUpdate->setInterval(60000);

    m_lv = new SysListView32(this);
    m_rows = std::make_unique<EntryRows>(*m_records);
    m_lv->SetRowSource(m_rows.get());

    connect(cmbType, &QComboBox::activated, this, [this] { cmbType_Click(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    connect(chkDing, &QPushButton::clicked, this, [this] { chkDing_Click(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(timAutoUpdate, &QTimer::timeout, this, [this] { timAutoUpdate_Timer(); });
    connect(m_lv, &SysListView32::DBClick, this, [this](int row) { lv_DBClick(row); });

    setMinimumSize(MinimumSize());
    resize(ScaledTwipsRect(0, 0, kDesignWidth, kDesignHeight).size());
}

// The list paints from the records: it goes before they do.
frmMain::~frmMain()
{
    delete pLV;
}

QSize frmMain::MinimumSize()
{
    // Wide enough for the buttons and the filter side by side, high enough for the header and three rows.
    return ScaledTwipsRect(0, 0, kDesignWidth, kListTop + 1500 + kFooterHeight).size();
}

bool frmMain::Load()
{
    // 1. One instance per user and data file. A later start says so, then asks the running one for its
    // window: asked first, the window would come up only to go back under the message that takes the
    // focus from it.
    QString noFolder;
    const QString lockPath = m_options.lockFilePath.isEmpty()
                                 ? SingleInstance::DefaultLockPath(m_records->dataFilePath(), &noFolder)
                                 : m_options.lockFilePath;
    if (lockPath.isEmpty()) {
        QMessageBox::critical(this, kProgramTitle, SingleInstance::NoPrivateFolderMessage(noFolder));
        return false;
    }
    m_instance = new SingleInstance(lockPath, this);
    if (!m_instance->Acquire()) {
        // Over the running window, where the user looks for it; this window is never shown to be the
        // box's anchor.
        CentredBox box(QMessageBox::Information, kProgramTitle,
                       QStringLiteral("已经有一个Memvela在运行了~~~"));
        const std::optional<QRect> running = m_instance->AskRunningWhere();
        const QScreen* screen = QGuiApplication::primaryScreen();
        box.centre = running ? running->center() : screen ? screen->availableGeometry().center() : QPoint();
        box.exec();
        m_instance->AskRunningToShow();
        return false;
    }
    m_instance->SetPlaceSource([this] { return isVisible() && !isMinimized() ? frameGeometry() : QRect(); });
    connect(m_instance, &SingleInstance::showRequested, this, &frmMain::BringToFront);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_liftedFromBottom)
            LiftFromBottom(false);
    });

    // 2. Seed a missing data file; a failure shows at the load.
    const QString& dataPath = m_records->dataFilePath();
    m_records->SeedIfMissing();

    // 3. The list inside pLV.
    m_lv->CreateListView(pLV, 0, 0, 0, 0, 0, 0);
    m_lv->FitToParent();
    m_lv->SetFontSize(int16_t(ScaledPoints(12)));
    m_lv->AddColumn(QString(), -1, SysListView32::kFormatLeft, 0);
    m_lv->AddColumn(QString(), -1, SysListView32::kFormatLeft, 88);
    m_lv->AddColumn(QStringLiteral("天数"), -1, SysListView32::kFormatRight, 88);
    m_lv->AddColumn(QStringLiteral("年龄"), -1, SysListView32::kFormatRight, 0);
    m_lv->SetMultiSelect(true);
    m_lv->SetColumnAccessibleName(1, QStringLiteral("名称和日期"));
    cmbType->installEventFilter(this);
    if (QTreeView* list = m_lv->listView()) {
        list->setAccessibleName(QStringLiteral("日子列表"));
        // The age reads between the entry and its days; its index stays after them.
        m_lv->MoveColumn(kAgeColumn, kDayColumn);
        list->installEventFilter(this);
        setTabOrder(list, lblTip); // the footer comes after the list
    }

    // 4. The records. A file that exists but could not be read is reported once; the records module
    // then refuses to overwrite it for the rest of the run.
    m_records->SetShortMonthRule(Preferences(*m_settings).ShortMonth());
    m_rows->SetShowAge(Preferences(*m_settings).ShowAge());
    m_rows->SetShowLunar(Preferences(*m_settings).ShowLunarDate());
    QString error;
    if (!m_records->LoadData(&error)) {
        if (QFileInfo::exists(dataPath) || QFileInfo(dataPath).isSymLink())
            QMessageBox::critical(this, kProgramTitle, QStringLiteral("读取数据出错!") + error);
    } else if (!m_records->LoadSaveError().isEmpty()) {
        ShowSaveError(this, m_records->LoadSaveError());
    }

    // 5.-6. The view; selecting it fills the list.
    isInit = true;
    const std::optional<int> view = Preferences(*m_settings).View();
    if (view && *view >= 0 && *view < cmbType->count()) {
        cmbType->setCurrentIndex(*view);
        cmbType_Click();
    }

    // 7. Pin state. Native Wayland keeps no window below the others: the button says so, and the stored
    // state waits for a session that can.
    if (!PlatformPlacesWindows()) {
        chkDing->setEnabled(false);
        chkDing->setToolTip(QStringLiteral("Wayland桌面不让程序把窗口放在其他窗口下面，所以不能钉在桌面"));
    } else if (Preferences(*m_settings).Pinned() && !chkDing->isChecked()) {
        chkDing->setChecked(true);
        chkDing_Click();
    }

    // 8.-10. Placement.
    RestorePlacement();

    // 11.-13.
    timAutoUpdate->start();
    setWindowTitle(windowTitle() + QStringLiteral(" V") + QString::fromLatin1(kProgramVersion));
    // The release check and the file watch wait for the first paint, so that their set-up does not delay
    // the window; a window that is not shown starts them a little later.
    QTimer::singleShot(3000, this, [this] {
        StartReleaseCheck();
        StartFollowing();
        StartPublishing();
    });

    // Changes that others make to the file (a sync tool, an import) show in the list; conflict copies
    // already there are merged at the first look.
    m_follower = new DataFileFollower(*m_records, this);
    connect(m_follower, &DataFileFollower::aboutToLook, this, &frmMain::NoteSelection);
    connect(m_follower, &DataFileFollower::entriesChanged, this, &frmMain::ShowListKeepingSelection);
    connect(m_follower, &DataFileFollower::notice, this, &frmMain::ShowNotice);

    // Reminders and the tray icon; the day's reminder waits until the window has been shown.
    m_reminders = new ReminderCenter(*this, *m_records, *m_settings,
                                     {[this] { cmdAdd_Click(); }, [this] { cmdSet_Click(); }}, this);

    return true;
}

void frmMain::StartPublishing()
{
    if (!isInit || std::exchange(m_publishing, true))
        return;
    ApplyCalDav();
}

void frmMain::ApplyCalDav()
{
    if (!m_publishing)
        return;
    const Preferences prefs(*m_settings);
    const bool on = prefs.CalDav() && !prefs.CalDavUrl().isEmpty();
    // The network module is loaded for the first account, not for a list that is never published.
    if (!m_publisher && on) {
        QString error;
        m_publisher = Services().NewCalDavPublishing(
            *m_records, *m_settings, [this](const CalDavOutcome& outcome) { calDavPublished(outcome); },
            &error);
        if (!m_publisher) {
            ShowNotice(QStringLiteral("日历同步失败：%1").arg(error));
            return;
        }
    }
    if (m_publisher)
        m_publisher->SetAccount(on ? prefs.CalDavUrl() : QString(), prefs.CalDavUser());
}

void frmMain::calDavPublished(const CalDavOutcome& outcome)
{
    const bool wasFailing = Preferences(*m_settings).CalDavStatus().startsWith(QStringLiteral("同步失败"));
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    Preferences(*m_settings)
        .SetCalDavStatus(outcome.ok ? when + u' ' + outcome.text
                                    : QStringLiteral("同步失败（%1）：%2").arg(when, outcome.text));
    // Said once when it starts failing, not at every retry.
    if (!outcome.ok && !wasFailing)
        ShowNotice(QStringLiteral("日历同步失败：%1").arg(outcome.text) +
                   (m_publisher->retrying() ? QStringLiteral("，稍后重试") : QString()));
    else if (wasFailing)
        ShowNotice(QStringLiteral("日历已同步"));
    emit publishFinished();
}

void frmMain::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (std::exchange(m_painted, true))
        return;
    QTimer::singleShot(0, this, [this] { AfterFirstPaint(); });
}

void frmMain::AfterFirstPaint()
{
    // The window manager's frame is known now; the first fit could only estimate it.
    FitToScreen(screen());
    StartFollowing();
    StartReleaseCheck();
    StartPublishing();
}

void frmMain::StartFollowing()
{
    if (!m_follower || std::exchange(m_following, true))
        return;
    m_follower->Start();
}

void frmMain::StartReleaseCheck()
{
    if (!isInit || !Preferences(*m_settings).CheckRelease())
        return;
    m_releaseCheck->Start();
}

void frmMain::RestorePlacement()
{
    const Preferences::WindowPlacement stored = Preferences(*m_settings).Placement();

    // The screen that holds the stored position; the primary one when none does.
    QScreen* screen = nullptr;
    if (stored.positionIsNumber)
        screen = QGuiApplication::screenAt(QPoint(TwipsToPixels(*stored.left), TwipsToPixels(*stored.top)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const double originX = PixelsToTwips(area.x());
    const double originY = PixelsToTwips(area.y());
    const double screenW = PixelsToTwips(area.width());
    const double screenH = PixelsToTwips(area.height());

    const double defaultLeft = screenW - 1.3 * kDesignWidth;
    const double defaultTop = (screenH - kDesignHeight) / 1.5;
    const auto readOr = [](std::optional<int> value, double fallback) {
        return value ? *value : RoundHalfEven(fallback);
    };
    // Positions are kept relative to the screen they were measured on.
    double l = readOr(stored.left, originX + defaultLeft) - originX;
    double t = readOr(stored.top, originY + defaultTop) - originY;
    const int h = readOr(stored.height, kDesignHeight);
    const int w = readOr(stored.width, kDesignWidth);

    if (l < -100 || l > screenW - kDesignWidth / 2.0)
        l = RoundHalfEven(defaultLeft);
    if (t < -100 || t > screenH - kDesignHeight / 4.0)
        t = RoundHalfEven(defaultTop);

    move(TwipsToPixels(l + originX), TwipsToPixels(t + originY));
    // Sizes below the minimum (a stored 0 or text) give the minimum: a window of no pixels is never shown.
    resize(std::max(0, TwipsToPixels(w)), std::max(0, TwipsToPixels(h)));
    FitToScreen(screen);
    // The normal placement first, so that un-maximising goes back to it.
    if (Preferences(*m_settings).Maximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void frmMain::FitToScreen(const QScreen* screen)
{
    // A maximised window is the window manager's to fit.
    if (!screen || isMaximized())
        return;
    const QRect area = screen->availableGeometry();
    // The frame around the inner size: as the window manager drew it once shown, else a title bar's worth.
    QSize frame = frameGeometry().size() - size();
    if (!isVisible() || frame.isEmpty())
        frame = QSize(2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
                      style()->pixelMetric(QStyle::PM_TitleBarHeight) +
                          2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    const QSize room = (area.size() - frame).expandedTo(minimumSize());
    if (width() > room.width() || height() > room.height())
        resize(std::min(width(), room.width()), std::min(height(), room.height()));
    QPoint at = pos();
    const QSize outer = size() + frame;
    if (at.x() + outer.width() > area.x() + area.width())
        at.setX(std::max(area.x(), area.x() + area.width() - outer.width()));
    if (at.y() + outer.height() > area.y() + area.height())
        at.setY(std::max(area.y(), area.y() + area.height() - outer.height()));
    // The title bar and the command row above or left of the screen could not be reached.
    at.setX(std::max(at.x(), area.x()));
    at.setY(std::max(at.y(), area.y()));
    if (at != pos())
        move(at);
}

void frmMain::StorePlacement()
{
    // A maximised window keeps the place and size it goes back to, and the state beside them.
    const bool maximized = isMaximized();
    QPoint p = pos();
    QSize inner = size();
    if (maximized && normalGeometry().isValid()) {
        const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
        p = normalGeometry().topLeft() - frameOffset;
        inner = normalGeometry().size();
    }
    // Native Wayland never tells a window where it is: the stored place stays for a session that does.
    std::optional<QPoint> place;
    if (PlatformPlacesWindows())
        place = QPoint(PixelsToTwips(p.x()), PixelsToTwips(p.y()));
    Preferences prefs(*m_settings);
    prefs.SetMaximized(maximized);
    prefs.SetPlacement(place, PixelsToTwips(inner.width()), PixelsToTwips(inner.height()));
}

void frmMain::closeEvent(QCloseEvent* event)
{
    StorePlacement();
    if (m_reminders && m_reminders->HideOnClose()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    if (m_options.quitOnClose)
        QCoreApplication::quit();
}

int frmMain::DayColumnWidth() const
{
    return int(std::lround(QFontMetricsF(pLV->font()).horizontalAdvance(QStringLiteral("99999天")) + 20));
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void frmMain::Layout()
{
    const int innerW = width();
    const int innerH = height();
    const int top = ScaledTwipsRect(0, kListTop, 0, 0).top();
    // Never lower than its text, descenders and all, in whatever face the footer got.
    const int footerH = std::max(TwipsToPixels(kFooterHeight), lblTip->sizeHint().height());
    // Steps that would need a negative size are skipped, the others still run.
    if (innerH - top - footerH >= 0)
        pLV->setGeometry(0, top, innerW, innerH - top - footerH);
    if (innerH - footerH >= 0)
        lblTip->setGeometry(0, innerH - footerH, innerW, footerH);
    m_lv->FitToParent();
    const int dayWidth = DayColumnWidth();
    cmbType->move(pLV->width() - cmbType->width(), cmbType->y());
    const int ageWidth = m_rows->ShowAge() ? m_ageWidth : 0;
    m_lv->SetColumnWidth(0, 0);
    if (pLV->width() - dayWidth - ageWidth - 25 >= 0)
        m_lv->SetColumnWidth(1, pLV->width() - dayWidth - ageWidth - 25);
    m_lv->SetColumnWidth(kDayColumn, dayWidth);
    m_lv->SetColumnWidth(kAgeColumn, ageWidth);
    m_lv->SetColumnHidden(kAgeColumn, ageWidth == 0);
    if (lblNotice->isVisible())
        placeNotice();
}

void frmMain::placeNotice()
{
    const int h = lblNotice->heightForWidth(width());
    lblNotice->setGeometry(0, lblTip->y() - h, width(), h);
    lblNotice->raise();
}

void frmMain::ShowNotice(const QString& text)
{
    // A new notice takes the place of an offer to undo.
    m_undoEntries.clear();
    lblNotice->setTextFormat(Qt::PlainText);
    lblNotice->setText(text);
    lblNotice->show();
    placeNotice();
    m_noticeTimer->start();
}

void frmMain::chkDing_Click()
{
    const bool pinned = chkDing->isChecked();
    SetPinned(pinned);
    cmbType->setFocus();
    Preferences(*m_settings).SetPinned(pinned);
}

void frmMain::ShowPinState()
{
    // A style's own checked look is a faint shade at best: the highlight colours say it plainly in a
    // light or dark palette alike.
    QPalette look = palette();
    if (chkDing->isChecked()) {
        look.setColor(QPalette::Button, look.color(QPalette::Highlight));
        look.setColor(QPalette::ButtonText, look.color(QPalette::HighlightedText));
    }
    chkDing->setPalette(look);
    // A disabled button keeps the tooltip that says why.
    if (chkDing->isEnabled())
        chkDing->setToolTip(chkDing->isChecked() ? kPinnedTip : kUnpinnedTip);
}

void frmMain::SetPinned(bool pinned)
{
#ifdef Q_OS_WIN
    HWND desktop = pinned ? FindWindowA(nullptr, "Program Manager") : nullptr;
    SetParent(reinterpret_cast<HWND>(winId()), desktop);
#else
    // Without a program-manager window to adopt us, stay below the other windows instead.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnBottomHint, pinned);
    if (visible)
        show();
#endif
}

void frmMain::BringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    if (chkDing->isChecked())
        LiftFromBottom(true);
    raise();
    activateWindow();
}

void frmMain::LiftFromBottom(bool lift)
{
    m_liftedFromBottom = lift;
    if (!chkDing->isChecked())
        return;
#ifdef Q_OS_WIN
    // Pinned means a child of the desktop window; a top-level window for as long as it is lifted.
    SetParent(reinterpret_cast<HWND>(winId()), lift ? nullptr : FindWindowA(nullptr, "Program Manager"));
#else
    // Through the platform window: the widget's own flag would unmap and map the window again, and a
    // window mapped anew takes the focus back from the one the user just turned to.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnBottomHint, !lift);
#endif
}

void frmMain::cmbType_Click()
{
    if (!isInit)
        return;
    const int index = cmbType->currentIndex();
    if (index < 0)
        return;
    m_showType = cmbType->itemData(index).toInt();
    ShowList();
    Preferences(*m_settings).SetView(index);
}

int frmMain::AgeColumnWidth() const
{
    // The widest age is the one with the most digits; measuring that one text spares a text per row.
    int maxYears = 0;
    int maxAnniversary = 0;
    for (int row = 0, rows = m_rows->RowCount(); row < rows; ++row) {
        const clsInfoDate* record = m_rows->RecordAt(row);
        if (!record || IsCountUp(record->DateType))
            continue;
        int& widest = KindOf(record->DateType) == kBirthday ? maxYears : maxAnniversary;
        widest = std::max(widest, AgeAtNext(*record));
    }
    if (!maxYears && !maxAnniversary)
        return 0;
    const QFontMetricsF metrics(pLV->font());
    const auto widthOf = [&](int age, const QString& unit) {
        return age ? metrics.horizontalAdvance(QString::number(age) + unit) : 0.0;
    };
    return int(std::lround(
        std::max(widthOf(maxYears, QStringLiteral("岁")), widthOf(maxAnniversary, QStringLiteral("周年"))) +
        12));
}

void frmMain::NoteSelection()
{
    m_noted = {};
    QTreeView* view = m_lv->listView();
    if (!view)
        return;
    // Rows are keyed by position, which a new version moves: the entries themselves are noted.
    const auto entryAt = [&](int row) {
        const clsInfoDate* record = m_rows->RecordAt(row);
        return record ? EntryKey(*record) : QString();
    };
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        m_noted.chosen << entryAt(i.row());
    if (view->currentIndex().isValid())
        m_noted.current = entryAt(view->currentIndex().row());
    m_noted.scrolled = view->verticalScrollBar()->value();
}

void frmMain::ShowListKeepingSelection()
{
    const NotedSelection noted = std::exchange(m_noted, {});
    ShowList();
    QTreeView* view = m_lv->listView();
    if (!view)
        return;
    if (!noted.chosen.isEmpty() || !noted.current.isEmpty()) {
        QHash<QString, int> wanted; // an entry held twice is selected as often as it was
        for (const QString& k : noted.chosen)
            ++wanted[k];
        QItemSelection selection;
        bool currentSet = false;
        for (int i = 0; i < m_lv->ItemCount(); ++i) {
            const clsInfoDate* record = m_rows->RecordAt(i);
            if (!record)
                continue;
            const QString entry = EntryKey(*record);
            const QModelIndex at = view->model()->index(i, 0);
            if (!currentSet && entry == noted.current) {
                view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
                currentSet = true;
            }
            if (auto it = wanted.find(entry); it != wanted.end() && *it > 0) {
                --*it;
                selection.select(at, at);
            }
        }
        view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    view->verticalScrollBar()->setValue(noted.scrolled);
}

void frmMain::ShowList()
{
    m_rows->Select(m_showType);
    m_lv->RowsChanged();
    const int ageWidth = m_rows->ShowAge() ? AgeColumnWidth() : 0;
    if (std::exchange(m_ageWidth, ageWidth) != ageWidth)
        Layout();
    if (m_reminders)
        m_reminders->UpdateTooltip();
    if (m_publisher)
        m_publisher->Changed();
}

namespace {

// Insert or Ctrl+N: add, as "＋" does.
bool IsAddKey(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Insert && !(event->modifiers() & ~Qt::KeypadModifier)) ||
           (event->key() == Qt::Key_N && event->modifiers() == Qt::ControlModifier);
}

} // namespace

void frmMain::keyPressEvent(QKeyEvent* event)
{
    // Keys that no control took.
    if (IsAddKey(event)) {
        event->accept();
        cmdAdd_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmMain::OpenSelectedRow()
{
    lv_DBClick(m_lv->SelectedIndex());
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The list's keys: Enter or F2 opens the selected row as a double click does, Delete deletes as "－".
    if (event->type() == QEvent::KeyPress && watched == cmbType && IsAddKey(static_cast<QKeyEvent*>(event))) {
        cmdAdd_Click(); // before the filter's type-ahead search takes the letter
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == m_lv->listView()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsAddKey(key)) {
            cmdAdd_Click();
            return true;
        }
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
            OpenSelectedRow();
            return true;
        case Qt::Key_Delete:
            cmdDel_Click();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The entries a question or a notice names: one by its name, several by their count and first names.
QString namedEntries(const std::vector<std::shared_ptr<clsInfoDate>>& chosen)
{
    if (chosen.size() == 1)
        return u'“' + chosen.front()->Tip + u'”';
    constexpr size_t kNamed = 3;
    QStringList names;
    for (size_t i = 0; i < chosen.size() && i < kNamed; ++i)
        names << chosen[i]->Tip;
    return QString::number(chosen.size()) + QStringLiteral(" 个项目（") + names.join(u'、') +
           (chosen.size() > kNamed ? QStringLiteral(" 等") : QString()) + QStringLiteral("）");
}

} // namespace

void frmMain::cmdDel_Click()
{
    // Hold the chosen records themselves: a day-change tick during the question re-keys the collections.
    const KeyedList<clsInfoDate>& items = m_records->CollectionFor(ShowsCountUp(m_showType) ? kCountUp : 0);
    std::vector<std::shared_ptr<clsInfoDate>> chosen;
    std::shared_ptr<clsInfoDate> after; // the row below the last chosen one takes the selection
    int rows = 0;
    for (int i = 0, count = m_lv->ItemCount(); i < count; ++i) {
        if (!m_lv->IsItemSelected(i)) {
            if (rows > 0 && !after)
                after = items.Item(m_lv->GetItemText(i, 0));
            continue;
        }
        ++rows;
        after.reset();
        if (auto record = items.Item(m_lv->GetItemText(i, 0)))
            chosen.push_back(std::move(record));
    }
    if (rows == 0 || chosen.empty())
        return;
    const QString question = chosen.size() == 1
                                 ? QStringLiteral("确认删除") + namedEntries(chosen) + u'?'
                                 : QStringLiteral("确认删除选中的 ") + namedEntries(chosen) + u'?';
    // 否 by default: Delete and a hasty Enter must not take an entry away.
    const auto answer = QMessageBox::question(this, kProgramTitle, question,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    std::vector<const clsInfoDate*> gone;
    std::vector<std::shared_ptr<clsInfoDate>> kept;
    for (const auto& record : chosen) {
        gone.push_back(record.get());
        kept.push_back(std::make_shared<clsInfoDate>(*record));
    }
    QString error;
    const bool saved = m_records->RemoveEntries(gone, &error);
    // Drawn before the message, so that no row behind it names a record that is gone.
    ShowList();
    const int rowAfter = after ? m_rows->RowOf(after.get()) : -1;
    m_lv->SelectRow(rowAfter >= 0 ? rowAfter : m_lv->ItemCount() - 1);
    ShowUndoNotice(QStringLiteral("已删除") + (chosen.size() == 1 ? QString() : QStringLiteral(" ")) +
                       namedEntries(chosen),
                   std::move(kept));
    if (!saved)
        ShowSaveError(this, error);
}

void frmMain::ShowUndoNotice(const QString& text, std::vector<std::shared_ptr<clsInfoDate>> entries)
{
    ShowNotice(text);
    lblNotice->setTextFormat(Qt::RichText);
    lblNotice->setText(text.toHtmlEscaped() + QStringLiteral(" <a href=\"undo\">撤销</a>"));
    placeNotice();
    m_undoEntries = std::move(entries);
}

bool frmMain::CanUndoDelete() const
{
    return !m_undoEntries.empty();
}

void frmMain::UndoDelete()
{
    if (m_undoEntries.empty())
        return;
    // Filed as any new entry is, so that a shared file takes them as added here when it merges.
    std::vector<std::shared_ptr<clsInfoDate>> back = std::exchange(m_undoEntries, {});
    lblNotice->hide();
    m_noticeTimer->stop();
    QString error;
    const bool saved = m_records->AddEntries(back, &error);
    ShowList();
    QTreeView* view = m_lv->listView();
    bool first = true;
    for (const auto& record : back) {
        const int row = m_rows->RowOf(record.get());
        if (row < 0 || !view)
            continue;
        if (first)
            m_lv->SelectRow(row);
        else
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        first = false;
    }
    if (!saved)
        ShowSaveError(this, error);
}

void frmMain::timAutoUpdate_Timer()
{
    if (m_records->clock().Today() == m_records->LastRefreshDate) {
        // The day's reminder may wait for its time (提醒时间).
        if (m_reminders)
            m_reminders->RemindIfDue();
        return;
    }
    m_records->RefreshAll();
    QString error;
    const bool saved = m_records->SaveIfDirty(&error);
    // The refresh re-keyed the rows: drawn before the message, so that no row behind it names another.
    ShowList();
    if (!saved)
        ShowSaveError(this, error);
    if (m_reminders)
        m_reminders->RemindIfDue();
}

void frmMain::cmdAdd_Click()
{
    frmAdd* editor = nullptr;
    frmAdd dialog(
        *m_records, [this, &editor] { ShowFiled(editor->LastFiled().get()); }, this);
    editor = &dialog;
    ScaleToDesktopFont(&dialog);
    dialog.exec();
}

void frmMain::ShowFiled(const clsInfoDate* record)
{
    const bool countUp = record && IsCountUp(record->DateType);
    const bool inView = !record || InView(m_showType, record->DateType);
    if (inView) {
        ShowList();
    } else {
        // An entry filed where the list does not look would seem lost: show the view that holds it.
        cmbType->setCurrentIndex(cmbType->findData(countUp ? kCountUp : 0));
        cmbType_Click();
    }
    if (record)
        m_lv->SelectRow(m_rows->RowOf(record));
}

void frmMain::lv_DBClick(int ItemIndex)
{
    if (ItemIndex < 0)
        return;
    const QString key = m_lv->GetItemText(ItemIndex, 0);
    if (key.isEmpty())
        return;
    frmAdd* editor = nullptr;
    frmAdd dialog(
        *m_records, [this, &editor] { ShowFiled(editor->LastFiled().get()); }, this);
    editor = &dialog;
    ScaleToDesktopFont(&dialog);
    dialog.ShowModify(int16_t(m_showType), key);
}

void frmMain::cmdSet_Click()
{
    frmSet dialog(*m_settings, this);
    dialog.SetDataFilePath(m_records->dataFilePath());
    connect(&dialog, &frmSet::OpenFolderFailed, &dialog, [&dialog](const QString& folder) {
        QMessageBox::warning(&dialog, kProgramTitle, QStringLiteral("无法打开文件夹") + u'\n' + folder);
    });
    // Export and import work on this window's entries, so that nothing it holds is saved over them.
    connect(dialog.cmdExport, &QPushButton::clicked, &dialog,
            [this, &dialog] { ExportWithDialog(&dialog, *m_records, *m_settings); });
    connect(dialog.cmdImport, &QPushButton::clicked, &dialog, [this, &dialog] {
        ImportWithDialog(&dialog, *m_records, *m_settings, [this] { ShowList(); });
    });
    // The list shows the effect of the two boxes at once, behind the dialog.
    for (QCheckBox* box : {dialog.chkShowAge, dialog.chkShortMonth, dialog.chkShowLunar})
        connect(box, &QCheckBox::toggled, this, [this] { ApplySettings(); });
    // A changed login publishes at once, and the group's status line follows the publishes.
    connect(dialog.grpCalDav, &CalDavGroup::accountChanged, this, &frmMain::ApplyCalDav);
    connect(this, &frmMain::publishFinished, dialog.grpCalDav, [this, &dialog] {
        dialog.grpCalDav->lblCalDavStatus->setText(Preferences(*m_settings).CalDavStatus());
    });
    dialog.exec();
    ApplySettings();
}

void frmMain::ApplySettings()
{
    if (m_reminders)
        m_reminders->ApplySettings();
    // A changed short-month rule moves next dates; the age suffix only changes the words.
    const Preferences prefs(*m_settings);
    m_records->SetShortMonthRule(prefs.ShortMonth());
    m_rows->SetShowAge(prefs.ShowAge());
    m_rows->SetShowLunar(prefs.ShowLunarDate());
    ApplyCalDav();
    m_records->RefreshAll();
    QString error;
    const bool saved = m_records->SaveIfDirty(&error);
    ShowList(); // before the message, as after every refresh
    if (!saved)
        ShowSaveError(this, error);
}

} // namespace memvela
