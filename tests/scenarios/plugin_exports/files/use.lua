print(pluginHash("if"), "|", pluginFileSize("use.lua"), "|")
pluginReport("from the plug-in")
