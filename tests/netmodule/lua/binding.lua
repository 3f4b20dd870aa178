-- The class binding as a script sees it: load-time facts, member lookup and
-- assignment, the two errors, and the conversion of arguments.
package.path = (arg[0]:match("^(.*[/\\])") or "./") .. "?.lua;" .. package.path
local check = require "check"

local NO_CLASS = "no class at first argument. (forgot ':' expression ?)"
local function unknown(name)
  return "can't find '" .. name .. "' class variable. (forgot registering class variable ?)"
end

-- Loading: no value of the module's own, so require gives back the name.
check.equal("require result", require "lumet", "lumet")
check.equal("type(CNetwork)", type(CNetwork), "table")
check.equal("type(g_OpNetwork)", type(g_OpNetwork), "userdata")
check.equal("metatable", getmetatable(g_OpNetwork), CNetwork)
check.equal("__name", CNetwork.__name, "CNetwork")
for _, key in ipairs { "__index", "__newindex", "__gc" } do
  check.equal("type(CNetwork." .. key .. ")", type(rawget(CNetwork, key)), "function")
end
for _, method in ipairs { "IsWebConnect", "GetInternetGrade", "OnOpen", "CheckWebState", "CheckDNS",
                          "GetIpFromDNS", "CheckTelnet" } do
  check.equal("method " .. method, type(rawget(CNetwork, method)), "function")
  check.equal("method " .. method .. " through the object", g_OpNetwork[method], rawget(CNetwork, method))
end

-- Assignment: a new member goes into the class table; existing ones stay.
g_OpNetwork.Extra = 5
check.equal("g_OpNetwork.Extra", g_OpNetwork.Extra, 5)
check.equal("CNetwork.Extra", rawget(CNetwork, "Extra"), 5)
g_OpNetwork.Extra = 6
check.equal("existing member kept", g_OpNetwork.Extra, 5)
local isWebConnect = CNetwork.IsWebConnect
g_OpNetwork.IsWebConnect = nil
check.equal("method kept after nil assignment", CNetwork.IsWebConnect, isWebConnect)
g_OpNetwork.IsWebConnect = print
check.equal("method kept after assignment", CNetwork.IsWebConnect, isWebConnect)

-- Lookup: unknown members raise; "__parent" tables are searched in turn.
check.raises("unknown member", unknown("Foo"), function() return g_OpNetwork.Foo end)
check.raises("unknown numeric member", unknown("42"), function() return g_OpNetwork[42] end)
CNetwork.__parent = { Inherited = "first", __parent = { Deeper = "second" } }
check.equal("member of __parent", g_OpNetwork.Inherited, "first")
check.equal("member of the parent's __parent", g_OpNetwork.Deeper, "second")
check.raises("unknown member with parents", unknown("Bar"), function() return g_OpNetwork.Bar end)
CNetwork.__parent = CNetwork
check.raises("cyclic __parent ends", unknown("Bar"), function() return g_OpNetwork.Bar end)
CNetwork.__parent = nil

-- The object must come first: the dot syntax and other values are refused.
check.raises("dot syntax", NO_CLASS, g_OpNetwork.IsWebConnect, "127.0.0.1")
check.raises("no arguments", NO_CLASS, g_OpNetwork.GetIpFromDNS)
check.raises("a table", NO_CLASS, g_OpNetwork.GetIpFromDNS, {}, "localhost")
check.raises("another library's userdata", NO_CLASS, g_OpNetwork.GetIpFromDNS, io.stdout, "localhost")
check.raises("a bare userdata", NO_CLASS, g_OpNetwork.GetIpFromDNS, newproxy(true), "localhost")
-- A userdata that is not ours stays refused whatever environment the debug
-- library gives it: its methods would read past its end.
local forged = newproxy(true)
debug.setfenv(forged, debug.getfenv(g_OpNetwork))
check.raises("a userdata with the holder's environment", NO_CLASS, g_OpNetwork.GetIpFromDNS, forged, "localhost")

-- Missing texts: each probe's ordinary failure result.
check.equal("GetIpFromDNS()", g_OpNetwork:GetIpFromDNS(), "")
check.equal("GetIpFromDNS(table)", g_OpNetwork:GetIpFromDNS({}), "")
check.equal("GetIpFromDNS(true)", g_OpNetwork:GetIpFromDNS(true), "")
check.equal("IsWebConnect()", g_OpNetwork:IsWebConnect(), false)
check.equal("GetInternetGrade()", g_OpNetwork:GetInternetGrade(), 0)
check.equal("OnOpen()", g_OpNetwork:OnOpen(), false)
check.equal("CheckWebState()", g_OpNetwork:CheckWebState(), false)
check.equal("CheckDNS()", g_OpNetwork:CheckDNS(), false)
check.equal("CheckDNS(address)", g_OpNetwork:CheckDNS("127.0.0.1"), false)
check.equal("CheckTelnet()", g_OpNetwork:CheckTelnet(), false)
check.equal("CheckTelnet(host)", g_OpNetwork:CheckTelnet("127.0.0.1"), false)

-- Results: text, boolean and number.
check.equal("GetIpFromDNS(localhost)", g_OpNetwork:GetIpFromDNS("localhost"), "127.0.0.1")
check.equal("CheckDNS(address, localhost)", g_OpNetwork:CheckDNS("127.0.0.1", "localhost"), true)
check.equal("GetInternetGrade(127.0.0.1)", g_OpNetwork:GetInternetGrade("127.0.0.1"), 1)
-- A number where a text is expected arrives as its text: 2130706433 names 127.0.0.1.
check.equal("GetIpFromDNS(number)", g_OpNetwork:GetIpFromDNS(2130706433), "127.0.0.1")

-- The flag of CheckWebState: false pings the text, true opens it as a URL,
-- which a bare address is not.
local flags = {
  { "missing", nil, true }, { "false", false, true }, { "true", true, false }, { '"0"', "0", true },
  { '"1"', "1", false }, { "0", 0, true }, { "2", 2, false }, { '"abc"', "abc", true }, { "table", {}, true },
}
for _, case in ipairs(flags) do
  local label, flag, pinged = case[1], case[2], case[3]
  check.equal("CheckWebState(127.0.0.1, " .. label .. ")", g_OpNetwork:CheckWebState("127.0.0.1", flag), pinged)
end

-- The finaliser: only holders, each once; a finalised object is refused.
CNetwork.__gc(io.stdout)
CNetwork.__gc(42)
CNetwork.__gc(forged)
local held = g_OpNetwork
CNetwork.__gc(held)
CNetwork.__gc(held)
check.raises("finalised holder", NO_CLASS, CNetwork.GetIpFromDNS, held, "localhost")

check.finish()
