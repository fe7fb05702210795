-- A little of every construct the compiler knows.
local t = {1, 2.5, "three", [4] = 0x10, x = {y = true}}
local function f(a, ...)
  local n = select("#", ...)
  for i = 1, n do a = a + i end
  for k, v in pairs(t) do if type(v) == "number" then a = a + v end end
  while a > 100 do a = math.floor(a) - 50 end
  repeat a = a - 1 until a < 0
  goto done
  ::done::
  return a, #t, t.x.y and "yes" or "no", [[long
string]], "\65\x42\67"
end
print(f(1, 2, 3))
