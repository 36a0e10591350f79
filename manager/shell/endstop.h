#pragma once
// Every job over many gates or records asks before the next one whether the
// manager's end has been asked for (zq::endAsked()). Such a job then stops the way
// the operator's own stop ("中止") stops it, contacts no further gate and
// writes no further record, and leaves one error-log line that names it and
// says how far it came (nobody is there to read a message any more).
#include <QString>
#include <QtGlobal>

namespace zq::shell {

// The error-log code of a job the end stopped.
inline constexpr qint32 kStoppedByEndCode = 9015;

// One run of a job over `total` items (gates, records).
class EndStop
{
public:
    // `job` as the operator knows it ("ゲートに日時を設定"), `unit` the
    // counter's unit ("ゲート", "件"), `doneWord` what a counted item had
    // ("処理済み", "登録済み").
    EndStop(QString job, QString unit, QString doneWord, int total);

    // Asked before each item, with the items done so far: true when the end
    // stops the job here. The first true writes the error-log line
    // "<job>：マネージャの終了により中止しました（<total><unit>中<done><unit><doneWord>）".
    bool stops(int done);
    bool stopped() const { return m_stopped; }

    // The line stops() writes (tests compare with it).
    static QString text(const QString &job, const QString &unit, const QString &doneWord, int total, int done);

private:
    QString m_job;
    QString m_unit;
    QString m_doneWord;
    int m_total = 0;
    bool m_stopped = false;
};

} // namespace zq::shell
