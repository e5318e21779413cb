#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// In builds with AddressSanitizer, looks for leaks now instead of at process exit; elsewhere
// does nothing. Call it while the application still exists: once it closes its display
// connection the OpenGL driver is unloaded, and the driver's own allocations then have stacks
// that end in a module that is gone, which no suppression can name. Memory the application
// still holds is reachable and not reported; memory of ours that nothing points to is.
inline void checkForLeaksNow()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}
