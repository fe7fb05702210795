print("squirrel ", sqPluginAdd(2, 3), " ", PluginCounter().twice(21), " ", PLUGIN_CONST, "|");
