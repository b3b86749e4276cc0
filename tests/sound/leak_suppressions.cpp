// The audio libraries that PortAudio loads at run time (ALSA plugins, JACK's client library)
// allocate in their load-time constructors and never free; they are unloaded before the leak
// check, so only the loader's frames name them. Those frames are found only by the slow
// unwinder (the libraries have no frame pointers).
extern "C" const char *__lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
