// The first start: a missing data file is created whole, with the festivals everyone keeps for the
// window, or empty for a load.
#include "records/Records.h"

#include "records/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

namespace memvela {

const QString& Records::SeedContent()
{
    // The festivals everyone keeps, in date order, each in its own calendar or by its rule (除夕 the last
    // day of 腊月, 清明 a solar term, 母亲节 and 父亲节 the second and third Sunday of May and June:
    // records/DateRule.h); the next dates are long past, so the first refresh computes them.
    static const QString seed = QStringLiteral("3,元旦,2000,1,1,1,2000-1-1,2000-1-1\r\n"
                                               "3,除夕,-1,12,29,0,2000-2-4,2000-2-4\r\n"
                                               "3,春节,2000,1,1,0,2000-2-5,2000-2-5\r\n"
                                               "3,元宵节,2000,1,15,0,2000-2-19,2000-2-19\r\n"
                                               "3,情人节,2000,2,14,1,2000-2-14,2000-2-14\r\n"
                                               "3,清明节,-2,4,5,1,2000-4-4,2000-4-4\r\n"
                                               "3,劳动节,2000,5,1,1,2000-5-1,2000-5-1\r\n"
                                               "3,母亲节,-120,5,11,1,2000-5-14,2000-5-14\r\n"
                                               "3,父亲节,-130,6,18,1,2000-6-18,2000-6-18\r\n"
                                               "3,端午节,2000,5,5,0,2000-6-6,2000-6-6\r\n"
                                               "3,七夕,2000,7,7,0,2000-8-6,2000-8-6\r\n"
                                               "3,中秋节,2000,8,15,0,2000-9-12,2000-9-12\r\n"
                                               "3,重阳节,2000,9,9,0,2000-10-6,2000-10-6\r\n"
                                               "3,国庆节,2000,10,1,1,2000-10-1,2000-10-1\r\n");
    return seed;
}

bool Records::createIfMissing(QByteArrayView content, QString* error)
{
    // A link whose file is gone is no missing file: writing through it would hide what it named.
    const QFileInfo info(m_dataFilePath);
    if (info.exists() || info.isSymLink())
        return true;
    if (!WriteFileWhole(m_dataFilePath, content, error))
        return false;
    QFile::setPermissions(m_dataFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // entries are private
    return true;
}

bool Records::SeedIfMissing(QString* error)
{
    const QByteArray seed = m_text.Encode(QString(SeedContent() + QStringLiteral("\r\n")));
    return createIfMissing(seed, error);
}

} // namespace memvela
