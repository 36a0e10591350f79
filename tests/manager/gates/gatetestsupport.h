#pragma once
// Small pieces the gate-channel tests share.
#include "manager/gates/gatewait.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"

#include <QFile>
#include <QStringList>

namespace gatetest {

// The error-log lines at `path` without their date and time: "code,text".
inline QStringList errorLogLines(const QString &path)
{
    QFile f(path);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : zq::fromCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.section(QLatin1Char(','), 2);
    return out;
}

// Message boxes answer OK at once; their texts (and icons) are kept.
inline void recordMessages(QStringList *texts, QList<zq::MsgIcon> *icons = nullptr)
{
    zq::setMsgHandler([texts, icons](const zq::MsgRequest &r) {
        *texts << r.text;
        if (icons)
            *icons << r.icon;
        return zq::MsgResult::Ok;
    });
}

// Pauses short enough for tests, waits of one second.
inline zqgates::GatePauses shortPauses()
{
    zqgates::GatePauses p;
    p.pollRetryMs = 10;
    p.lockRetryMs = 10;
    p.lockWaitSec = 1;
    p.releaseWaitSec = 1;
    return p;
}

} // namespace gatetest
