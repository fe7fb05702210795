// The window system's own id of the main window. Apart from platform_sdl.cpp because the X11
// headers SDL_syswm.h pulls in define macros (Expose, None, ...) that clash with our names.

#include "platform/platform_internal.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform_detail {

uint64_t sdlWindowNativeId()
{
    auto *window = static_cast<SDL_Window *>(sdlWindowHandle());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

} // namespace platform_detail
