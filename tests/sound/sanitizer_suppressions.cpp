// What the sanitizers must not blame on us in the sound tests.
//
// Leaks: the audio libraries that PortAudio loads at run time (ALSA plugins, JACK's client
// library) allocate in their load-time constructors and never free; they are unloaded before
// the leak check, so only the loader's frames name them, and only the slow unwinder finds those
// frames (the libraries have no frame pointers).
//
// Races: PulseAudio's client library (behind ALSA's pulse plugin) synchronises its own threads
// in ways the thread sanitizer cannot see into, since the library is not instrumented.
extern "C" const char *__lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char *__tsan_default_suppressions() { return "race:libpulsecommon\nrace:libpulse.so\n"; }
