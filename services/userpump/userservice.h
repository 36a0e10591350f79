#pragma once
// The user service's work: each tick answers a pending control request, then
// carries out the pending user request of the mailbox on its gate (register,
// delete, purge) and writes the outcome back. Each gate operation is a whole
// conversation of its own (connect, poll, calls, disconnect). The service takes
// no gate lock: the manager holds it while a request of its runs.
#include "devices/proto/gatecodes.h"
#include "devices/tcpcom/tcpcombinding.h"
#include "common/tplfile.h"
#include "rsgateuser.h"
#include "services/common/rssrvctrl.h"
#include "services/common/servicestatus.h"

#include <QObject>
#include <functional>

namespace zq::userpump {

// Detail codes of the mailbox written by this service (t_userreq.detail), from
// the registry the manager reads them with.
enum UserReqDetail : qint32 {
    DetailDone = ZQ_UREQ_DONE,
    DetailGateCallFailed = ZQ_UREQ_GATE_CALL_FAILED,
    DetailBadAuthType = ZQ_UREQ_CMD_REGISTER,
    DetailConnectFailed = ZQ_UREQ_CONNECT_FAILED,
    DetailPollFailed = ZQ_UREQ_POLL_FAILED,
    DetailNotStored = ZQ_UREQ_NOT_STORED,
    // A fingerprint registration whose user has templates in l_fptpl of which
    // none could be read from the template file: nothing is deleted or sent.
    DetailNoTemplateReadable = ZQ_UREQ_NO_TEMPLATE_READABLE,
    DetailReadIdFailed = ZQ_UREQ_READ_ID_FAILED,
    DetailStillStored = ZQ_UREQ_STILL_STORED,
};

struct UserpumpSettings
{
    QString templatePath;  // [FILE] F_TEMPLATE, default template.dat (absolute here)
    int waitMs = 1000;     // [INTERVAL] USER_WAIT_SEC: the tick in ms
};
UserpumpSettings readUserpumpSettings(const QString &iniPath);

// The request as the service holds it for one tick.
struct UserRequestWork
{
    qint32 reqCmd = 0;
    QString ipAddr;
    qint32 port = 0;
    QString guserId;        // at most 47 characters
    qint32 gauthority = 0;
    qint32 gauthType = 0;
    QList<zq::FpTemplate> templates; // up to 10
    int templateRows = 0;   // l_fptpl rows of the user
    QString fingerprintId;  // "999999999" + user_id
};

class UserService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxTemplates = 10;
    static constexpr int kMaxStoredIds = 2000;

    UserService(const zq::db::DbLogin &login, const UserpumpSettings &settings, const zq::gate::TcpComFunctions &api,
                QObject *parent = nullptr);

    void tick();
    bool stopRequested() const { return m_stop; }
    const zq::svc::ServiceStatus &status() const { return m_status; }
    const UserpumpSettings &settings() const { return m_settings; }

    // Gate operations on the request's gate (m_work.ipAddr / port); each
    // returns a detail code.
    int DeleteGateUser(const QString &id);
    int SendCardUser(const QString &id, qint32 gauthority);
    int SendFingerprintUser(const QString &fingerprintId, qint32 gauthority);
    int SendCardFingerprintUser(const QString &guserId, qint32 gauthority);
    int OpenGateSummary(quint32 *userCount, quint32 *masterCount);
    int ReadMasterIds(QStringList *ids);
    int ReadUserIds(QStringList *ids);
    int PurgeGateUsers();

    static bool IsCardUserId(const QString &id);

private:
    // One conversation with the request's gate: connect (20100), poll (20101),
    // `calls`, disconnect.
    int converse(const std::function<int(quint8 *unit)> &calls);
    int sendTemplates(const QString &id, qint32 gauthority, quint32 mode);
    int readIds(bool masters, QStringList *ids);
    int purgeIds(const QStringList &ids);
    // Loads the user's templates; false on a database error.
    bool loadTemplates(const QString &userId);
    int carryOut();

    UserpumpSettings m_settings;
    zq::gate::TcpComFunctions m_api;
    zq::svc::CRsSrvCtrl m_srvCtrl;
    CRsGateUser m_gateUser;
    CRsFpTpl m_fpTpl;
    CRsGatePermit m_gatePermit;
    zq::TplData m_tplData;

    zq::svc::ServiceStatus m_status;
    UserRequestWork m_work;
    bool m_stop = false;
    // The mailbox has what the service reads and writes (looked at before
    // any request is answered until it has).
    bool m_columnsReady = false;
};

} // namespace zq::userpump
