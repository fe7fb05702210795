// A plug-in as a game would ship one: loaded with loadLibrary, it calls back into the
// executable's exported functions and registers Lua functions in the running state.

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// What the executable exports (resolved when the plug-in is loaded).
extern "C" {
uint32_t crc32_hash(const char *text);
char *itoa16(uint32_t value, char *buffer);
void errorc(const char *message, int show);
void getErrorCmd(char **out);
void getVMLua(lua_State **out);
bool loadFile(const char *path, void **buffer, uint32_t *size, uint32_t *capacity);
void freeMemory(void *block);
}

namespace {

int pluginHash(lua_State *L)
{
    char hex[16];
    lua_pushstring(L, itoa16(crc32_hash(luaL_checkstring(L, 1)), hex));
    return 1;
}

// Reports through the engine, naming itself as the command.
int pluginReport(lua_State *L)
{
    char *name = nullptr;
    getErrorCmd(&name);
    std::strcpy(name, "pluginReport");
    errorc(luaL_checkstring(L, 1), 1);
    return 0;
}

// Reads a resource through the engine's loader and returns its size.
int pluginFileSize(lua_State *L)
{
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 0;
    bool ok = loadFile(luaL_checkstring(L, 1), &buffer, &size, &capacity);
    lua_pushinteger(L, ok ? static_cast<lua_Integer>(size) : -1);
    freeMemory(buffer);
    return 1;
}

__attribute__((constructor)) void registerFunctions()
{
    lua_State *L = nullptr;
    getVMLua(&L);
    if (!L)
        return; // no state yet: a real plug-in would postpone this
    lua_register(L, "pluginHash", pluginHash);
    lua_register(L, "pluginReport", pluginReport);
    lua_register(L, "pluginFileSize", pluginFileSize);
}

} // namespace

// Looked up by name by the engine; declared first, as every exported function is.
extern "C" __attribute__((visibility("default"))) void DeviceLost();
extern "C" __attribute__((visibility("default"))) void DeviceReset();

void DeviceLost() {}
void DeviceReset() {}
