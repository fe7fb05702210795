#pragma once
// The plug-ins' "DeviceLost" and "DeviceReset" functions as the renderer calls them. While a
// plug-in's function runs from the script language, the command context is that of the
// embedded languages (Lua when a Lua state exists, then Squirrel when a Squirrel VM exists),
// so that what a plug-in calls into a language from there behaves as from the language's own
// functions; the native context is back afterwards. Called from Lua or Squirrel, the context
// stays as it is.

void pluginsDeviceLost();
void pluginsDeviceReset();
