// A plug-in that needs a function the executable does not export: it must not load, and the
// report must say which symbol is missing.

extern "C" int getDirect3D11(); // no such export

extern "C" __attribute__((visibility("default"))) int lackingPluginProbe();

int lackingPluginProbe() { return getDirect3D11(); }
