// Delegation of tables and the lookup order of default delegates.
function p(x) { print(x + "\n"); }
local proto = { greet = function() { return "hello from " + name; } };
local obj = { name = "obj" };
obj.setdelegate(proto);
p(obj.greet());
p(obj.getdelegate() == proto);
local chainTop = { top = "top" };
proto.setdelegate(chainTop);
p(obj.top);
p(obj.rawin("greet"));
p("greet" in obj);
obj.setdelegate(null);
try { obj.greet(); } catch (e) { p(e); }
p({a = 1, b = 2}.len());
local withLen = { len = function() { return 99; } };
p(withLen.len());
class K {}
p(K().getclass() == K);
local parent = { kind = "parent" };
local derived = {}.setdelegate(parent);
derived.kind <- "own";
p(derived.kind + " " + parent.kind);
