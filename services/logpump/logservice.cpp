#include "logservice.h"
#include "common/gatelockfile.h"
#include "common/gateport.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/datafolder.h"
#include "platform/nolinkpath.h"
#include "platform/textfile.h"

#include "devices/proto/gatelayouts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>

namespace zq::logpump {

using zq::svc::SrvResult;

namespace {
// Rows read at once while a collect-all pass drains the pending rows.
constexpr int kPendingBatch = 500;

LogRecord decodeRecord(const std::uint8_t *bytes)
{
    const auto d = zq::gate::DeviceLogRecord::decode(bytes);
    LogRecord r;
    r.guserId = zq::fromCp932(QByteArray::fromStdString(d.guserId));
    r.sequence = d.sequence;
    r.logType = qint32(d.logType);
    r.year = 2000 + d.year2000;
    r.month = d.month;
    r.day = d.day;
    r.hour = d.hour;
    r.minute = d.minute;
    r.second = d.second;
    return r;
}

QString gateErrorText(int code, quint8 unit)
{
    return QString::asprintf("<<< ERROR-[%d] UnitCode-[%02x] >>>", code, unsigned(unit));
}

QString autoLogFileError() { return QStringLiteral("ログ出力ファイルエラー"); }

// The same, naming the file and why it was refused (a place outside the data
// folder of a shared installation, a link, no regular file): a path any
// operator may set in the database never decides where this account writes.
QString refusedAutoLogFile(const QString &path, int fault)
{
    return QStringLiteral("ログ出力ファイルエラー[%1] %2").arg(path, zq::noLinkFaultText(fault));
}

// Whether the file at `path` holds the line `line` (in the bytes the append
// writes) at offset `pos`.
bool fileHoldsLineAt(const QString &path, qint64 pos, const QString &line)
{
    const QByteArray bytes = zq::toCp932(line) + "\r\n";
    QFile f(path);
    if (pos < 0 || !f.open(QIODevice::ReadOnly) || !f.seek(pos))
        return false;
    return f.read(bytes.size()) == bytes;
}
} // namespace

QString uploadedRecordText(const LogRecord &r)
{
    return QStringLiteral("UserId[%1] ｼｰｹﾝｽNo[%2] ﾛｸﾞﾀｲﾌﾟ[%3]  ").arg(r.guserId).arg(r.sequence).arg(r.logType)
        + QString::asprintf("%04d/%02d/%02d-%02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
}

LogService::LogService(const zq::db::DbLogin &login, int cardType, const LogpumpSettings &settings,
                       const zq::gate::TcpComFunctions &api, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_api(api)
    , m_srvCtrl(login)
    , m_gateLog(login)
    , m_gateLogPlus(login, cardType)
    , m_autoLogInfo(login)
{
    m_status.serverId = zq::svc::LogServerId;
    SetServiceGateLockPath(m_settings.gateLockPath);
    m_columnsReady = m_gateLog.hasWorkColumns();
    m_gateLogPlus.deleteFinishedRows();
}

void LogService::checkWorkNeeds()
{
    // Our columns, once there, stay: the schema changes only at the
    // manager's start, before any service runs.
    if (!m_columnsReady)
        m_columnsReady = m_gateLog.hasWorkColumns();
    QStringList blocked;
    if (!m_columnsReady)
        blocked << m_gateLog.errorText();
    // Without a gate to visit the lock file is not needed: the manager
    // creates it when it first takes a gate, so an installation whose gates
    // are all disabled may not have it yet.
    if (const QString lock = ServiceGateLockProblem(); !lock.isEmpty() && hasGateToVisit())
        blocked << lock;
    const bool was = !m_blocked.isEmpty();
    m_blocked = blocked.join(QLatin1Char(' '));
    if (!m_blocked.isEmpty() || was)
        setIdleStatus();
}

void LogService::setIdleStatus()
{
    if (m_blocked.isEmpty())
        m_status.setRunning();
    else
        m_status.set(zq::svc::SrvRunning, m_blocked);
    m_status.clearGate();
}

void LogService::tick()
{
    // Until the manager's start has added our columns, a record cannot be
    // stored (the gate keeps it) and no row is post-processed; without the
    // gate lock file no gate is visited. Both are looked at every tick, and
    // every status answer says what is missing.
    checkWorkNeeds();
    const bool requestPending = answerControlRequest();
    // Once "終了" is answered the manager may compact the database or end us:
    // no gate, no insert, no copy after that.
    if (m_stop || !m_columnsReady)
        return;
    if (m_pass != Pass::None) {
        if (!requestPending)
            setIdleStatus();
        collectAllStep();
        return;
    }
    processPending(kStepsPerTick);
    if (!requestPending)
        setIdleStatus();
    // (With the columns there, only the gate lock file can be what is missing.)
    if (!m_blocked.isEmpty())
        return;
    if (m_tickCounter < m_settings.logWaitInterval) {
        ++m_tickCounter;
        return;
    }
    switch (NextUnlockedGate()) {
    case GateLocked:
        m_status.gateId = m_gate.gateId;
        m_status.gateName = m_gate.gateName;
        CollectGateLogs();
        m_tickCounter = m_settings.logWaitInterval;
        break;
    case GateBusy:
        m_tickCounter = m_settings.logWaitInterval;
        break;
    default:
        m_tickCounter = 1;
        break;
    }
}

bool LogService::answerControlRequest()
{
    const auto request = m_srvCtrl.FindSrvRequest(zq::svc::LogServerId);
    if (!request)
        return false;
    switch (request->reqCmd) {
    case zq::svc::ReqCollectAll:
        // Answered as the pass begins: a pass over many full gates outlasts
        // the manager's no-answer limit, and the manager asks for the status
        // only once this request is answered.
        CollectAllLogsNow();
        setIdleStatus();
        reply(*request);
        break;
    case zq::svc::ReqLogStatus:
        // (The per-visit cap needs no reset here: it is 5000 only while a
        // collect-all pass runs.)
        if (m_status.result == zq::svc::SrvRunning && m_blocked.isEmpty() && !m_postError.isEmpty())
            m_status.text = m_postError;
        reply(*request);
        break;
    case zq::svc::ReqLogStop:
        m_status.set(zq::svc::SrvStopped, zq::svc::stoppedText());
        m_status.clearGate();
        reply(*request);
        // Closes even when the answer could not be written.
        m_stop = true;
        break;
    default:
        // Not ours to answer: it stays pending.
        break;
    }
    return true;
}

void LogService::reply(const zq::svc::SrvRequest &request)
{
    // A failed answer leaves the request pending; the next tick answers again.
    m_srvCtrl.ReplySrvRequest(request, m_status, true);
}

bool LogService::hasGateToVisit()
{
    bool ok = false;
    const auto gate = m_gateLog.nextGate(QString(), &ok);
    return !ok || gate.has_value(); // a list that cannot be read counts as gates
}

int LogService::NextUnlockedGate()
{
    bool ok = false;
    const auto gate = m_gateLog.nextGate(m_cursor, &ok);
    if (!ok)
        return EndOfList;
    if (!gate) {
        m_cursor.clear();
        return EndOfList;
    }
    m_cursor = gate->gateId;
    m_gate = *gate;
    return AcquireGateLock(gate->gateId) ? GateLocked : GateBusy;
}

void LogService::setDeviceError(int code, quint8 unit)
{
    m_status.set(zq::svc::SrvGateError, gateErrorText(code, unit));
}

void LogService::CollectGateLogs()
{
    const QString gateId = m_gate.gateId;
    const QByteArray ip = m_gate.ipAddr.left(63).toLatin1();
    // A port outside the gate rule connects nowhere: the visit fails as for a silent gate.
    const int port = zq::gates::GatePortValue(m_gate.portNo).value_or(0);

    if (m_api.ConnectDevice(ip.constData(), port) != ZQ_GATE_OK) {
        if (m_retryGate != gateId) {
            m_status.set(zq::svc::SrvRunning, QStringLiteral("ゲート接続リトライ[%1]").arg(gateId));
            finishVisit();
            // The same gate comes again at the next visit.
            m_cursor = QString::asprintf("%05d", gateId.toInt() - 1);
            m_retryGate = gateId;
        } else {
            m_status.set(zq::svc::SrvGateError, QStringLiteral("<<< Device ERROR-[%1] >>>").arg(m_gate.ipAddr));
            finishVisit();
            m_retryGate.clear();
        }
        return;
    }
    m_retryGate.clear();

    bool gateFailed = false;
    QString dbError;
    bool upload = true;
    quint8 unit = 0;
    if (m_settings.hasStartDate()) {
        const quint16 rc = m_api.SetUploadLogRecordStartDate(&unit, quint16(m_settings.startDay),
                                                              quint16(m_settings.startMonth),
                                                              quint16(m_settings.startYear));
        if (rc == ZQ_GATE_E_NONE_SINCE_DATE || rc == ZQ_GATE_E_LOG_EMPTY) {
            upload = false; // nothing to upload: a visit that succeeded
        } else if (rc != ZQ_GATE_OK) {
            upload = false;
            gateFailed = true;
            setDeviceError(rc, unit);
        }
    }
    int count = 0;
    while (upload) {
        unit = 0;
        std::array<std::uint8_t, zq::gate::kDeviceLogRecordSize> rec{};
        const quint16 rc = m_api.UploadUserProfileLogRecord(&unit, rec.data());
        if (rc == ZQ_GATE_E_NO_MORE_RECORDS)
            break;
        if (rc != ZQ_GATE_OK) {
            gateFailed = true;
            setDeviceError(rc, unit);
            break;
        }
        const LogRecord record = decodeRecord(rec.data());
        // A record stored before (delivered again) counts like a new one: the
        // next request confirms it, and the gate lets it go.
        if (m_gateLog.StoreLogRecord(gateId, record) == CRsGateLog::Stored::Failed) {
            // The gate has handed the record over but the database did not take
            // it. Any further request, the goodbye included, would confirm it
            // and the gate would drop it: close without a word, so the gate
            // keeps it and delivers it again at a later visit. A database
            // error, not a gate error.
            dbError = m_gateLog.errorText();
            m_api.AbortConnection();
            break;
        }
        emit recordUploaded(uploadedRecordText(record));
        if (++count >= recordCap())
            break;
    }
    if (dbError.isEmpty())
        m_api.DisConnectDevice();
    if (!dbError.isEmpty())
        m_status.set(zq::svc::SrvRunning, dbError);
    else if (!gateFailed)
        m_status.setRunning();
    finishVisit();
}

void LogService::finishVisit()
{
    if (!ReleaseGateLockWait(m_gate.gateId, m_settings.lockReleaseMs)) {
        // Still ours in the lock file: the next visit of this gate takes and
        // frees it again. Tell the manager meanwhile unless worse was found.
        if (m_status.result == zq::svc::SrvRunning && m_status.text == zq::svc::runningText())
            m_status.text = QStringLiteral("ゲートロック解除エラー[%1]").arg(m_gate.gateId);
    }
}

void LogService::CollectAllLogsNow()
{
    // Every gate: the pass starts at the first gate wherever the cadence was
    // (a request during a pass starts it again).
    m_pass = Pass::Gates;
    m_cursor.clear();
}

void LogService::collectAllStep()
{
    if (m_pass == Pass::Gates) {
        for (;;) {
            const int r = NextUnlockedGate();
            if (r == GateLocked) {
                m_status.gateId = m_gate.gateId;
                m_status.gateName = m_gate.gateName;
                CollectGateLogs();
                return;
            }
            if (r == EndOfList)
                break;
            // A busy gate: on with the next one in the same tick.
        }
        m_pass = Pass::PostProcessing;
    }
    bool timeUp = false;
    processPending(-1, kPassSliceMs, &timeUp);
    // Until a step does not complete a row. The cursor is empty after the end
    // of the list and the tick counter unchanged: the cadence resumes with
    // the first gate.
    if (!timeUp)
        m_pass = Pass::None;
}

bool LogService::ProcessPendingLog()
{
    return processPending(1) == 1;
}

bool LogService::failStep(const QString &text)
{
    m_postError = text;
    return false;
}

int LogService::processPending(int maxSteps, int sliceMs, bool *timeUp)
{
    if (timeUp)
        *timeUp = false;
    QElapsedTimer clock;
    clock.start();
    m_postError.clear();
    if (!settleRecordedLines())
        return 0;
    int done = 0;
    QList<PendingLogRow> batch;
    qsizetype next = 0;
    // One log row may come more than once (m_user does not keep guser_id
    // unique). The first copy handles it; a repeat would copy it again from a
    // flag read before that.
    QSet<qint32> handled;
    while (maxSteps < 0 || done < maxSteps) {
        if (sliceMs >= 0 && clock.elapsed() >= sliceMs) {
            if (timeUp)
                *timeUp = true;
            return done;
        }
        if (next >= batch.size()) {
            m_postError.clear();
            const int want = maxSteps < 0 ? kPendingBatch : maxSteps - done;
            if (!m_gateLogPlus.pendingRows(want, &batch)) {
                m_postError = m_gateLogPlus.errorText();
                return done;
            }
            next = 0;
            // Rows handled already are gone from the table; should one still
            // be listed, stop rather than read the same rows for ever.
            if (std::all_of(batch.cbegin(), batch.cend(),
                            [&](const PendingLogRow &r) { return handled.contains(r.logId); }))
                return done;
        }
        // Only this service changes log_velmqz rows, so the rows read stay the
        // first pending rows while they are worked through in order.
        const PendingLogRow &row = batch[next++];
        if (handled.contains(row.logId))
            continue;
        handled.insert(row.logId);
        if (!processRow(row))
            return done;
        ++done;
    }
    return done;
}

bool LogService::processRow(const PendingLogRow &row)
{
    m_postError.clear();
    const QString now = zq::db::sqlDateTimeText(zq::now());
    // The copies, the flag and the delete of a row are one transaction: a
    // kill part-way leaves the row as it was, never copied twice.
    if (!m_gateLogPlus.beginTransaction())
        return failStep(m_gateLogPlus.errorText());
    qint32 flag = row.writeOkFlag;
    bool ok = true;
    if (!(flag & FlagRaw)) {
        ok = m_gateLogPlus.insertRawCopy(row, now);
        flag |= FlagRaw;
    }
    if (ok && !(flag & FlagPlus)) {
        ok = m_gateLogPlus.insertPlusCopy(row, now);
        flag |= FlagPlus;
    }
    QString path, line, refusal;
    bool settingsOk = true;
    if (ok && !(flag & FlagAutoLog)) {
        settingsOk = autoLogLineFor(row, &path, &line, &refusal);
        if (settingsOk && line.isEmpty())
            flag |= FlagAutoLog;
    }
    // With a line to write, the transaction also records where the line is
    // going (the end of the file). A run that ends between the append and the
    // finishing transaction leaves that place behind, and the next step looks
    // there before it would write the line again: one line per row, kills
    // and failed commits included.
    const bool append = ok && settingsOk && !line.isEmpty();
    if (ok && append)
        ok = m_gateLogPlus.updateFlagAndLinePos(row.logId, flag, QFileInfo(path).size());
    else if (ok && flag != row.writeOkFlag)
        ok = m_gateLogPlus.updateFlag(row.logId, flag);
    if (ok && flag == FlagAllDone)
        ok = m_gateLogPlus.deleteFinishedRow(row.logId);
    if (!endUnit(ok))
        return false;
    if (!settingsOk)
        return failStep(refusal.isEmpty() ? autoLogFileError() : refusal);
    if (!append)
        return true;
    if (!zq::appendCp932Line(path, line, zq::LinkRule::Refuse)) {
        // Replaced by a link since the check: refused all the same.
        if (const int fault = zq::databasePathFault(path))
            return failStep(refusedAutoLogFile(path, fault));
        return failStep(autoLogFileError());
    }
    return finishRow(row.logId, FlagAllDone);
}

bool LogService::endUnit(bool ok)
{
    if (!ok) {
        const QString error = m_gateLogPlus.errorText();
        m_gateLogPlus.rollbackTransaction();
        return failStep(error);
    }
    if (!m_gateLogPlus.commitTransaction())
        return failStep(m_gateLogPlus.errorText());
    return true;
}

bool LogService::finishRow(qint32 logId, qint32 flag)
{
    if (!m_gateLogPlus.beginTransaction())
        return failStep(m_gateLogPlus.errorText());
    bool ok = m_gateLogPlus.updateFlagAndLinePos(logId, flag, std::nullopt);
    if (ok && flag == FlagAllDone)
        ok = m_gateLogPlus.deleteFinishedRow(logId);
    return endUnit(ok);
}

bool LogService::settleRecordedLines()
{
    QList<PendingLogRow> rows;
    if (!m_gateLogPlus.rowsWithRecordedLine(&rows))
        return failStep(m_gateLogPlus.errorText());
    QSet<qint32> settled;
    for (const PendingLogRow &row : rows) {
        if (settled.contains(row.logId) || !row.autoLogPos)
            continue;
        settled.insert(row.logId);
        QString path, line, refusal;
        if (!autoLogLineFor(row, &path, &line, &refusal))
            return failStep(refusal.isEmpty() ? autoLogFileError() : refusal);
        // Nothing else is appended before this runs, so the line found there
        // can only be this row's.
        const bool written = !line.isEmpty() && fileHoldsLineAt(path, *row.autoLogPos, line);
        if (!finishRow(row.logId, row.writeOkFlag | (written ? FlagAutoLog : 0)))
            return false;
    }
    return true;
}

QString LogService::autoLogPath(const QString &filePath) const
{
    return zq::dataFile(filePath);
}

bool LogService::autoLogLineFor(const PendingLogRow &row, QString *path, QString *line, QString *refusal)
{
    path->clear();
    line->clear();
    refusal->clear();
    AutoLogInfo info;
    if (!m_autoLogInfo.read(&info))
        return false;
    if (!autoLogSelects(info.logMode, row.logType))
        return true;
    if (info.filePath.trimmed().isEmpty())
        return false;
    *path = autoLogPath(info.filePath);
    if (const int fault = zq::databasePathFault(*path)) {
        *refusal = refusedAutoLogFile(*path, fault);
        path->clear();
        return false;
    }
    *line = autoLogLine(info, row);
    return true;
}

} // namespace zq::logpump
