/* Linked into every program of the sanitized build. GCC loads
   UndefinedBehaviorSanitizer as a runtime of its own beside AddressSanitizer's;
   both export __sanitizer_set_report_path, and the dynamic linker binds UBSan's
   own call to ASan's copy, so UBSan never takes its log_path and writes to
   standard error, where a parent that discards it loses the report. This
   hands UBSan its log_path from UBSAN_OPTIONS through UBSan's own copy. */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static void routeUbsanReports(void) __attribute__((constructor));

static void routeUbsanReports(void)
{
    static const char separators[] = ":, \t\n";
    static const char key[] = "log_path=";
    const char *options = getenv("UBSAN_OPTIONS");
    const char *at = options;
    while (at && *at) {
        at += strspn(at, separators);
        const size_t length = strcspn(at, separators);
        if (length > sizeof key - 1 && strncmp(at, key, sizeof key - 1) == 0) {
            char path[4096];
            const size_t pathLength = length - (sizeof key - 1);
            if (pathLength >= sizeof path)
                return;
            memcpy(path, at + sizeof key - 1, pathLength);
            path[pathLength] = '\0';
            void *ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
            void (*setPath)(const char *) =
                ubsan ? (void (*)(const char *))dlsym(ubsan, "__sanitizer_set_report_path") : NULL;
            if (setPath)
                setPath(path);
            return;
        }
        at += length;
    }
}
