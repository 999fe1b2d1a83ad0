// frmSet: the modal settings dialog with its one setting, start at logon, applied the moment it is clicked.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;

namespace memvela {

class frmSet : public QDialog {
    Q_OBJECT
public:
    explicit frmSet(QWidget* parent = nullptr);

    // The program path this dialog compares with and stores, built when it loaded.
    const QString& ExePath() const { return m_exePath; }

    QCheckBox* chkAutoStart = nullptr;
    QPushButton* cmdOk = nullptr;

private:
    void load();
    void autoStartChanged(bool checked);

    QString m_exePath;
};

} // namespace memvela
