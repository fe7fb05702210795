-- The standard loaders refuse bytecode too, and still take source text.
local f, message = load(string.dump(function() return 1 end))
print(tostring(f), ",", message, "|")
print(tostring(loadfile("lua/good.luac")), "|")
print(tostring(pcall(dofile, "lua/good.luac")), "|")
print(load("return 7")(), ",", loadfile("lua/seven.lua")(), ",", dofile("lua/seven.lua"), "|")
package.path = "lua/?.luac;" .. package.path
print(tostring(pcall(require, "good")), "|")
