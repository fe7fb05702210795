// the Squirrel VM exists before the plug-in is loaded, so it can register its functions
