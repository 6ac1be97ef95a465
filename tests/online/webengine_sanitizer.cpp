// Options for the sanitizer build of the tests that run a web view.
// Chromium inside QtWebEngine deletes some of its objects through a pointer
// whose type has another size than the object's (its allocator does not care);
// AddressSanitizer reports that as a new/delete type mismatch on the first
// page closed. Nothing of ours is involved, so only this test program skips
// that one check; every other check stays on.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
