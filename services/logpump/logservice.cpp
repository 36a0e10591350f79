#include "logservice.h"
#include "common/gatelockfile.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/programfolder.h"
#include "platform/textfile.h"

#include "devices/proto/gatelayouts.h"

#include <QDir>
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
    m_gateLogPlus.deleteFinishedRows();
}

void LogService::tick()
{
    const bool requestPending = answerControlRequest();
    // Once "終了" is answered the manager may compact the database or end us:
    // no gate, no insert, no copy after that.
    if (m_stop)
        return;
    processPending(kStepsPerTick);
    if (!requestPending) {
        m_status.setRunning();
        m_status.clearGate();
    }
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
        CollectAllLogsNow();
        m_status.setRunning();
        m_status.clearGate();
        reply(*request);
        break;
    case zq::svc::ReqLogStatus:
        if (m_status.result == zq::svc::SrvRunning && !m_postError.isEmpty())
            m_status.text = m_postError;
        m_cap = kNormalCap;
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
    const int port = m_gate.portNo.trimmed().toInt();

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
        if (!m_gateLog.StoreLogRecord(gateId, record)) {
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
        if (++count >= m_cap)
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
    m_cap = kCollectAllCap;
    // Every gate: the pass starts at the first gate wherever the cadence was.
    m_cursor.clear();
    for (;;) {
        const int r = NextUnlockedGate();
        if (r == GateLocked)
            CollectGateLogs();
        else if (r == EndOfList)
            break;
    }
    processPending(-1);
    m_cap = kNormalCap;
}

bool LogService::ProcessPendingLog()
{
    return processPending(1) == 1;
}

int LogService::processPending(int maxSteps)
{
    int done = 0;
    QList<PendingLogRow> batch;
    qsizetype next = 0;
    // The view joins users by guser_id, which m_user does not keep unique, so
    // one log row may come more than once. The first copy handles it; a
    // repeat would copy it again from a flag read before that.
    QSet<qint32> handled;
    while (maxSteps < 0 || done < maxSteps) {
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
        m_postError.clear();
        qint32 flag = row.writeOkFlag;
        const QString now = zq::db::sqlDateTimeText(zq::now());
        // The copies, the flag and the delete of a row are one transaction: a
        // kill part-way leaves the row as it was, never copied twice.
        if (!m_gateLogPlus.beginTransaction()) {
            m_postError = m_gateLogPlus.errorText();
            return done;
        }
        bool ok = true;
        if (!(flag & FlagRaw)) {
            ok = m_gateLogPlus.insertRawCopy(row, now);
            flag |= FlagRaw;
        }
        if (ok && !(flag & FlagPlus)) {
            ok = m_gateLogPlus.insertPlusCopy(row, now);
            flag |= FlagPlus;
        }
        bool lineWritten = true;
        if (ok && !(flag & FlagAutoLog)) {
            // The line goes out before the commit. A kill between the two
            // rolls the row back and its line is written again at the next
            // start: the automatic log file gets each row at least once.
            lineWritten = WriteAutoLog(row);
            if (lineWritten)
                flag |= FlagAutoLog;
        }
        if (ok && flag != row.writeOkFlag)
            ok = m_gateLogPlus.updateFlag(row.logId, flag);
        if (ok && flag == FlagAllDone)
            ok = m_gateLogPlus.deleteFinishedRow(row.logId);
        if (!ok) {
            m_postError = m_gateLogPlus.errorText();
            m_gateLogPlus.rollbackTransaction();
            return done;
        }
        if (!m_gateLogPlus.commitTransaction()) {
            m_postError = m_gateLogPlus.errorText();
            return done;
        }
        if (!lineWritten) {
            m_postError = QStringLiteral("ログ出力ファイルエラー");
            return done;
        }
        ++done;
    }
    return done;
}

QString LogService::autoLogPath(const QString &filePath) const
{
    return QDir(zq::programFolder()).absoluteFilePath(filePath);
}

bool LogService::WriteAutoLog(const PendingLogRow &row)
{
    AutoLogInfo info;
    if (!m_autoLogInfo.read(&info))
        return false;
    if (!autoLogSelects(info.logMode, row.logType))
        return true;
    if (info.filePath.trimmed().isEmpty())
        return false;
    return zq::appendCp932Line(autoLogPath(info.filePath), autoLogLine(info, row));
}

} // namespace zq::logpump
