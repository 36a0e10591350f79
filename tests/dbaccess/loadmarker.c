/* A library that tells when something loads it: its constructor creates the
   file named by ZQ_LOAD_MARKER. Stands for a library an account other than
   the installation's owner could have named as an ODBC driver. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void zq_mark_loaded(void)
{
    const char *marker = getenv("ZQ_LOAD_MARKER");
    if (marker && *marker) {
        int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0)
            close(fd);
    }
}
