// frmSet: the settings dialog. It keeps no copy of the setting: the autostart store is the only record.
#include "ui/settings/frmSet.h"

#include "system/ExePath.h"
#include "system/Registry.h"
#include "ui/common/UiCommon.h"

#include <QCheckBox>
#include <QPushButton>

namespace memvela {

frmSet::frmSet(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("Memvela设置"));
    // The designed outer size, taken as the inside: within a frame of that outer size the button would
    // be cut off at the bottom.
    setFixedSize(TwipsToPixels(4605), TwipsToPixels(2235));

    chkAutoStart = new QCheckBox(QStringLiteral("开机后自动启动Memvela"), this);
    chkAutoStart->setObjectName(QStringLiteral("chkAutoStart"));
    chkAutoStart->setGeometry(TwipsRect(120, 240, 4275, 315));

    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(TwipsRect(3660, 1860, 915, 315));

    // toggled, not clicked: checking the box from the stored value rewrites the value, as a click would.
    connect(chkAutoStart, &QCheckBox::toggled, this, &frmSet::autoStartChanged);
    // There is no cancel: what the box shows has already been applied.
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    load();
}

void frmSet::load()
{
    m_exePath = BuildExePath();
    const QString stored = ReadRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName);
    chkAutoStart->setChecked(stored.compare(m_exePath, Qt::CaseInsensitive) == 0);
}

void frmSet::autoStartChanged(bool checked)
{
    if (checked)
        WriteRegString(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName, m_exePath);
    else
        DeleteRegValue(kHKeyCurrentUser, kRunSubKey, kAutoStartValueName);
}

} // namespace memvela
