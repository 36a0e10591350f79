/* A shared library with a version note: the tests load it into a running
   process to have a file that is in use as a mapped library. */
int zq_patch_fixture_value(void) { return 42; }
