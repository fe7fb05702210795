-- Lua functions the demo's scenario calls as if they were commands.
local fortunes = { "大吉", "中吉", "小吉" }

function fortune(name)
  local n = getScriptInteger("visits") or 0
  return name .. "さんの運勢: " .. fortunes[(n % #fortunes) + 1]
end
