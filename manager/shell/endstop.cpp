/*
 * Lets a long job stop between items once the manager's end is asked for, leaving one log line.
 */
#include "manager/shell/endstop.h"

#include "manager/shell/errorlog.h"
#include "platform/eventwait.h"

#include <utility>

namespace zq::shell {

EndStop::EndStop(QString job, QString unit, QString doneWord, int total)
    : m_job(std::move(job))
    , m_unit(std::move(unit))
    , m_doneWord(std::move(doneWord))
    , m_total(total)
{
}

bool EndStop::stops(int done)
{
    // The answer stays true from then on, and `done` counts only at the first stop.
    if (m_stopped)
        return true;
    if (!zq::endAsked())
        return false;
    m_stopped = true;
    WriteErrorLog(kStoppedByEndCode, text(m_job, m_unit, m_doneWord, m_total, done));
    return true;
}

QString EndStop::text(const QString &job, const QString &unit, const QString &doneWord, int total, int done)
{
    // %3 stands twice and one arg fills both: 12, "ゲート", 3 and "処理済み" give "12ゲート中3ゲート処理済み".
    return QStringLiteral("%1：マネージャの終了により中止しました（%2%3中%4%3%5）")
        .arg(job)
        .arg(total)
        .arg(unit)
        .arg(done)
        .arg(doneWord);
}

} // namespace zq::shell
