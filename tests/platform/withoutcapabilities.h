#pragma once
// Runs part of a test with the rights of an ordinary user also when the test
// runs as root: the calling thread leaves the named capabilities out of its
// effective set (root's override of file modes, its look into other
// processes) and takes them back when the object goes. An unprivileged test
// has nothing to leave out.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace zqtest {

class WithoutCapabilities
{
public:
    explicit WithoutCapabilities(std::initializer_list<int> caps)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        for (int cap : caps)
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_changed = ::syscall(SYS_capset, &header, reduced) == 0;
        m_ok = m_changed;
        __user_cap_data_struct now[2];
        if (::syscall(SYS_capget, &header, now) == 0)
            for (int cap : caps)
                m_ok = m_ok && (now[cap / 32].effective & (1u << (cap % 32))) == 0;
    }
    ~WithoutCapabilities()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (m_changed)
            ::syscall(SYS_capset, &header, m_saved);
    }
    WithoutCapabilities(const WithoutCapabilities &) = delete;
    WithoutCapabilities &operator=(const WithoutCapabilities &) = delete;

    // True when the thread now lacks every named capability.
    bool ok() const { return m_ok; }

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
    bool m_ok = false;
};

} // namespace zqtest
