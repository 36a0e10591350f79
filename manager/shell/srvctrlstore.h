#pragma once
// The rows of t_srv_ctrl as the main window keeps them: five hidden fields per
// service bound to the row's columns through one rdo_cntl object per row.
#include "manager/shell/srvsupervisor.h"

#include <memory>

class QLineEdit;
class rdo_cntl;

namespace zq::shell {

struct SrvCtrlFields
{
    QLineEdit *reqCmd = nullptr;
    QLineEdit *reqArg1 = nullptr;
    QLineEdit *reqArg2 = nullptr;
    QLineEdit *result = nullptr;
    QLineEdit *resDetail = nullptr;
};

class BoundSrvCtrlStore : public SrvCtrlStore
{
public:
    // Needs the shared connection to be open (rdo_cntl::InitMDB): the data
    // source is set here and keeps the MDB-mode form of its name.
    BoundSrvCtrlStore(const SrvCtrlFields &logFields, const SrvCtrlFields &userFields);
    ~BoundSrvCtrlStore() override;

    bool load(int serverId, SrvCtrlRow &row, QString *error) override;
    bool save(int serverId, const SrvCtrlRow &row, bool hourglass, QString *error) override;

private:
    struct Row
    {
        SrvCtrlFields fields;
        std::unique_ptr<rdo_cntl> db;
    };
    Row *rowOf(int serverId);
    // Selects the row and runs `fn` on it; a DbError or a false from `fn`
    // (then, for a `write`, the driver's reason, else `failure` with the id)
    // becomes the error text.
    template <typename Fn>
    bool run(int serverId, QString *error, bool write, const QString &failure, Fn &&fn);
    Row m_rows[2];
};

// Whole numbers come back from some drivers as "0.0": t_srv_ctrl's codes are
// compared as text, so they are brought to plain decimals.
QString srvCtrlCodeText(const QString &text);

// What the start-up check ends with: a status query (198, 298 with result 0)
// posted to each service, then both services started, so that each finds a
// pending query when it starts. False when a row could not be written (the
// services are started in any case). Nothing at all once the manager is
// ending.
bool PostStatusQueriesAndStartServices(QString *error = nullptr);

// Writes the status query (198 or 298, result 0) into the service's row.
// False, with the reason in `error`, when the row could not be written.
bool PostStatusQuery(SrvId srv, QString *error = nullptr);

// "ログ収集サーバ" or "ユーザー管理サーバ", as the status bar names them.
QString ServiceCaption(SrvId srv);

// Starts one service only once its status query is written: a service
// started over its row's old stop request would read it and quit at once.
// While the row cannot be written (the database is locked) the query is
// tried again every second, for at most 90 s, with `wait` (default: events
// let through) between tries; the error log says that it waits, and whether
// it then started the service or gave up. False when the service was not
// started (`error` says why) or the manager is ending.
bool StartSrvAfterStatusQuery(SrvId srv, QString *error = nullptr,
                              const std::function<void(int ms)> &wait = {});

} // namespace zq::shell
