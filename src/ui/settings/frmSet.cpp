// frmSet: the settings dialog. It keeps no copy of a setting: the autostart store and the settings
// store are the only records, written the moment a box changes. Laid out by Qt layouts, so a larger
// font or scale grows the dialog instead of clipping it.
#include "ui/settings/frmSet.h"

#include "prefs/Preferences.h"
#include "records/Records.h"
#include "system/AutoStartValue.h"
#include "system/DataLocation.h"
#include "system/ExePath.h"
#include "system/Registry.h"
#include "ui/publish/CalDavGroup.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace memvela {

namespace {

QCheckBox* Box(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& caption)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

} // namespace

const QString frmSet::kShortMonthText = QStringLiteral("2月29日和农历三十在没有这一天的年份提前一天");
const QString frmSet::kNoTrayTip = QStringLiteral("当前桌面没有系统托盘，无法显示托盘图标");

frmSet::frmSet(QWidget* parent) : frmSet(Preferences::OpenUserStore(), nullptr, parent) {}

frmSet::frmSet(QSettings& store, QWidget* parent) : frmSet(nullptr, &store, parent) {}

frmSet::frmSet(std::unique_ptr<QSettings> ownStore, QSettings* store, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint),
      m_ownStore(std::move(ownStore))
{
    m_prefs = std::make_unique<Preferences>(store ? *store : *m_ownStore);
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();

    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("Memvela设置"));
    build();
    SetDataFilePath(QString());

    // toggled, not clicked: checking the box from the stored value rewrites the value, as a click would.
    connect(chkAutoStart, &QCheckBox::toggled, this, &frmSet::autoStartChanged);
    load();

    connect(chkRemind, &QCheckBox::toggled, this, [this](bool on) {
        m_prefs->SetRemind(on);
        updateEnabled();
    });
    connect(spnRemindDays, &QSpinBox::valueChanged, this, [this](int days) { m_prefs->SetRemindDays(days); });
    const auto storeTime = [this] {
        m_prefs->SetRemindTime(chkRemindTime->isChecked() ? std::optional<QTime>(tmRemindTime->time())
                                                          : std::nullopt);
        updateEnabled();
    };
    connect(chkRemindTime, &QCheckBox::toggled, this, storeTime);
    connect(tmRemindTime, &QTimeEdit::timeChanged, this, storeTime);
    connect(chkTray, &QCheckBox::toggled, this, [this](bool on) {
        m_prefs->SetTray(on);
        updateEnabled();
    });
    connect(chkCloseToTray, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetCloseToTray(on); });
    connect(chkCheckRelease, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetCheckRelease(on); });
    connect(chkShowAge, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetShowAge(on); });
    connect(chkShortMonth, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetShortMonth(on); });
    connect(chkShowLunar, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetShowLunarDate(on); });
    connect(cmdOpenFolder, &QPushButton::clicked, this, &frmSet::openDataFolder);
    // Once the group's layout has taken the new row.
    connect(grpCalDav, &CalDavGroup::rowsChanged, this, [this] {
        QTimer::singleShot(0, this, [this] {
            FitToScreen();
            adjustSize();
            // Grown past the screen's bottom: up by as much, never past its top.
            if (const QScreen* at = screen()) {
                const QRect room = at->availableGeometry();
                const int over = frameGeometry().bottom() - room.bottom();
                if (over > 0)
                    move(x(), std::max(room.top(), y() - over));
            }
        });
    });
    // There is no cancel: what the boxes show has already been applied, so Esc closes as 关闭 does.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    FitToScreen();
}

void frmSet::build()
{
    grpStart = Group(this, "grpStart", QStringLiteral("启动"));
    chkAutoStart = Box(grpStart, "chkAutoStart", QStringLiteral("开机后自动启动Memvela"));
    chkCheckRelease = Box(grpStart, "chkCheckRelease", QStringLiteral("启动时检查新版本"));
    auto* start = new QVBoxLayout(grpStart);
    start->addWidget(chkAutoStart);
    start->addWidget(chkCheckRelease);

    grpRemind = Group(this, "grpRemind", QStringLiteral("提醒"));
    chkRemind = Box(grpRemind, "chkRemind", QStringLiteral("提前提醒"));
    spnRemindDays = new QSpinBox(grpRemind);
    spnRemindDays->setObjectName(QStringLiteral("spnRemindDays"));
    spnRemindDays->setRange(0, 30);
    spnRemindDays->setPrefix(QStringLiteral("提前 "));
    spnRemindDays->setSuffix(QStringLiteral(" 天"));
    chkRemindTime = Box(grpRemind, "chkRemindTime", QStringLiteral("提醒时间"));
    tmRemindTime = new QTimeEdit(grpRemind);
    tmRemindTime->setObjectName(QStringLiteral("tmRemindTime"));
    tmRemindTime->setDisplayFormat(QStringLiteral("HH:mm"));
    tmRemindTime->setAccessibleName(QStringLiteral("提醒时间"));
    chkTray = Box(grpRemind, "chkTray", QStringLiteral("显示托盘图标"));
    chkCloseToTray = Box(grpRemind, "chkCloseToTray", QStringLiteral("关闭窗口时隐藏到托盘"));
    auto* remindRow = new QHBoxLayout;
    remindRow->addWidget(chkRemind);
    remindRow->addWidget(spnRemindDays);
    remindRow->addStretch(1);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(chkRemindTime);
    timeRow->addWidget(tmRemindTime);
    timeRow->addStretch(1);
    auto* remind = new QVBoxLayout(grpRemind);
    remind->addLayout(remindRow);
    remind->addLayout(timeRow);
    remind->addWidget(chkTray);
    remind->addWidget(chkCloseToTray);

    grpList = Group(this, "grpList", QStringLiteral("列表"));
    chkShowAge = Box(grpList, "chkShowAge", QStringLiteral("显示年龄和周年"));
    chkShortMonth = Box(grpList, "chkShortMonth", kShortMonthText);
    chkShowLunar = Box(grpList, "chkShowLunar", QStringLiteral("农历日子同时显示农历日期"));
    auto* list = new QVBoxLayout(grpList);
    list->addWidget(chkShowAge);
    list->addWidget(chkShowLunar);
    list->addWidget(chkShortMonth);

    grpData = Group(this, "grpData", QStringLiteral("数据"));
    cmdExport = Button(grpData, "cmdExport", QStringLiteral("导出…"));
    cmdImport = Button(grpData, "cmdImport", QStringLiteral("导入…"));
    auto* fileLabel = new QLabel(QStringLiteral("数据文件："), grpData);
    // Read-only text rather than a label: a long path scrolls and can be selected and copied whole.
    txtDataFile = new QLineEdit(grpData);
    txtDataFile->setObjectName(QStringLiteral("txtDataFile"));
    txtDataFile->setReadOnly(true);
    fileLabel->setBuddy(txtDataFile);
    cmdOpenFolder = Button(grpData, "cmdOpenFolder", QStringLiteral("打开所在文件夹"));
    auto* exchangeRow = new QHBoxLayout;
    exchangeRow->addWidget(cmdExport);
    exchangeRow->addWidget(cmdImport);
    exchangeRow->addStretch(1);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addStretch(1);
    fileRow->addWidget(cmdOpenFolder);
    auto* data = new QVBoxLayout(grpData);
    data->addLayout(exchangeRow);
    data->addLayout(fileRow);
    data->addWidget(txtDataFile);

    grpCalDav = new CalDavGroup(*m_prefs, this);

    auto* buttons = new QDialogButtonBox(this);
    cmdClose = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::AcceptRole);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);

    auto* groups = new QWidget;
    groups->setObjectName(QStringLiteral("groups"));
    auto* inner = new QVBoxLayout(groups);
    inner->setContentsMargins(0, 0, 0, 0);
    for (QWidget* group : {grpStart, grpRemind, grpList, grpData, static_cast<QGroupBox*>(grpCalDav)})
        inner->addWidget(group);
    scrGroups = new QScrollArea(this);
    scrGroups->setObjectName(QStringLiteral("scrGroups"));
    scrGroups->setFrameShape(QFrame::NoFrame);
    scrGroups->setWidgetResizable(true);
    scrGroups->setWidget(groups);
    scrGroups->setFocusPolicy(Qt::NoFocus); // the controls inside take the focus and scroll into view

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scrGroups);
    outer->addWidget(buttons);
    // The dialog takes the size its contents ask for, at any font or scale, and the user cannot resize
    // it into clipping them.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    QWidget* order[] = {chkAutoStart,  chkCheckRelease, chkRemind,     spnRemindDays, chkRemindTime,
                        tmRemindTime,  chkTray,         chkCloseToTray, chkShowAge,   chkShowLunar,
                        chkShortMonth, cmdExport,       cmdImport,      txtDataFile,  cmdOpenFolder};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The calendar's group between the data file's folder and 关闭.
    QWidget* previous = cmdOpenFolder;
    for (QWidget* w : grpCalDav->TabChain())
        setTabOrder(std::exchange(previous, w), w);
    setTabOrder(previous, cmdClose);
}

void frmSet::setVisible(bool visible)
{
    // Before the dialog is placed, so that it is centred at its final size.
    if (visible)
        FitToScreen();
    QDialog::setVisible(visible);
}

void frmSet::FitToScreen()
{
    QWidget* groups = scrGroups->widget();
    const QScreen* at = parentWidget() && parentWidget()->isVisible() ? parentWidget()->screen() : screen();
    // The longest caption goes on two lines where one would make the dialog wider than the screen.
    chkShortMonth->setText(kShortMonthText);
    const int around = 4 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (at && groups->sizeHint().width() + around > at->availableGeometry().width())
        chkShortMonth->setText(QString(kShortMonthText).insert(kShortMonthText.indexOf(u'在'), u'\n'));
    groups->adjustSize();
    QSize want = groups->sizeHint();
    if (at) {
        // Room for the title bar and frame the window manager adds, and for what sits around the groups.
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        const QSize chrome(2 * frame, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * frame);
        scrGroups->setFixedSize(want);
        layout()->activate();
        const QSize around = sizeHint() - want;
        const QSize room = at->availableGeometry().size() - chrome - around;
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const bool tall = want.height() > room.height();
        const bool wide = want.width() + (tall ? bar : 0) > room.width();
        want = QSize(std::min(want.width() + (tall ? bar : 0), room.width()),
                     std::min(want.height() + (wide ? bar : 0), room.height()));
        want = want.expandedTo(QSize(1, 1));
    }
    scrGroups->setFixedSize(want);
}

frmSet::~frmSet()
{
    m_prefs->store().sync();
}

void frmSet::SetDataFilePath(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(
        path.isEmpty() ? QDir(UserDataDir()).filePath(Records::DataFileName()) : path);
    txtDataFile->setText(shown);
    txtDataFile->setToolTip(shown);
    txtDataFile->setCursorPosition(0);
    // Wide enough for a usual path; a longer one scrolls.
    txtDataFile->setMinimumWidth(txtDataFile->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
}

QString frmSet::DataFilePath() const
{
    return QDir::fromNativeSeparators(txtDataFile->text());
}

void frmSet::openDataFolder()
{
    const QString folder = QFileInfo(DataFilePath()).absolutePath();
#ifdef Q_OS_WIN
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        emit OpenFolderFailed(QDir::toNativeSeparators(folder));
#else
    // Qt reports success once xdg-open has started; a desktop without a file manager then shows nothing.
    // xdg-open's exit status is what says whether a folder window came up.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        emit OpenFolderFailed(folder);
        return;
    }
    // No parent: the file manager xdg-open may wait for outlives the dialog.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({folder});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QPointer<frmSet> self(this);
    const auto failed = [self, folder] {
        if (self)
            emit self->OpenFolderFailed(folder);
    };
    connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            failed();
    });
    connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        failed();
    });
    process->start();
#endif
}

void frmSet::load()
{
    m_exePath = BuildExePath();
    const QString stored = ReadRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName);
    // An older unquoted value counts too; checking the box rewrites it in the current form.
    chkAutoStart->setChecked(RunValueStartsProgram(stored, m_exePath));

    // Shown as read, a bad value as its default; nothing is written until the user changes a box (these
    // boxes are connected after the load).
    chkRemind->setChecked(m_prefs->Remind());
    spnRemindDays->setValue(m_prefs->RemindDays());
    const std::optional<QTime> remindTime = m_prefs->RemindTime();
    chkRemindTime->setChecked(remindTime.has_value());
    tmRemindTime->setTime(remindTime.value_or(QTime(8, 0)));
    chkTray->setChecked(m_prefs->Tray());
    chkCloseToTray->setChecked(m_prefs->CloseToTray());
    chkCheckRelease->setChecked(m_prefs->CheckRelease());
    chkShowAge->setChecked(m_prefs->ShowAge());
    chkShortMonth->setChecked(m_prefs->ShortMonth());
    chkShowLunar->setChecked(m_prefs->ShowLunarDate());
    if (!m_trayAvailable) {
        chkTray->setEnabled(false);
        chkTray->setToolTip(kNoTrayTip);
        chkCloseToTray->setToolTip(kNoTrayTip);
    }
    updateEnabled();
}

void frmSet::updateEnabled()
{
    spnRemindDays->setEnabled(chkRemind->isChecked());
    chkRemindTime->setEnabled(chkRemind->isChecked());
    tmRemindTime->setEnabled(chkRemind->isChecked() && chkRemindTime->isChecked());
    // Hiding on close needs an icon to come back through.
    chkCloseToTray->setEnabled(m_trayAvailable && chkTray->isChecked());
}

void frmSet::autoStartChanged(bool checked)
{
    if (checked)
        WriteRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName, AutoStartValue(m_exePath));
    else
        DeleteRegValue(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName);
}

} // namespace memvela
