// A plug-in for the library tests: counts the calls of its device callbacks.

extern "C" {
void DeviceLost();
void DeviceReset();
int deviceLostCount();
int deviceResetCount();
}

namespace {
int s_lost = 0;
int s_reset = 0;
} // namespace

extern "C" {
void DeviceLost() { ++s_lost; }
void DeviceReset() { ++s_reset; }
int deviceLostCount() { return s_lost; }
int deviceResetCount() { return s_reset; }
}
