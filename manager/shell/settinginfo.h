#pragma once
// clSettingInfo: the per-user settings store of the manager (window positions,
// grid column widths and font size, picker check boxes, the service answer
// time-out). QSettings in its native format: one settings file per application
// name ("ZQ-VELM Manager"), one group per section, every value a string.
#include <QString>

class QWidget;
namespace zq {
class FlexGrid;
}

class clSettingInfo
{
public:
    clSettingInfo();

    QString AppName() const { return m_appName; }
    void letAppName(const QString &vData) { m_appName = vData; }
    // "Any" after creation; each screen selects its own before it reads or writes.
    QString SectionName() const { return m_sectionName; }
    void letSectionName(const QString &vData) { m_sectionName = vData; }

    void SaveData(const QString &Key, const QString &Setting);
    // The stored string, or `defaultdata` when the key is absent.
    QString GetData(const QString &Key, const QString &defaultdata) const;

    // "Top", "Left", "width", "height" of the window (pixels).
    void SavePos(const QWidget *obj);
    // Restores the stored keys; an absent key, -9999 or a value that is not a
    // number leaves that property as it is.
    void GetPos(QWidget *obj) const;

    // "cols", "ColW<i>" per column (pixels), "FontSize".
    void SetMsfInfo(const zq::FlexGrid *obj);
    // Widths for the grid's current columns only (missing or non-numeric keys
    // keep the current width), then the font size.
    void GetMsfInfo(zq::FlexGrid *obj) const;

private:
    QString m_appName;
    QString m_sectionName = QStringLiteral("Any");
};
