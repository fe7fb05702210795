function add(a, b) return a + b end
function greet(n) return "hi " .. n end
function noresult() setScriptInteger(1, 42) end
