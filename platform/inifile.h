#pragma once
// Reader for ZQM2.ini in the usual INI profile form: sections and keys
// match case-insensitively, the first occurrence wins, values are trimmed and
// lose one pair of enclosing quotes, lines starting with ';' are comments, and
// the file is CP932 text. The programs never write the file.
#include <QHash>
#include <QString>
#include <optional>

namespace zq {

class IniFile
{
public:
    // Loads the file once; a missing or unreadable file reads as empty.
    explicit IniFile(const QString &path);

    bool exists() const { return m_exists; }
    // Why a file that is there could not be read (its access rights, a
    // folder in its place); empty when it was read or is missing.
    QString unreadableReason() const { return m_unreadable; }
    std::optional<QString> value(const QString &section, const QString &key) const;
    // GetPrivateProfileString: the value, or `def` when the key is missing.
    QString getString(const QString &section, const QString &key, const QString &def = QString()) const;
    // GetPrivateProfileInt: `def` when the key is missing; otherwise the leading
    // decimal number of the value (optional sign), 0 when it has none.
    int getInt(const QString &section, const QString &key, int def) const;

private:
    bool m_exists = false;
    QString m_unreadable;
    QHash<QString, QString> m_values; // "section\nkey", both lower-case
};

// What the manager and the services tell when ZQM2.ini is there but cannot be
// read: no setting of it counts, so the program does not run on defaults.
QString unreadableIniText(const QString &path, const QString &reason);

} // namespace zq
