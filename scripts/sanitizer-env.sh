# Sourced by the sanitizer and fuzz scripts: how AddressSanitizer, LeakSanitizer and UBSan report. The first
# report ends the program with a failure; child processes the tests start inherit the same settings.
# Leaks are reported, except the known ones of system libraries listed in fuzz/lsan.supp.
sanitizer_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=${sanitizer_root}/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
