// The AddressSanitizer options of the whole of core_tests: a failed
// allocation comes back as null, as the C library's does, so that the
// out-of-memory paths store_test.cpp drives can be exercised.  The options
// in ASAN_OPTIONS are read after these and win.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
