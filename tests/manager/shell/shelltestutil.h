#pragma once
// Small fixtures shared by the shell's tests: rows of t_srv_ctrl in memory, a
// launcher that records, the error log and message boxes captured.
#include "manager/shell/errorlog.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/srvsupervisor.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/ownfolder.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace shelltest {

using zq::shell::SrvCtrlRow;
using zq::shell::SrvId;

inline SrvCtrlRow row(const QString &req, const QString &result, const QString &detail,
                      const QString &arg1 = QString(), const QString &arg2 = QString())
{
    return SrvCtrlRow{req, arg1, arg2, result, detail};
}

inline QStringList fields(const SrvCtrlRow &r)
{
    return {r.reqCmd, r.reqArg1, r.reqArg2, r.result, r.resDetail};
}

// The two rows in memory. `beforeLoad` plays the service's side: it may change
// a row just before the manager reads it.
class MemoryStore : public zq::shell::SrvCtrlStore
{
public:
    SrvCtrlRow rows[2];
    int failLoads = 0;  // the next n loads fail
    int failSaves = 0;  // the next n saves fail
    QSet<int> refuseLoads; // server ids whose row cannot be read
    QSet<int> refuseSaves; // server ids whose row cannot be written
    int loads = 0;
    QStringList saves;  // "<server_id>:<req_cmd>:<detail>"
    std::function<void(int serverId, SrvCtrlRow &row)> beforeLoad;

    bool load(int serverId, SrvCtrlRow &out, QString *error) override
    {
        ++loads;
        if (refuseLoads.contains(serverId)) {
            if (error)
                *error = QStringLiteral("database disk image is malformed");
            return false;
        }
        if (failLoads > 0) {
            --failLoads;
            if (error)
                *error = QStringLiteral("database is locked");
            return false;
        }
        SrvCtrlRow &r = rows[serverId - 1];
        if (beforeLoad)
            beforeLoad(serverId, r);
        out = r;
        return true;
    }
    bool save(int serverId, const SrvCtrlRow &in, bool, QString *error) override
    {
        if (refuseSaves.contains(serverId)) {
            if (error)
                *error = QStringLiteral("attempt to write a readonly database");
            return false;
        }
        if (failSaves > 0) {
            --failSaves;
            if (error)
                *error = QStringLiteral("disk I/O error");
            return false;
        }
        rows[serverId - 1] = in;
        saves << QStringLiteral("%1:%2:%3").arg(serverId).arg(in.reqCmd, in.resDetail);
        return true;
    }
};

// Records "start:1", "stop:2", "clear".
class RecordingLauncher : public zq::shell::ServiceLauncher
{
public:
    QStringList calls;
    std::function<void(SrvId)> onStart;
    QList<SrvId> silent; // known to have no process that could answer
    void clear() override { calls << QStringLiteral("clear"); }
    void start(SrvId srv) override
    {
        calls << QStringLiteral("start:%1").arg(int(srv));
        if (onStart)
            onStart(srv);
    }
    void stop(SrvId srv) override { calls << QStringLiteral("stop:%1").arg(int(srv)); }
    bool mayAnswer(SrvId srv) override { return !silent.contains(srv); }
};

// The error-log line of a service given up by the busy rule at the default
// limit and restarted (card type 2).
inline QString givenUpLine(SrvId srv)
{
    return srv == SrvId::Log
        ? QStringLiteral("9013,ログ収集サーバが60秒間応答しません：LogpumpMF1（強制的に再起動します）")
        : QStringLiteral("9013,ユーザー管理サーバが60秒間応答しません：UserpumpMF1（強制的に再起動します）");
}

// Gives this test program a settings folder of its own, so test programs that
// run at the same time never see each other's settings store. Call it before
// the first settings access.
inline void usePrivateSettingsFolder()
{
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

// Points the error log at a temporary file for the fixture's lifetime.
class ErrorLogCapture
{
public:
    ErrorLogCapture() { SetErrorLogPath(m_dir.filePath(QStringLiteral("errorlog.txt"))); }
    ~ErrorLogCapture() { SetErrorLogPath(zq::test::ownErrorLogPath()); }
    // "code,text" of each line (date and time dropped).
    QStringList lines() const
    {
        QFile f(m_dir.filePath(QStringLiteral("errorlog.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString &l : zq::fromCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << l.section(QLatin1Char(','), 2);
        return out;
    }

private:
    QTemporaryDir m_dir;
};

// Answers every message box and keeps the requests.
class MessageCapture
{
public:
    explicit MessageCapture(zq::MsgResult answer = zq::MsgResult::Ok)
        : m_answer(answer)
    {
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            requests << r;
            return m_answer;
        });
    }
    ~MessageCapture() { zq::setMsgHandler({}); }
    void setAnswer(zq::MsgResult a) { m_answer = a; }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &r : requests)
            t << r.text;
        return t;
    }
    QList<zq::MsgRequest> requests;

private:
    zq::MsgResult m_answer;
};

} // namespace shelltest
