print("nut:", 25, typeof existFile2("squirrel/cmd.nut"), "|");
setScriptInteger(2, getScriptInteger(1) + 1);
inform();
