/* Linked into every program of the sanitized build that may meet a leak of a
   library we do not build (tests/sanitizer/lsan.supp): each allocation is
   unwound in full, so that the suppression's frame, inside a library without
   frame pointers, is seen. The programs that meet none keep the fast unwinder,
   which costs a small fraction of the full one on every allocation; one that
   met such a leak after all would report it and fail the run, never hide it.
   LSAN_OPTIONS of the environment still overrides this default. */
const char *__lsan_default_options(void);

const char *__lsan_default_options(void)
{
    return "fast_unwind_on_malloc=0";
}
