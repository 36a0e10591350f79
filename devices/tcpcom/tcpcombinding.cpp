/*
 * Loads a shared library at run time and turns a list of function names into typed pointers.
 * bindLibrary opens the file, then bindFunctions resolves the names one by one through the
 * LibraryFile. The pointers are usable only while that LibraryFile stays open.
 */
#include "devices/tcpcom/tcpcombinding.h"

#include <cstring>
#include <dlfcn.h>

namespace zq::gate {

LibraryFile::~LibraryFile() { close(); }

bool LibraryFile::open(const std::string &path)
{
    close();
    if (path.empty() || path.front() != '/') {
        m_error = "not an absolute path: " + path;
        return false;
    }
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of others.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // Read once into a variable, because dlerror clears its message when called.
        const char *e = dlerror();
        m_error = e ? e : "cannot load " + path;
        return false;
    }
    m_error.clear();
    return true;
}

void LibraryFile::close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void *LibraryFile::resolve(const char *name) const
{
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

const char *bindFunctions(const LibraryFile &lib, const char *const *names, std::size_t count,
                          TcpComFunctions *table)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char *name = names[i];
        void *p = lib.resolve(name);
        if (!p)
            return name;
        if (!table)
            continue;
// Expands to one comparison per bindable name; a serial_ name matches none and leaves the table
// untouched.
#define ZQ_TCPCOM_ASSIGN(field) \
        if (std::strcmp(name, "tcp_" #field) == 0) \
            table->field = reinterpret_cast<tcp_##field##_fn>(p);
        ZQ_TCPCOM_BINDABLE(ZQ_TCPCOM_ASSIGN)
#undef ZQ_TCPCOM_ASSIGN
    }
    return nullptr;
}

BindResult bindLibrary(LibraryFile &lib, const std::string &path, const char *const *names, std::size_t count,
                       TcpComFunctions *table)
{
    BindResult r;
    if (table)
        *table = TcpComFunctions{};
    if (!lib.open(path)) {
        r.libraryMissing = true;
        r.error = lib.error();
        return r;
    }
    if (const char *missing = bindFunctions(lib, names, count, table)) {
        r.missingFunction = missing;
        // Closing may unload the code, so pointers already bound must not survive it.
        if (table)
            *table = TcpComFunctions{};
        lib.close();
    }
    return r;
}

} // namespace zq::gate
