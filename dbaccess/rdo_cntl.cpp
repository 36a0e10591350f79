#include "rdo_cntl.h"

// First cut: property storage only; the methods follow.
rdo_cntl::rdo_cntl() = default;
rdo_cntl::~rdo_cntl() = default;

QVariant rdo_cntl::errMsg() const { return m_errMsg; }
void rdo_cntl::setRecSet(const zq::db::RecordSet &recSet) { m_RecSet = recSet; }
const zq::db::RecordSet &rdo_cntl::RecSet() const { return m_RecSet; }
void rdo_cntl::letWhereS(const QString &value) { m_WhereS = value; m_Where = m_Where.isEmpty() ? value : m_Where + QStringLiteral(" AND ") + value; }
QString rdo_cntl::WhereS() const { return m_WhereS; }
void rdo_cntl::letPassWd(const QString &) {}
QString rdo_cntl::PassWd() const { return {}; }
void rdo_cntl::letUserID(const QString &) {}
QString rdo_cntl::UserID() const { return {}; }
void rdo_cntl::letFormName(const QString &value) { m_FormName = value; }
QString rdo_cntl::FormName() const { return m_FormName; }
void rdo_cntl::letControl(QWidget *value) { m_Control = value; }
void rdo_cntl::setControl(QWidget *value) { m_Control = value; }
QWidget *rdo_cntl::Control() const { return m_Control; }
void rdo_cntl::letcurCode(const QString &value) { m_curCode = value; }
QString rdo_cntl::curCode() const { return m_curCode; }
void rdo_cntl::letcurData(const QString &value) { m_curData = value; }
QString rdo_cntl::curData() const { return m_curData; }
void rdo_cntl::letCodeField(const QString &value) { m_CodeField = value; }
QString rdo_cntl::CodeField() const { return m_CodeField; }
void rdo_cntl::letOrder(const QString &value) { m_Order = value; }
QString rdo_cntl::Order() const { return m_Order; }
void rdo_cntl::letGroup(const QString &value) { m_Group = value; }
QString rdo_cntl::Group() const { return m_Group; }
void rdo_cntl::letWhere(const QString &value) { m_Where = value; }
QString rdo_cntl::Where() const { return m_Where; }
void rdo_cntl::letDBName(const QString &) {}
QString rdo_cntl::DBName() const { return {}; }
void rdo_cntl::letDataField(const QString &value) { m_DataField = value; }
QString rdo_cntl::DataField() const { return m_DataField; }
void rdo_cntl::letDataSource(const QString &value) { m_DataSource = value; }
QString rdo_cntl::DataSource() const { return m_DataSource; }
QVariant rdo_cntl::SetField(const QString &, const QString &, bool, bool, qint32, const QString &, const QString &) { return {}; }
QVariant rdo_cntl::SetData(const QString &, const QVariant &, bool, bool, const QString &) { return {}; }
bool rdo_cntl::SetBind(const QString &, QWidget *, bool, bool, const QString &) { return false; }
bool rdo_cntl::LoadBind(bool) { return false; }
bool rdo_cntl::InsertBind(bool) { return false; }
bool rdo_cntl::UpdateBind(bool) { return false; }
bool rdo_cntl::InsertData(bool) { return false; }
bool rdo_cntl::UpdateData(bool) { return false; }
qint32 rdo_cntl::LoadGrid(QWidget *, qint32) { return 0; }
bool rdo_cntl::LoadCombo(QWidget *, qint16) { return false; }
QVariant rdo_cntl::GetData(const QString &) { return QString(); }
qint16 rdo_cntl::GetDataS(QVariantList &, const QString &) { return 0; }
QVariant rdo_cntl::ExecFunction(const QString &) { return QString(); }
bool rdo_cntl::DeleteData() { return false; }
qint32 rdo_cntl::PrintCSV(const QString &, const QString &) { return -1; }
void rdo_cntl::BeginTrans() {}
void rdo_cntl::CommitTrans() {}
void rdo_cntl::RollbackTrans() {}
bool rdo_cntl::Init(const QString &, const QString &, const QString &) { return false; }
bool rdo_cntl::Term() { return true; }
bool rdo_cntl::UpdateBindEx(bool) { return false; }
void rdo_cntl::letLimit(const QString &value) { m_Limit = value; }
QString rdo_cntl::Limit() const { return m_Limit; }
bool rdo_cntl::InsertDataEx(bool) { return false; }
bool rdo_cntl::UpdateDataEx(bool) { return false; }
bool rdo_cntl::LoadComboSimple(QWidget *, qint16) { return false; }
bool rdo_cntl::InitMDB(const QString &, const QString &, const QString &) { return false; }
qint16 rdo_cntl::TableInfo_GetFieldCount(const QString &) { return 0; }
bool rdo_cntl::Execute(const QString &) { return false; }
QVariant rdo_cntl::CompactDB() { return false; }
QString rdo_cntl::GetDBPath() { return {}; }
bool rdo_cntl::Init(const zq::db::DbLogin &) { return false; }
bool rdo_cntl::InitMDB(const zq::db::DbLogin &) { return false; }
bool rdo_cntl::Execute(const QString &, const QVariantList &) { return false; }
QVariant rdo_cntl::ExecFunction(const QString &, const QVariantList &) { return QString(); }
QString rdo_cntl::LastStatement() const { return m_lastStatement; }
bool rdo_cntl::IsConnected() { return false; }
bool rdo_cntl::IsMdbMode() { return false; }
QString rdo_cntl::ConnectionName() { return {}; }
