// The system library.
function p(x) { print(x + "\n"); }
p(typeof clock() + " " + typeof time());
local d = date(0, 'u');
p(d.year + "-" + d.month + "-" + d.day + " " + d.hour + ":" + d.min + ":" + d.sec + " " + d.wday + " " + d.yday);
p(getenv("TSZ_SURELY_UNSET_VARIABLE") == null);
local fpath = tmpdir + "/r.txt";
local f = file(fpath, "w");
f.writen(1, 'b');
f.close();
rename(fpath, tmpdir + "/s.txt");
try { file(fpath, "r"); } catch (e) { p("renamed"); }
remove(tmpdir + "/s.txt");
try { remove(tmpdir + "/s.txt"); } catch (e) { p(e); }
