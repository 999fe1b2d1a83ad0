// Small helpers the records tests share: a date by its parts, and a file's bytes.
#pragma once

#include "calendar/DateValue.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace memvela {

inline Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace memvela
