// The client's HTTP client is process-wide and never released, so the
// handles of requests still open when a test ends are reported by the leak
// checker at exit; they are not leaks of a running program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcurl.so\n";
}
