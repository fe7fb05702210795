// The io library: files, loadfile and dofile.
function p(x) { print(x + "\n"); }
local path = tmpdir + "/data.bin";
local f = file(path, "wb");
f.writen(12345, 'i');
f.writen('Z', 'b');
local bl = blob(3);
bl[0] = 'a';
bl[1] = 'b';
bl[2] = 'c';
f.writeblob(bl);
p(f.len());
f.close();
local g = file(path, "rb");
p(g.readn('i') + " " + g.readn('b').tochar());
local rest = g.readblob(3);
p(rest.len() + " " + rest[2].tochar());
p(g.eos());
g.close();
try { g.len(); } catch (e) { p(e); }
try { file(tmpdir + "/missing/none.txt", "r"); } catch (e) { p(e); }
try { file(path, "q"); } catch (e) { p(e); }
local src = file(tmpdir + "/script.nut", "w");
foreach (ch in "return 40 + 2;") src.writen(ch, 'b');
src.close();
p(dofile(tmpdir + "/script.nut"));
local fn = loadfile(tmpdir + "/script.nut");
p(fn());
try { loadfile(tmpdir + "/nothere.nut"); } catch (e) { p(e); }
