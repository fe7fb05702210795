print("lua:", 2.5, "|")
setScriptInteger(2, getScriptInteger(1) + 1)
inform()
