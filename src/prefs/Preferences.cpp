// Preferences: typed reads and writes of the section "设置".
#include "prefs/Preferences.h"

#include "records/WholeNumber.h"

#include <climits>

namespace memvela {

// The trailing slash puts every key, such as "设置/RemindDays", into that group of the INI file.
const QString Preferences::kSection = QStringLiteral("设置/");

std::unique_ptr<QSettings> Preferences::OpenUserStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Memvela"),
                                       QStringLiteral("Memvela"));
}

std::unique_ptr<QSettings> Preferences::OpenStore(const QString& path)
{
    // An empty path means the per-user INI store.
    if (path.isEmpty())
        return OpenUserStore();
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::optional<int> Preferences::Number(const QString& key) const
{
    // Values are stored as text; text that WholeNumber does not accept within int's range yields
    // nothing, just as a missing key does.
    const QVariant value = m_store.value(kSection + key);
    if (!value.isValid())
        return std::nullopt;
    const auto number = WholeNumber(value.toString(), INT_MIN, INT_MAX);
    return number ? std::optional<int>(int(*number)) : std::nullopt;
}

bool Preferences::flag(const QString& key, bool fallback) const
{
    const auto n = Number(key);
    // Only exactly 1 or 0 counts; "2", a word or a missing key gives the fallback.
    if (n == 1)
        return true;
    if (n == 0)
        return false;
    return fallback;
}

void Preferences::setFlag(const QString& key, bool on)
{
    m_store.setValue(kSection + key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

int Preferences::RemindDays() const
{
    const auto n = Number(QStringLiteral("RemindDays"));
    // A missing value, or one outside 0..30 such as 45 or -1, reads as 3.
    return n && *n >= 0 && *n <= 30 ? *n : 3;
}

void Preferences::SetRemindDays(int days)
{
    // Writing clamps instead, so 45 is stored as "30".
    m_store.setValue(kSection + QStringLiteral("RemindDays"), QString::number(std::clamp(days, 0, 30)));
}

std::optional<int> Preferences::View() const
{
    const QString key = QStringLiteral("cmbType");
    // A missing key reads as view 0, but a key that is present and not a number gives nothing, so
    // callers can tell the two apart.
    return m_store.contains(kSection + key) ? Number(key) : std::optional<int>(0);
}

void Preferences::SetView(int index)
{
    m_store.setValue(kSection + QStringLiteral("cmbType"), QString::number(index));
}

Preferences::WindowPlacement Preferences::Placement() const
{
    const auto read = [this](const QString& key) {
        // A present key that is not a number reads as 0 and an absent one as nothing;
        // positionIsNumber records whether Left and Top both really parsed.
        return m_store.contains(kSection + key) ? std::optional<int>(Number(key).value_or(0)) : std::nullopt;
    };
    WindowPlacement p;
    p.left = read(QStringLiteral("Left"));
    p.top = read(QStringLiteral("Top"));
    p.width = read(QStringLiteral("Width"));
    p.height = read(QStringLiteral("Height"));
    p.positionIsNumber = Number(QStringLiteral("Left")) && Number(QStringLiteral("Top"));
    return p;
}

void Preferences::SetPlacement(std::optional<QPoint> leftTop, int width, int height)
{
    // Without leftTop the stored position stays as it was, while the size is always written; sync
    // flushes to disk at once.
    if (leftTop) {
        m_store.setValue(kSection + QStringLiteral("Left"), QString::number(leftTop->x()));
        m_store.setValue(kSection + QStringLiteral("Top"), QString::number(leftTop->y()));
    }
    m_store.setValue(kSection + QStringLiteral("Height"), QString::number(height));
    m_store.setValue(kSection + QStringLiteral("Width"), QString::number(width));
    m_store.sync();
}

std::optional<QTime> Preferences::RemindTime() const
{
    // The time is written as "HH:mm" and read with "H:mm", which also takes an hour written with
    // one digit, such as "9:05".
    const QTime time = QTime::fromString(
        m_store.value(kSection + QStringLiteral("RemindTime")).toString().trimmed(), QStringLiteral("H:mm"));
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

void Preferences::SetRemindTime(std::optional<QTime> time)
{
    // An absent or invalid time removes the key, so RemindTime then returns nothing.
    if (time && time->isValid())
        m_store.setValue(kSection + QStringLiteral("RemindTime"), time->toString(QStringLiteral("HH:mm")));
    else
        m_store.remove(kSection + QStringLiteral("RemindTime"));
}

std::optional<Date> Preferences::LastReminded() const
{
    const QVariant value = m_store.value(kSection + QStringLiteral("LastReminded"));
    if (!value.isValid())
        return std::nullopt;
    // The text is trimmed before parsing, so surrounding spaces in a hand-edited file do not
    // matter.
    return ParseDate(value.toString().trimmed().toStdString());
}

void Preferences::SetLastReminded(Date day)
{
    m_store.setValue(kSection + QStringLiteral("LastReminded"), QString::fromStdString(FormatDate(day)));
}

} // namespace memvela
