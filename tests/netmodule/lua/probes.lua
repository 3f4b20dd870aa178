-- Probes through the binding against the loopback servers of
-- lumet_loopback_server (arg[1]), which this script starts itself.
package.path = (arg[0]:match("^(.*[/\\])") or "./") .. "?.lua;" .. package.path
local check = require "check"
require "lumet"

local server = assert(io.popen(arg[1]))
local listenerPort, webPort, stopPort = server:read("*n", "*n", "*n")
assert(stopPort, "the loopback server did not start")

-- The port as a number and as a text is the same call.
check.equal("CheckTelnet(port number)", g_OpNetwork:CheckTelnet("127.0.0.1", listenerPort), true)
check.equal("CheckTelnet(port text)", g_OpNetwork:CheckTelnet("127.0.0.1", tostring(listenerPort)), true)
check.equal("CheckTelnet(localhost)", g_OpNetwork:CheckTelnet("localhost", listenerPort), true)
check.equal("CheckTelnet(port abc)", g_OpNetwork:CheckTelnet("127.0.0.1", "abc"), false)

local web = "http://127.0.0.1:" .. webPort
check.equal("CheckWebState(200, true)", g_OpNetwork:CheckWebState(web .. "/", true), true)
check.equal("CheckWebState(404, \"1\")", g_OpNetwork:CheckWebState(web .. "/missing", "1"), true)
check.equal("CheckWebState(200, 1)", g_OpNetwork:CheckWebState(web .. "/", 1), true)

check.equal("stop the server", g_OpNetwork:CheckTelnet("127.0.0.1", stopPort), true)
server:close()
check.finish()
