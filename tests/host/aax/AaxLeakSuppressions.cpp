// Leak reports a test host that loads the AAX module must not fail on.
#if defined(__SANITIZE_ADDRESS__)
// The SDK's unload routine allocates an int on purpose as the module goes
// away (seen by the loader's fini call when the module's file, installed in a
// temporary folder, is gone by then); fontconfig keeps blocks from parsing its
// configuration (the module's own suppression of it is hidden inside the module).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:module_term_routine\nleak:_dl_call_fini\nleak:libfontconfig.so\n";
}
#endif
