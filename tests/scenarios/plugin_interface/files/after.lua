print("devices ", pluginDeviceLog(), "|")
