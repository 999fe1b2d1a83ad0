// frmSet: the settings dialog. It keeps no copy of a setting: the autostart store and the settings
// store are the only records, written the moment a box changes.
#include "ui/settings/frmSet.h"

#include "prefs/Preferences.h"
#include "system/AutoStartValue.h"
#include "system/ExePath.h"
#include "system/Registry.h"
#include "ui/common/UiCommon.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSystemTrayIcon>

namespace memvela {

namespace {

// The first section keeps its designed places; the later ones follow below 确定, a row every 405 twips.
constexpr int kLeft = 120;
constexpr int kRowHeight = 315;
constexpr int kRowPitch = 405;
constexpr int kWidth = 4605;

QFrame* Separator(QWidget* parent, int top)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(TwipsRect(kLeft, top, kWidth - 2 * kLeft, 30));
    return line;
}

QCheckBox* Box(QWidget* parent, const char* name, const QString& caption, int top)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(TwipsRect(kLeft, top, kWidth - 2 * kLeft - 210, kRowHeight));
    return box;
}

} // namespace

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

    chkAutoStart = new QCheckBox(QStringLiteral("开机后自动启动Memvela"), this);
    chkAutoStart->setObjectName(QStringLiteral("chkAutoStart"));
    chkAutoStart->setGeometry(TwipsRect(120, 240, 4275, 315));

    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(TwipsRect(3660, 1860, 915, 315));
    cmdOk->setDefault(true);

    // Reminders and the tray, below 确定.
    int top = 2370;
    Separator(this, top);
    top += 135;
    chkRemind = Box(this, "chkRemind", QStringLiteral("提前提醒"), top);
    chkRemind->setGeometry(TwipsRect(kLeft, top, 1500, kRowHeight));
    spnRemindDays = new QSpinBox(this);
    spnRemindDays->setObjectName(QStringLiteral("spnRemindDays"));
    spnRemindDays->setRange(0, 30);
    spnRemindDays->setPrefix(QStringLiteral("提前 "));
    spnRemindDays->setSuffix(QStringLiteral(" 天"));
    spnRemindDays->setGeometry(TwipsRect(1680, top - 15, 1335, kRowHeight + 30));
    top += kRowPitch;
    chkTray = Box(this, "chkTray", QStringLiteral("显示托盘图标"), top);
    top += kRowPitch;
    chkCloseToTray = Box(this, "chkCloseToTray", QStringLiteral("关闭窗口时隐藏到托盘"), top);
    top += kRowPitch;
    chkCheckRelease = Box(this, "chkCheckRelease", QStringLiteral("启动时检查新版本"), top);

    // The list's words and the data file.
    top += kRowPitch + 15;
    Separator(this, top);
    top += 135;
    chkShowAge = Box(this, "chkShowAge", QStringLiteral("显示年龄和周年"), top);
    top += kRowPitch;
    chkShortMonth = Box(this, "chkShortMonth", QStringLiteral("没有该日的年份提前一天"), top);
    top += kRowPitch + 60;
    cmdExport = new QPushButton(QStringLiteral("导出…"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setGeometry(TwipsRect(kLeft, top, 915, kRowHeight));
    cmdImport = new QPushButton(QStringLiteral("导入…"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdImport->setGeometry(TwipsRect(kLeft + 915 + 120, top, 915, kRowHeight));
    top += kRowHeight + 240;

    // The designed outer size of the first section, taken as the inside (within a frame of that outer
    // size 确定 would be cut off at the bottom), grown by the sections below it.
    setFixedSize(TwipsToPixels(kWidth), TwipsToPixels(top));

    // toggled, not clicked: checking the box from the stored value rewrites the value, as a click would.
    connect(chkAutoStart, &QCheckBox::toggled, this, &frmSet::autoStartChanged);
    load();

    // There is no cancel: what the boxes show has already been applied.
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    connect(chkRemind, &QCheckBox::toggled, this, [this](bool on) {
        m_prefs->SetRemind(on);
        updateEnabled();
    });
    connect(spnRemindDays, &QSpinBox::valueChanged, this, [this](int days) { m_prefs->SetRemindDays(days); });
    connect(chkTray, &QCheckBox::toggled, this, [this](bool on) {
        m_prefs->SetTray(on);
        updateEnabled();
    });
    connect(chkCloseToTray, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetCloseToTray(on); });
    connect(chkCheckRelease, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetCheckRelease(on); });
    connect(chkShowAge, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetShowAge(on); });
    connect(chkShortMonth, &QCheckBox::toggled, this, [this](bool on) { m_prefs->SetShortMonth(on); });
}

frmSet::~frmSet()
{
    m_prefs->store().sync();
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
    chkTray->setChecked(m_prefs->Tray());
    chkCloseToTray->setChecked(m_prefs->CloseToTray());
    chkCheckRelease->setChecked(m_prefs->CheckRelease());
    chkShowAge->setChecked(m_prefs->ShowAge());
    chkShortMonth->setChecked(m_prefs->ShortMonth());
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
