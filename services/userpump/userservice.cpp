/*
 * Carries out the manager's user requests on the gates, at most one per tick. A tick first answers
 * the manager's service request, then reads the mailbox, loads the templates, fills m_work and
 * lets carryOut choose the gate steps, whose detail code becomes the answer. m_work holds the
 * request in hand and is what the gate methods read, so it must be complete before carryOut runs.
 * m_status outlives the tick and is what the next status reply reports. Gate traffic runs through
 * converse, one connection per step.
 */
#include "userservice.h"
#include "common/gateport.h"
#include "common/gateuserid.h"
#include "platform/codepage.h"
#include "services/common/serviceini.h"

#include "devices/proto/gatelayouts.h"


#include <array>

namespace zq::userpump {

namespace {
QByteArray idBytes(const QString &id)
{
    // The limit is applied after the conversion because it counts bytes, and a Japanese character
    // can take two.
    return zq::toCp932(id).left(qsizetype(zq::gate::kMaxIdLength));
}

std::string idText(const QString &id)
{
    return idBytes(id).toStdString();
}
} // namespace

UserpumpSettings readUserpumpSettings(const QString &iniPath)
{
    const zq::IniFile ini(iniPath);
    UserpumpSettings s;
    s.templatePath = zq::svc::iniFilePath(ini, iniPath, QStringLiteral("FILE"), QStringLiteral("F_TEMPLATE"),
                                          QStringLiteral("template.dat"));
    s.waitMs = zq::svc::iniMilliseconds(ini, QStringLiteral("INTERVAL"), QStringLiteral("USER_WAIT_SEC"), 1000);
    return s;
}

UserService::UserService(const zq::db::DbLogin &login, const UserpumpSettings &settings,
                         const zq::gate::TcpComFunctions &api, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_api(api)
    , m_srvCtrl(login)
    , m_gateUser(login)
    , m_fpTpl(login)
    , m_gatePermit(login)
{
    m_status.serverId = zq::svc::UserServerId;
    m_tplData.InitTplFile(m_settings.templatePath);
}

// Decided by exclusion: an id not recognised as a fingerprint gate id counts as a card id.
bool UserService::IsCardUserId(const QString &id)
{
    return !zq::guser::isFingerprintGateId(id);
}

void UserService::tick()
{
    // A mailbox without the columns the service needs (an older layout the
    // manager's start has not upgraded) is a service error from the first
    // status answer on, with all that is missing named; no request is read.
    if (!m_columnsReady) {
        // Asked again on each tick until it succeeds and not after that, so an upgrade of the
        // table is noticed without a restart.
        m_columnsReady = m_gateUser.hasWorkColumns();
        if (!m_columnsReady)
            m_status.set(zq::svc::SrvServiceError, m_gateUser.errorText());
    }
    // Handled before the column check ends the tick, so the manager can ask for the status or stop
    // the service even while the mailbox is unusable.
    if (const auto request = m_srvCtrl.FindSrvRequest(zq::svc::UserServerId)) {
        if (request->reqCmd == zq::svc::ReqUserStatus) {
            // The reply tells the state left by earlier ticks, as this tick's mailbox work comes
            // later.
            m_srvCtrl.ReplySrvRequest(*request, m_status, false);
        } else if (request->reqCmd == zq::svc::ReqUserStop) {
            // Set before the reply so that the manager receives the stopped state. The return then
            // leaves a pending mailbox request untouched.
            m_status.set(zq::svc::SrvStopped, zq::svc::stoppedText());
            m_srvCtrl.ReplySrvRequest(*request, m_status, false);
            m_stop = true;
            return;
        }
    }

    if (!m_columnsReady)
        return;
    std::optional<MailboxRow> row;
    if (!m_gateUser.pendingRequest(&row)) {
        m_status.set(zq::svc::SrvServiceError, m_gateUser.errorText());
        return;
    }
    if (!row) {
        // An idle tick replaces the error of an earlier request, but only after this tick's status
        // question has been answered with it.
        m_status.setRunning();
        return;
    }
    if (!loadTemplates(row->userId)) {
        // Without knowing the user's templates nothing can be done right; the
        // request stays pending and the manager hears of the database error.
        m_status.set(zq::svc::SrvServiceError, m_fpTpl.errorText());
        return;
    }
    m_work.reqCmd = row->reqCmd;
    m_work.ipAddr = row->ipAddr;
    // A port outside the gate rule connects nowhere: the request fails as for a silent gate.
    m_work.port = zq::gates::GatePortValue(row->portNo).value_or(0);
    // Cut by characters here; idBytes cuts again by bytes before the id goes to the gate.
    m_work.guserId = row->guserId.left(qsizetype(zq::gate::kMaxIdLength));
    m_work.gauthority = row->gauthority;
    m_work.gauthType = row->gauthType;
    // Built from user_id, not guser_id: a user can be stored on the gate under this id or under
    // the card id, and carryOut has to deal with both.
    m_work.fingerprintId = zq::guser::fingerprintGateId(row->userId);

    // Result 1 means done and 2 failed, with the detail telling why. Only a failed connect or poll
    // is reported as a gate error with the address; other codes become an update error with their
    // number.
    const int detail = carryOut();
    qint32 result;
    if (detail == DetailDone) {
        result = 1;
        m_status.setRunning();
    } else if (detail == DetailConnectFailed || detail == DetailPollFailed) {
        result = 2;
        m_status.set(zq::svc::SrvGateError, QStringLiteral("<<< Device ERROR-[%1] >>>").arg(m_work.ipAddr));
    } else {
        result = 2;
        m_status.set(zq::svc::SrvUpdateError, QStringLiteral("更新エラー[%1]").arg(detail));
    }
    // A failed answer leaves the row pending: the next tick carries the
    // request out again.
    m_gateUser.answer(*row, result, detail);
}

bool UserService::loadTemplates(const QString &userId)
{
    // m_work lives on between ticks, so the templates of the previous user must go before anything
    // can fail.
    m_work.templates.clear();
    m_work.templateRows = 0;
    QList<qint32> ids;
    if (!m_fpTpl.templateIds(userId, &ids))
        return false;
    // Counts the recorded rows, usable or not. With ids 0, 5 and 6, of which 5 cannot be read,
    // templateRows is 3 and one template is kept; carryOut needs both numbers to tell "none
    // recorded" from "none readable".
    m_work.templateRows = int(ids.size());
    m_tplData.InitTplFile(m_settings.templatePath);
    for (qint32 id : ids) {
        if (m_work.templates.size() >= kMaxTemplates)
            break;
        // Checked before the narrowing to 16 bits, where 65537 would turn into 1 and fetch a
        // different record.
        if (id < 1 || id > zq::kTplMaxId)
            continue;
        qint16 tplId = qint16(id);
        zq::FpTemplate tpl;
        // A record that cannot be read is skipped; the next row takes its slot.
        if (m_tplData.GetTplData(tplId, tpl) == zq::TplData::Done)
            m_work.templates.append(tpl);
    }
    return true;
}

int UserService::carryOut()
{
    switch (m_work.reqCmd) {
    case ZQ_UREQ_CMD_REGISTER: {
        // Type 1 is fingerprint, 2 card and 3 both. The checks here come before the first gate
        // call, so a refused request leaves the gate as it was.
        const bool fingerprint = m_work.gauthType == 1 || m_work.gauthType == 3;
        if (m_work.gauthType < 1 || m_work.gauthType > 3)
            return DetailBadAuthType;
        // Templates recorded but none readable: registering would delete the
        // user from the gate and store nothing, yet report success.
        if (fingerprint && m_work.templateRows > 0 && m_work.templates.isEmpty())
            return DetailNoTemplateReadable;
        // The result is not examined, since an id that is not stored is the usual case for a new
        // user.
        DeleteGateUser(m_work.guserId);
        // The user may be stored under the fingerprint id from an earlier registration of type 1;
        // without this step a change to card would leave that entry on the gate.
        if (IsCardUserId(m_work.guserId))
            DeleteGateUser(m_work.fingerprintId);
        if (m_work.gauthType == 1)
            return SendFingerprintUser(m_work.fingerprintId, m_work.gauthority);
        if (m_work.gauthType == 2)
            return SendCardUser(m_work.guserId, m_work.gauthority);
        return SendCardFingerprintUser(m_work.guserId, m_work.gauthority);
    }
    case ZQ_UREQ_CMD_DELETE: {
        const int rc = DeleteGateUser(m_work.guserId);
        // An id that is not stored is already in the state asked for and counts as success. Any
        // other code ends the request before the second id is tried.
        if (rc != DetailDone && rc != DetailNotStored)
            return rc;
        if (IsCardUserId(m_work.guserId))
            DeleteGateUser(m_work.fingerprintId);
        return DetailDone;
    }
    case ZQ_UREQ_CMD_PURGE:
        return PurgeGateUsers();
    default:
        // An unknown command contacts no gate and is answered with its own number as the detail.
        return m_work.reqCmd;
    }
}

// Connects, polls for the unit, runs `calls` and disconnects, returning the code of `calls` or of
// the step that failed. Once connected, each return path disconnects first. `calls` must not use a
// method that itself goes through converse, as that would connect again inside an open connection.
int UserService::converse(const std::function<int(quint8 *unit)> &calls)
{
    const QByteArray ip = m_work.ipAddr.toLatin1();
    if (m_api.ConnectDevice(ip.constData(), m_work.port) != ZQ_GATE_OK)
        return DetailConnectFailed;
    quint8 unit = 0;
    if (m_api.PollDevice(&unit) != ZQ_GATE_OK) {
        m_api.DisConnectDevice();
        return DetailPollFailed;
    }
    const int rc = calls(&unit);
    m_api.DisConnectDevice();
    return rc;
}

int UserService::DeleteGateUser(const QString &id)
{
    const std::string text = idText(id);
    return converse([&](quint8 *unit) {
        const quint16 exists = m_api.QueryUserProfileExistence(unit, text.c_str());
        // Only the gate's own "not stored" means not stored; a failed question
        // is a failure with its code.
        if (exists == ZQ_GATE_E_ID_NOT_STORED)
            return int(DetailNotStored);
        if (exists != ZQ_GATE_OK)
            return int(exists);
        // The gate's own code for a failed delete is not passed on, unlike that of a failed
        // existence question.
        return m_api.DeleteWholeUserProfileRecord(unit, text.c_str()) == ZQ_GATE_OK ? int(DetailDone)
                                                                                   : int(DetailGateCallFailed);
    });
}

int UserService::SendCardUser(const QString &id, qint32 gauthority)
{
    const std::string text = idText(id);
    return converse([&](quint8 *unit) {
        const quint16 exists = m_api.QueryUserProfileExistence(unit, text.c_str());
        // An id still present means the delete before it did not work; this is reported and the
        // profile is not sent over the old one.
        if (exists == ZQ_GATE_OK)
            return int(DetailStillStored);
        if (exists != ZQ_GATE_E_ID_NOT_STORED)
            return int(exists);
        std::array<std::uint8_t, zq::gate::kCardProfileSize> profile{};
        // Only gauthority 2 turns the flag on; other values, 0 included, give false.
        zq::gate::DeviceUserProfile::cardOnly(text, gauthority == 2).encodeTo(profile.data());
        // The gate's code is returned as the detail without a mapping, so success here rests on
        // ZQ_GATE_OK and DetailDone having the same value.
        return int(m_api.DownloadUserProfileCardOnly(unit, profile.data()));
    });
}

// Sends the same profile once per template, all in one connection. The first failure ends the
// loop, and templates already sent are not taken back. With an empty list nothing is sent and
// DetailDone is returned, which is why carryOut checks for unreadable templates beforehand.
int UserService::sendTemplates(const QString &id, qint32 gauthority, quint32 mode)
{
    const std::string text = idText(id);
    return converse([&](quint8 *unit) {
        std::array<std::uint8_t, zq::gate::kFingerprintProfileSize> profile{};
        zq::gate::DeviceUserProfile::fingerprint(text, gauthority == 2, mode).encodeTo(profile.data());
        for (const zq::FpTemplate &tpl : std::as_const(m_work.templates)) {
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(tpl.data());
            // The gate call takes a template as two halves, so the second pointer starts
            // kTemplateHalfSize bytes into the same record.
            const quint16 rc = m_api.DownloadUserProfileFingerprintTemplate(
                unit, profile.data(), bytes, bytes + zq::gate::kTemplateHalfSize);
            if (rc != ZQ_GATE_OK)
                return int(rc);
        }
        return int(DetailDone);
    });
}

int UserService::SendFingerprintUser(const QString &fingerprintId, qint32 gauthority)
{
    return sendTemplates(fingerprintId, gauthority, zq::gate::kModeFingerprintOnly);
}

int UserService::SendCardFingerprintUser(const QString &guserId, qint32 gauthority)
{
    return sendTemplates(guserId, gauthority, zq::gate::kModeCardAndFingerprint);
}

// The two counts are written only when DetailDone is returned.
int UserService::OpenGateSummary(quint32 *userCount, quint32 *masterCount)
{
    return converse([&](quint8 *unit) {
        std::array<std::uint8_t, zq::gate::kRecordsSummarySize> summary{};
        if (m_api.QueryRecordsSummary(unit, summary.data()) != ZQ_GATE_OK)
            return int(DetailGateCallFailed);
        const auto s = zq::gate::RecordsSummary::decode(summary.data());
        *userCount = s.userProfiles;
        *masterCount = s.masterProfiles;
        return int(DetailDone);
    });
}

// Needs two connections: one for the counts, closed before the second walks the indexes. On a
// failure `ids` keeps what was read so far, so callers must not use it then.
int UserService::readIds(bool masters, QStringList *ids)
{
    quint32 users = 0, admins = 0;
    const int rc = OpenGateSummary(&users, &admins);
    if (rc != DetailDone)
        return rc;
    // The count comes from the gate; the cap bounds the loop whatever number it reports.
    const int count = int(qMin<quint32>(masters ? admins : users, kMaxStoredIds));
    return converse([&](quint8 *unit) {
        // The gate's indexes start at 1, so `count` itself is the last one asked for.
        for (int i = 1; i <= count; ++i) {
            std::array<char, zq::gate::kProfileIdSize> buf{};
            const quint16 r = masters ? m_api.GetMasterProfileIdByIndex(unit, i, buf.data())
                                      : m_api.GetUserProfileIdByIndex(unit, i, buf.data());
            if (r != ZQ_GATE_OK)
                return int(DetailReadIdFailed);
            // Ends the text inside the buffer even if the gate fills it completely; QByteArray
            // would otherwise read on past its end.
            buf.back() = 0;
            ids->append(zq::fromCp932(QByteArray(buf.data())));
        }
        return int(DetailDone);
    });
}

int UserService::ReadMasterIds(QStringList *ids) { return readIds(true, ids); }
int UserService::ReadUserIds(QStringList *ids) { return readIds(false, ids); }

// Works on a finished list, so deletions cannot shift the indexes while ids are still being read.
// The first id that cannot be deleted ends the pass with its code.
int UserService::purgeIds(const QStringList &ids)
{
    for (const QString &id : ids) {
        bool ok = false;
        const bool permitted = m_gatePermit.isPermitted(m_work.ipAddr, m_work.port, id, &ok);
        // A database error keeps the id on the gate.
        if (permitted || !ok)
            continue;
        const int rc = DeleteGateUser(id);
        if (rc != DetailDone)
            return rc;
    }
    return DetailDone;
}

// The user ids are read only after the master pass, so the list reflects its deletions. The
// closing gate call runs only if both passes succeeded.
int UserService::PurgeGateUsers()
{
    QStringList ids;
    int rc = ReadMasterIds(&ids);
    if (rc != DetailDone)
        return rc;
    rc = purgeIds(ids);
    if (rc != DetailDone)
        return rc;
    ids.clear();
    rc = ReadUserIds(&ids);
    if (rc != DetailDone)
        return rc;
    rc = purgeIds(ids);
    if (rc != DetailDone)
        return rc;
    return converse([&](quint8 *unit) {
        return m_api.DeleteAllUnassignUserId(unit) == ZQ_GATE_OK ? int(DetailDone) : int(DetailGateCallFailed);
    });
}

} // namespace zq::userpump
