#pragma once
// The manager's wait for a database another connection holds, shortened
// for a test (a refusal is told after `ms`, not after seconds), and put back.
#include "dbaccess/busywait.h"

namespace testdb {

class BusyBoundScope
{
public:
    explicit BusyBoundScope(int ms)
        : m_saved(zq::db::SetBusyBound(ms))
    {
    }
    ~BusyBoundScope() { zq::db::SetBusyBound(m_saved); }
    BusyBoundScope(const BusyBoundScope &) = delete;
    BusyBoundScope &operator=(const BusyBoundScope &) = delete;

private:
    int m_saved;
};

} // namespace testdb
