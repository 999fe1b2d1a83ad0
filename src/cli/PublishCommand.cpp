// PublishCommand: the address checked first, then the data file read, then the one publish.
#include "cli/PublishCommand.h"

#include "caldav/CalDavPassword.h"
#include "caldav/CalDavPublisher.h"

#include <QFile>

namespace memvela {

namespace {

// One line of standard input, without its line end; a password may hold spaces.
QString readPasswordLine()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray line = in.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

int PublishCalDavCommand(const CommandContext& c, const QString& url, const QString& user, bool passwordStdin)
{
    const QUrl address = CalDavClient::AddressFrom(url);
    if (const QString problem = CalDavClient::AddressProblem(address, true); !problem.isEmpty()) {
        c.err << problem << Qt::endl;
        return 1;
    }
    if (!CalDavClient::AddressProblem(address, false).isEmpty())
        c.err << QStringLiteral("注意：") << CalDavClient::AddressProblem(address, false) << Qt::endl;

    Preferences prefs(c.settings);
    CalDavAccount account{address, user.isEmpty() ? prefs.CalDavUser() : user, {}};
    QString storeError; // said only when the login fails for want of the stored password
    if (passwordStdin)
        account.password = readPasswordLine();
    else
        account.password =
            CalDavPassword::Read(address.toString(), account.user, &storeError).value_or(QString());

    Records records(c.dataFilePath, c.clock);
    records.SetShortMonthRule(prefs.ShortMonth());
    QString error;
    if (!records.ReadData(&error)) {
        c.err << QStringLiteral("读取数据出错!") << c.dataFilePath << QStringLiteral("：") << error
              << Qt::endl;
        return 1;
    }
    const CalDavPlan plan = PlanCalDavEvents(records, prefs);
    const QString statePath = CalDavState::DefaultPath();
    CalDavState state = CalDavState::Load(statePath);
    const PublishResult result = PublishToCalDav(account, plan, state);
    state.Save(statePath);
    QString line = DescribePublish(result);
    if (result.fault == CalDavClient::Fault::Login && !storeError.isEmpty())
        line += QStringLiteral("（") + storeError + QStringLiteral("）");
    (result.ok ? c.out : c.err) << line << Qt::endl;
    return result.ok ? 0 : 1;
}

} // namespace memvela
