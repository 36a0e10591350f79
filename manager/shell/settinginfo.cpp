/*
 * Stores window geometry and grid layout as decimal strings and applies them again. SavePos and
 * SetMsfInfo write through SaveData, GetPos and GetMsfInfo read through GetData, and both build
 * the key from the current section name. Each access opens its own QSettings, so a changed
 * application or section name counts from the next call on. Text that does not parse is never
 * applied.
 */
#include "manager/shell/settinginfo.h"

#include "platform/ui/flexgrid.h"

#include <QSettings>
#include <QWidget>
#include <optional>

namespace {

// Handed to GetData as the default, so an absent key and a stored -9999 take the same path in
// GetPos.
constexpr int kAbsentPos = -9999;

QString key(const QString &section, const QString &name)
{
    // A section name may not contain the group separator; the manager's
    // sections are form names, so this only guards against surprises.
    QString s = section;
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    return s + QLatin1Char('/') + name;
}

// Empty text, "12.5" and numbers beyond the range of int all give nullopt; surrounding blanks are
// tolerated.
std::optional<int> toInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

clSettingInfo::clSettingInfo() = default;

void clSettingInfo::SaveData(const QString &Key, const QString &Setting)
{
    QSettings s(m_appName);
    s.setValue(key(m_sectionName, Key), Setting);
}

QString clSettingInfo::GetData(const QString &Key, const QString &defaultdata) const
{
    const QSettings s(m_appName);
    const QVariant v = s.value(key(m_sectionName, Key));
    // Testing isValid() keeps a stored empty string distinct from an absent key.
    return v.isValid() ? v.toString() : defaultdata;
}

void clSettingInfo::SavePos(const QWidget *obj)
{
    if (!obj)
        return;
    SaveData(QStringLiteral("Top"), QString::number(obj->y()));
    SaveData(QStringLiteral("Left"), QString::number(obj->x()));
    SaveData(QStringLiteral("width"), QString::number(obj->width()));
    SaveData(QStringLiteral("height"), QString::number(obj->height()));
}

void clSettingInfo::GetPos(QWidget *obj) const
{
    if (!obj)
        return;
    auto read = [this](const char *name) -> std::optional<int> {
        const auto v = toInt(GetData(QLatin1String(name), QString::number(kAbsentPos)));
        if (!v || *v == kAbsentPos)
            return std::nullopt;
        return v;
    };
    const auto top = read("Top");
    const auto left = read("Left");
    const auto width = read("width");
    const auto height = read("height");
    // One stored coordinate is enough: with Left "-5" and no Top, the window moves to x = -5 and
    // keeps its y. Negative positions are accepted, unlike sizes below.
    if (top || left)
        obj->move(left.value_or(obj->x()), top.value_or(obj->y()));
    if ((width && *width > 0) || (height && *height > 0))
        obj->resize(width && *width > 0 ? *width : obj->width(),
                    height && *height > 0 ? *height : obj->height());
}

void clSettingInfo::SetMsfInfo(const zq::FlexGrid *obj)
{
    if (!obj)
        return;
    const int cols = obj->Cols();
    SaveData(QStringLiteral("cols"), QString::number(cols));
    for (int i = 0; i < cols; ++i)
        SaveData(QStringLiteral("ColW%1").arg(i), QString::number(obj->ColWidth(i)));
    SaveData(QStringLiteral("FontSize"), QString::number(obj->font().pointSize()));
}

void clSettingInfo::GetMsfInfo(zq::FlexGrid *obj) const
{
    if (!obj)
        return;
    const int cols = obj->Cols();
    for (int i = 0; i < cols; ++i) {
        const int cur = obj->ColWidth(i);
        const auto w = toInt(GetData(QStringLiteral("ColW%1").arg(i), QString::number(cur)));
        // Zero is a legal width here; only negative values are dropped.
        if (w && *w >= 0)
            obj->setColWidth(i, *w);
    }
    const auto size = toInt(GetData(QStringLiteral("FontSize"), QString::number(obj->font().pointSize())));
    // pointSize() is -1 for a font sized in pixels, so a "-1" saved from such a font is skipped
    // here.
    if (size && *size > 0) {
        QFont f = obj->font();
        f.setPointSize(*size);
        obj->setFont(f);
    }
}
