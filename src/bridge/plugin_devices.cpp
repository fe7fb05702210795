#include "bridge/plugin_devices.h"

#include "base/command_context.h"
#include "bridge/lua_host.h"
#include "bridge/squirrel_host.h"
#include "runtime/libraries.h"

namespace {

// Runs call with the embedded languages' context when the script language is current.
void inLanguageContext(void (*call)())
{
    if (g_ctx.language != ContextLanguage::Script) {
        call();
        return;
    }
    lua_State *lua = nullptr;
    getVMLua(&lua);
    if (lua)
        switchToLua(lua);
    HSQUIRRELVM vm = nullptr;
    getVMSquirrel(&vm);
    if (vm)
        switchToSquirrel(vm);
    call();
    switchToNative();
}

} // namespace

void pluginsDeviceLost() { inLanguageContext(librariesCallDeviceLost); }
void pluginsDeviceReset() { inLanguageContext(librariesCallDeviceReset); }
