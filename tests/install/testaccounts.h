#pragma once
// Real accounts and a group that a test running as root makes for operators
// of a shared installation, and those accounts' commands.
#include "tests/install/installrig.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace installtest {

// The first of `tools` (account tools and the like) that is not installed;
// empty when all are.
inline QString missingTool(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools) {
        const QString name = QString::fromLatin1(tool);
        if (QStandardPaths::findExecutable(name).isEmpty()
            && QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}).isEmpty())
            return name;
    }
    return QString();
}

// setpriv's arguments that run `command` (a program and its arguments) as
// `account`, with its groups and the umask 002 the README gives operators.
inline QStringList asAccount(const QString &account, const QStringList &command)
{
    return QStringList{"--reuid=" + account, "--regid=" + account, "--init-groups", "--", "/bin/sh", "-c",
                       "umask 002; exec \"$0\" \"$@\""}
        + command;
}

// The accounts and the group of one test run, named by a prefix of the test's
// own and the run's process id. Each account it makes, and the group once
// anything is made (whoever makes the group), goes again however the test
// ends; those of earlier runs whose process is gone (a run that was killed
// could not remove them) go before new ones are made.
class TestAccounts
{
public:
    TestAccounts(const QStringList &userPrefixes, const QString &groupPrefix)
        : m_userPrefixes(userPrefixes), m_groupPrefix(groupPrefix)
    {
    }
    ~TestAccounts() { remove(); }
    TestAccounts(const TestAccounts &) = delete;
    TestAccounts &operator=(const TestAccounts &) = delete;

    // The account of the `index`th user prefix, and the group, of this run.
    QString user(qsizetype index) const { return m_userPrefixes.at(index) + tag(); }
    QString group() const { return m_groupPrefix + tag(); }

    void removeLeftovers() const
    {
        QStringList alternatives;
        for (const QString &prefix : m_userPrefixes + QStringList{m_groupPrefix})
            alternatives << QRegularExpression::escape(prefix);
        const QRegularExpression ours(QStringLiteral("^(%1)(\\d+):").arg(alternatives.join(QLatin1Char('|'))),
                                      QRegularExpression::MultilineOption);
        for (const char *file : {"/etc/passwd", "/etc/group"}) {
            for (auto it = ours.globalMatch(QString::fromLocal8Bit(readAll(QString::fromLatin1(file)))); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (QFileInfo::exists(QStringLiteral("/proc/") + m.captured(2)))
                    continue;
                runProgram(m.captured(1) == m_groupPrefix ? QStringLiteral("groupdel") : QStringLiteral("userdel"),
                           {m.captured(1) + m.captured(2)});
            }
        }
    }

    // groupadd of the run's group; what it said in `out`.
    bool addGroup(QString *out)
    {
        if (runProgram(QStringLiteral("groupadd"), {group()}, out) != 0)
            return false;
        m_made = true;
        return true;
    }

    // useradd of the `index`th account, without a home, with a group of its
    // own, in the run's group too when `inGroup`, and no login shell.
    bool addUser(qsizetype index, bool inGroup, QString *out)
    {
        QStringList args{"-M", "-U"};
        if (inGroup)
            args << QStringLiteral("-G") << group();
        args << QStringLiteral("-s") << QStringLiteral("/usr/sbin/nologin") << user(index);
        if (runProgram(QStringLiteral("useradd"), args, out) != 0)
            return false;
        m_usersMade << user(index);
        m_made = true;
        return true;
    }

    void remove()
    {
        if (!m_made)
            return;
        m_made = false;
        std::reverse(m_usersMade.begin(), m_usersMade.end());
        for (const QString &name : std::as_const(m_usersMade))
            runProgram(QStringLiteral("userdel"), {name});
        m_usersMade.clear();
        runProgram(QStringLiteral("groupdel"), {group()});
    }

private:
    static QString tag() { return QString::number(QCoreApplication::applicationPid()); }

    QStringList m_userPrefixes;
    QString m_groupPrefix;
    QStringList m_usersMade;
    bool m_made = false;
};

} // namespace installtest
