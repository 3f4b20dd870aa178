-- "invalid host ip given" goes to the standard output, without a line end.
require "lumet"
io.write(tostring(g_OpNetwork:CheckTelnet("999.1.1.1", 80)), "\n")
