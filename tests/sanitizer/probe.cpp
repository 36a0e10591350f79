// Started by scripts/test-sanitized before the suite: a parent that, like a
// manager starting a service, never looks at how its children ended, and
// children with undefined behaviour. The run trusts its reports folder only
// if both children's reports are found there.
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// volatile: the compiler must not fold the faults away.
int signedOverflow()
{
    volatile int big = INT_MAX;
    return big + 1;
}

int floatCastOverflow()
{
    volatile double huge = 1e20;
    return static_cast<int>(huge);
}

void startAndForget(const char *self, const char *what)
{
    const pid_t child = fork();
    if (child == 0) {
        execl(self, self, what, static_cast<char *>(nullptr));
        _exit(127);
    }
    if (child > 0)
        waitpid(child, nullptr, 0); // its status is ignored on purpose
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        const int value = std::strcmp(argv[1], "signed-overflow") == 0 ? signedOverflow()
                                                                       : floatCastOverflow();
        std::printf("%d\n", value);
        return 0;
    }
    startAndForget("/proc/self/exe", "signed-overflow");
    startAndForget("/proc/self/exe", "float-cast-overflow");
    return 0;
}
