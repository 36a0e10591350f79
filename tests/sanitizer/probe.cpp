// Started by scripts/test-sanitized before the suite: a parent that, like a
// manager starting a service, never looks at how its children ended, and
// children with undefined behaviour and with a leak of ours made through a
// library whose own leaks are suppressed. The run trusts its reports folder
// only if every child's report is found there.
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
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

// A font pattern from fontconfig, never destroyed. fontconfig is opened at
// run time so that the probe needs no development files of it.
__attribute__((noinline)) int leakThroughFontconfig()
{
    void *library = dlopen("libfontconfig.so.1", RTLD_NOW);
    using NameParse = void *(*)(const unsigned char *);
    const auto parse = library ? reinterpret_cast<NameParse>(dlsym(library, "FcNameParse")) : nullptr;
    if (!parse)
        return 1;
    return parse(reinterpret_cast<const unsigned char *>("Sans-12")) ? 0 : 1;
}

// Overwrites the stack the leak was made on, so that no stale copy of the
// pointer keeps it reachable.
__attribute__((noinline)) void clearStack()
{
    volatile char scratch[16384];
    for (char &c : const_cast<char(&)[16384]>(scratch))
        c = 0;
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
        int value = 0;
        if (std::strcmp(argv[1], "signed-overflow") == 0)
            value = signedOverflow();
        else if (std::strcmp(argv[1], "float-cast-overflow") == 0)
            value = floatCastOverflow();
        else
            value = leakThroughFontconfig();
        clearStack();
        std::printf("%d\n", value);
        return 0;
    }
    startAndForget("/proc/self/exe", "signed-overflow");
    startAndForget("/proc/self/exe", "float-cast-overflow");
    startAndForget("/proc/self/exe", "leak-through-library");
    return 0;
}
